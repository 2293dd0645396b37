// The user's manifest.loc: one super-manifest location a line, "#" lines and
// empty lines skipped, "file:" lines taken as URLs, anything else as an
// http(s) URL or a path relative to the file's folder.

#include "fuzz/fuzzcheck.h"
#include "queryapi/manifests/manifestlocfile.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir folder(lvxfuzz::scratchFolder().path());
    const QList<ManifestLocLine> lines = readManifestLocLines(lvxfuzz::bytes(data, size), folder);
    LVX_FUZZ_CHECK(lines.size() <= QByteArray(lvxfuzz::bytes(data, size)).count('\n') + 1);
    for (const ManifestLocLine &line : lines) {
        LVX_FUZZ_CHECK(!line.text.isEmpty() && !line.text.startsWith(QLatin1Char('#')));
        LVX_FUZZ_CHECK(!line.text.contains(QLatin1Char('\n')));
        if (line.text.startsWith(QLatin1String("file:")))
            continue;
        const QString location = line.text.trimmed();
        if (location.startsWith(QLatin1String("http:")) || location.startsWith(QLatin1String("https:")))
            continue;
        // A path never becomes a remote URL: a local file URL, or none (a
        // "//host" path whose host does not parse), which the loader reports.
        LVX_FUZZ_CHECK(!line.url.isValid() || line.url.isLocalFile());
    }
    return 0;
}
