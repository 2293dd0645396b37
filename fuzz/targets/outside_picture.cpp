// A picture from a device library as the picture widget takes it: through
// the door for outside pictures, then, when admitted as an SVG, drawn by the
// image plugins at a small size. Whatever the bytes, the door ends, admits
// only bytes that are no longer packed with a format chosen for them (a
// raster picture only within the pixels and scans of one), or refuses with a
// reason; drawing what it admits ends as well.

#include "fuzz/fuzzcheck.h"
#include "gui/paramview/outsidepicture.h"
#include "queryapi/outsiderasterpicture.h"
#include "queryapi/wholefileread.h"
#include "toolkit/widgets/richtextresources.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

using namespace norda::config_toolkit::paramview;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Standard input becomes a pipe that never ends, as a terminal is to the
    // window: a picture drawn with a reference to /dev/stdin hangs the run.
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[0], STDIN_FILENO) < 0)
        std::abort();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The SVG renderer lays out text with fonts, which need the application.
    // It is never destroyed: at exit the font caches would be torn down
    // after it, out of order.
    new QGuiApplication(*argc, *argv);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const LvxOutsidePicture picture = admitOutsidePicture(lvxfuzz::bytes(data, size));
    if (!picture.drawable()) {
        LVX_FUZZ_CHECK(picture.bytes.isEmpty() && picture.format.isEmpty());
        return 0;
    }
    LVX_FUZZ_CHECK(!picture.bytes.startsWith("\x1f\x8b"));
    LVX_FUZZ_CHECK(picture.bytes.size() <= varentek::lvx::lvxqueryapi::readcaps::parameterImage);
    static const QList<QByteArray> formats = {"png", "jpeg", "gif", "bmp", "svg"};
    LVX_FUZZ_CHECK(formats.contains(picture.format));
    // The raster decoders are Qt's own, given only a picture whose header
    // keeps to the limits; the SVG renderer is where a picture reaches out
    // of its file.
    if (picture.format != "svg") {
        namespace limits = varentek::lvx::lvxqueryapi::outsidepicturelimits;
        const auto header = varentek::lvx::lvxqueryapi::readRasterPictureHeader(picture.bytes, picture.format);
        LVX_FUZZ_CHECK(header && header->width <= limits::pixels && header->height <= limits::pixels
                       && header->width * header->height <= limits::pixels && header->scans <= limits::jpegScans);
        return 0;
    }
    QBuffer buffer;
    buffer.setData(picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, picture.format);
    reader.setScaledSize(QSize(32, 32));
    reader.read();
    return 0;
}
