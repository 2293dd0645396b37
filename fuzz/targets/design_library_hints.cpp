// The library hints that the environment binding reads from a design for
// its --library suggestion: the input is the design file, laid next to an
// existing folder "lib" so that hints resolve both ways. Every hint is an
// absolute, non-empty path, there are no more hints than ";"-separated
// parts in the input, and nothing throws. The same file is read for the
// devices a board's device change reads back: a design yields no more
// devices than the input holds "<device", and one that is refused says why.
#include "binding/lvxenv.h"
#include "fuzz/fuzzcheck.h"
#include "queryapi/bsp/bspdevicechange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using norda::config_toolkit::ZvLvxEnv;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QDir(lvxfuzz::scratchFolder().path()).mkpath(QStringLiteral("lib"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString design = QDir(lvxfuzz::scratchFolder().path()).filePath(QStringLiteral("design.norda"));
    QFile file(design);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    const QByteArray input = lvxfuzz::bytes(data, size);
    file.write(input);
    file.close();

    const QStringList hints = ZvLvxEnv::designLibraryHintPaths(design);
    LVX_FUZZ_CHECK(hints.size() <= input.count(';') + 1);
    for (const QString &hint : hints) {
        LVX_FUZZ_CHECK(!hint.isEmpty());
        LVX_FUZZ_CHECK(QFileInfo(hint).isAbsolute());
    }

    QString problem;
    const std::optional<QStringList> devices = varentek::lvx::lvxqueryapi::readDesignDevices(design, problem);
    LVX_FUZZ_CHECK(devices.has_value() == problem.isEmpty());
    if (devices)
        LVX_FUZZ_CHECK(devices->size() <= input.count("<device"));
    return 0;
}
