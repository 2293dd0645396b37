// The file in which an asset folder states its version, read as the asset
// reads it: the first byte picks "version.txt" or "version.xml", the rest
// is the file. A read that fails leaves the version as it was (and a line
// file says why); a version read is written back in the same form and
// reads again as the same version.

#include "fuzz/fuzzcheck.h"
#include "queryapi/assets/assetversionfile.h"
#include "queryapi/version.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString linePath;
QString xmlPath;
QString backPath;

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    linePath = scratch.filePath(QStringLiteral("version.txt"));
    xmlPath = scratch.filePath(QStringLiteral("version.xml"));
    backPath = scratch.filePath(QStringLiteral("written"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool asXml = data[0] & 1;
    const QString &path = asXml ? xmlPath : linePath;
    writeFile(path, lvxfuzz::bytes(data + 1, size - 1));
    const auto read = asXml ? readAssetVersionXml : readAssetVersionLine;

    const Version before = *Version::fromText(u"9.8.7.6");
    Version version = before;
    QString error;
    if (!read(path, version, error)) {
        LVX_FUZZ_CHECK(version == before);
        if (!asXml)
            LVX_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QByteArray text = version.toString().toUtf8();
    writeFile(backPath, asXml ? "<?xml version=\"1.0\"?>\n<version>" + text + "</version>\n" : text + '\n');
    Version again = before;
    QString againError;
    LVX_FUZZ_CHECK(read(backPath, again, againError));
    LVX_FUZZ_CHECK(again == version);
    return 0;
}
