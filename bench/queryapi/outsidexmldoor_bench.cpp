// The door's own cost: bytes per second admitted from a large generated part
// file, whole, as every reader of outside XML pays it before its parser does.
#include "queryapi/outsidexmldoor.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// About 4 MB in the shape of a pins file: indented elements with a handful
// of attributes each, some text and comments.
QByteArray partFile()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Pins xmlns=\"http://www.varentek.com/xsd/zvdatapins_v2\" xml_version=\"2\">\n"
                      "  <!-- pads and their fixed functions -->\n  <Pads>\n";
    for (int pad = 0; pad < 6000; ++pad) {
        const QByteArray port = QByteArray::number(pad / 8);
        const QByteArray pin = QByteArray::number(pad % 8);
        text += "    <Pad number=\"" + QByteArray::number(pad) + "\" name=\"P" + port + "." + pin
            + "\" type=\"GPIO\" io_supply=\"VDDIO" + QByteArray::number(pad % 3) + "\" die=\"0\" port=\"" + port
            + "\" port_pin=\"" + pin + "\">\n      <Description>Pad " + port + "." + pin
            + " of the package, routed to the I/O matrix</Description>\n";
        for (int function = 0; function < 4; ++function) {
            text += "      <FixedFunction type=\"HSIOM\" sel=\"" + QByteArray::number(8 + function) + "\" define=\"P"
                + port + "_" + pin + "_FN" + QByteArray::number(function) + "\" block=\"scb\" inst=\""
                + QByteArray::number(pad % 12) + "\" signal=\"signal" + QByteArray::number(function)
                + "\" wire=\"" + QByteArray::number(pad % 4) + "\"/>\n";
        }
        text += "    </Pad>\n";
    }
    return text + "  </Pads>\n</Pins>\n";
}

void BM_AdmitPartFile(benchmark::State &state)
{
    const QByteArray document = partFile();
    if (admitOutsideXml(document).refused())
        state.SkipWithError("the generated part file is refused");
    for (auto _ : state)
        benchmark::DoNotOptimize(admitOutsideXml(document));
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_AdmitPartFile)->Unit(benchmark::kMillisecond);

} // namespace
