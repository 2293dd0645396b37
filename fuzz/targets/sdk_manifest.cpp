// SDK manifests as the loader hands them to their parser. The first byte
// picks the parser's inputs; the rest is the document:
//   0 online from the system super-manifest,
//   1 local content from the system super-manifest (versions read their own
//     sources),
//   2 local content from a pack.
// Checks what the result promises: usable exactly when no ERROR was found,
// every kit has a version, no two kits share an id and no version two
// assets a repository name (ignoring case), every version and asset is
// complete, and no finding shows the URL's user info.

#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/sdkmanifestparser.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

Logger &fuzzLogger()
{
    static Logger logger;
    return logger;
}

const QUrl manifestUrl(QStringLiteral("https://user:secret@example.com/manifests/sdk.json"));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int variant = data[0] % 3;
    const ManifestSource source = variant == 2
                                      ? ManifestSource{QStringLiteral("pack-guid"), ManifestSource::Pack}
                                      : ManifestSource{QStringLiteral("system"), ManifestSource::System};
    SdkManifestParser parser(fuzzLogger(), lvxfuzz::bytes(data + 1, size - 1), manifestUrl, 1,
                             source, variant == 0 ? onlineMode : localContentMode);
    const bool usable = parser.parse();
    LVX_FUZZ_CHECK(usable == (parser.errors().errorCount() == 0));

    QSet<QString> ids;
    for (const SdkGroupPtr &group : parser.sdkGroups()) {
        LVX_FUZZ_CHECK(!group->manifestItems().isEmpty());
        LVX_FUZZ_CHECK(!ids.contains(group->id().toCaseFolded()));
        ids.insert(group->id().toCaseFolded());
        for (const SdkItemPtr &item : group->manifestItems()) {
            LVX_FUZZ_CHECK(item->id() == group->id());
            LVX_FUZZ_CHECK(item->version().major >= 0 && !item->description().isEmpty());
            QSet<QString> repoNames;
            for (const ItemKeyPtr &asset : item->assets()) {
                LVX_FUZZ_CHECK(!asset->id().isEmpty() && !asset->commit().isEmpty());
                LVX_FUZZ_CHECK(!repoNames.contains(asset->id().toCaseFolded()));
                repoNames.insert(asset->id().toCaseFolded());
            }
        }
    }
    for (const QueryAPIError &error : parser.errors())
        LVX_FUZZ_CHECK(!QString::fromUtf8(error.what()).contains(QLatin1String("user:secret")));
    return 0;
}
