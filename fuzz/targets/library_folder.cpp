// The files a device-support library describes itself with, and the
// library hints of a design, read from a library folder as the environment
// reads them: the first byte picks the file (devicesupport.xml, props.json,
// version.xml or a design), the rest is its content; the folder otherwise
// holds a good version.xml. Every reader gives a value or a failure and
// never throws; a design's hints are absolute paths.

#include "foundation/librarydescription.h"
#include "foundation/versionfiles.h"
#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

using namespace norda::config_toolkit;
using varentek::lvx::lvxqueryapi::DevicePathsOverrider;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {


const char *const fileNames[] = {"devicesupport.xml", "props.json", "version.xml", "design.lvxdesign"};

void writeFile(const QString &path, const char *data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(data, static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lvxfuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QDir library(lvxfuzz::scratchFolder().path());
    for (const char *name : fileNames)
        QFile::remove(library.filePath(QString::fromLatin1(name)));
    static const char goodVersion[] = "<version>1.2.0.345</version>\n";
    writeFile(library.filePath(QStringLiteral("version.xml")), goodVersion, sizeof goodVersion - 1);
    const std::size_t choice = data[0] % std::size(fileNames);
    const QString path = library.filePath(QString::fromLatin1(fileNames[choice]));
    writeFile(path, reinterpret_cast<const char *>(data + 1), size - 1);

    QueryAPIErrorList errors;
    if (fileNames[choice] == std::string_view("design.lvxdesign")) {
        for (const QString &hint : DevicePathsOverrider::readDesignLibraryHints(path))
            LVX_FUZZ_CHECK(QFileInfo(hint).isAbsolute());
        DevicePathsOverrider overrider;
        overrider.processDesign(path, errors);
        return 0;
    }
    readDeviceSupportXml(library);
    describeByDeviceSupportXml(library);
    describeByPropsJson(library);
    describeByFiles(library);
    readVersionXml(library);
    readToolVersion(library.path());
    DevicePathsOverrider::classifyLibraryFile(path, errors);
    return 0;
}
