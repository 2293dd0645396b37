// Reading a board make file for a load (readBspMakefile: the read, the
// parse and the fix-up of DEVICE from MPN_LIST) of 256 KiB and at the board
// make file's cap, in the shapes that cost the most a byte: values, line
// ends, short assignment lines, and the generated boards whose fix-up
// rewrites many lines. The cap is where the costliest of them takes about a
// second in an optimised build; "held" is what the parsed file keeps.
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/boardmakefiles.h"
#include "support/timing/costmeasure.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QByteArray deviceHead = "MPN_LIST:=m0\nDEVICE:=d0 d1\n";

// Each shape's text of about `size` bytes, at most that.
struct Shape
{
    const char *name;
    QByteArray (*text)(qint64 size);
};

const Shape shapes[] = {
    {"values", [](qint64 size) { return "MPN_LIST:=m0\nDEVICE:=" + QByteArray("a ").repeated(size / 2 - 12); }},
    {"line_ends", [](qint64 size) { return deviceHead + QByteArray(size - deviceHead.size(), '\n'); }},
    {"short_assignments",
     [](qint64 size) { return deviceHead + QByteArray("A+=x\n").repeated((size - deviceHead.size()) / 5); }},
    {"stale_devices",
     [](qint64 size) {
         return lvxtest::boardMakefileText(lvxtest::BoardMakefileShape::StaleDevices, {size / 16, 64, size / 256});
     }},
    {"one_device",
     [](qint64 size) {
         return lvxtest::boardMakefileText(lvxtest::BoardMakefileShape::OneDevice, {size / 16, size / 64, size / 64});
     }},
};

void BM_ReadBoardMakefile(benchmark::State &state)
{
    const Shape &shape = shapes[state.range(0)];
    QTemporaryDir dir;
    QByteArray text = shape.text(state.range(1));
    text.truncate(std::min<qsizetype>(text.size(), state.range(1)));
    {
        QFile file(dir.filePath(QStringLiteral("bsp.mk")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
    }
    state.SetLabel(shape.name);
    qint64 held = 0;
    for (auto _ : state) {
        QueryAPIErrorList errors;
        const qint64 before = lvxtest::allocatedBytes();
        BspMakefile makefile;
        const BspMakefileRead read = readBspMakefile(QDir(dir.path()), true, makefile, errors);
        held = lvxtest::allocatedBytes() - before;
        if (read == BspMakefileRead::Failed) {
            state.SkipWithError(errors.isEmpty() ? "failed" : errors.first().what());
            break;
        }
        benchmark::DoNotOptimize(makefile);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["held_MiB"] = double(held) / (1024 * 1024);
}
BENCHMARK(BM_ReadBoardMakefile)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {256 * 1024, readcaps::boardMakefile}})
    ->Unit(benchmark::kMillisecond);

} // namespace
