// The library's command line: the input's lines are the arguments after the
// program name, read for the library option and, by a second reader, for
// the design option, as the program reads them in a working folder that
// holds a device-support library, a device database and a design. A read
// that fails says why; the folders found are absolute.

#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using varentek::lvx::lvxqueryapi::DevicePathsOverrider;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::deviceLibraryPathsVariable;

namespace {


void writeFile(const QDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
}

void checkFolders(const DevicePathsOverrider &overrider)
{
    LVX_FUZZ_CHECK(overrider.deviceDbDir().isEmpty() || QFileInfo(overrider.deviceDbDir()).isAbsolute());
    for (const QString &dir : overrider.libraryDirs())
        LVX_FUZZ_CHECK(QFileInfo(dir).isAbsolute());
}

void checkOutcome(bool result, const DevicePathsOverrider &overrider, const QueryAPIErrorList &errors)
{
    LVX_FUZZ_CHECK(result || !errors.isEmpty());
    LVX_FUZZ_CHECK(overrider.state()
                   == (result ? DevicePathsOverrider::Processed : DevicePathsOverrider::ProcessedWithError));
    checkFolders(overrider);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    const QDir root(scratch.path());
    if (!root.mkpath(QStringLiteral("lib")) || !root.mkpath(QStringLiteral("db")))
        std::abort();
    writeFile(root, QStringLiteral("lib/devicesupport.xml"), "<?xml version=\"1.0\"?>\n<devicesupport/>\n");
    writeFile(root, QStringLiteral("db/props.json"), "{\"devicedb\": true}\n");
    writeFile(root, QStringLiteral("lib/props.json"), "{\"configurator_support\": true}\n");
    writeFile(root, QStringLiteral("design.lvxdesign"),
              "<?xml version=\"1.0\"?>\n<Design device_library_hint_path=\"lib/devicesupport.xml;db/props.json\"/>\n");
    if (!QDir::setCurrent(root.path()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each run starts as a fresh process would: a library override read
    // from the command line is handed on through the variable.
    qunsetenv(deviceLibraryPathsVariable);
    QStringList args = QString::fromUtf8(lvxfuzz::bytes(data, size)).split(QLatin1Char('\n'));
    args.prepend(QStringLiteral("lvx"));

    {
        DevicePathsOverrider overrider;
        QueryAPIErrorList errors;
        const bool result = overrider.processArgs(args, errors);
        checkOutcome(result, overrider, errors);
    }
    {
        DevicePathsOverrider overrider;
        QueryAPIErrorList errors;
        const bool result = overrider.processDesignArgs(args, errors);
        checkOutcome(result, overrider, errors);
    }
    qunsetenv(deviceLibraryPathsVariable);
    return 0;
}
