// A repository URL text as a manifest or request file gives it: its place in
// the local content storage is empty or one hash folder and one safe name
// inside "git"; its offline folder name holds none of the refused characters.

#include "fuzz/fuzzcheck.h"
#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/contentpathcheck.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QUrl url(QString::fromUtf8(lvxfuzz::bytes(data, size)), QUrl::TolerantMode);
    const QString local = urlToLocalPath(url);
    if (!local.isEmpty()) {
        const QStringList parts = local.split(QLatin1Char('/'));
        LVX_FUZZ_CHECK(parts.size() == 2);
        LVX_FUZZ_CHECK(parts.at(0).size() == 40);
        LVX_FUZZ_CHECK(isSafePathSegment(parts.at(1)));
        LVX_FUZZ_CHECK(staysInsideBase(local));
    }
    const QString offline = urlToOfflineFolderName(url);
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        LVX_FUZZ_CHECK(!offline.contains(c));
    return 0;
}
