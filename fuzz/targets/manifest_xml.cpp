// The XML manifests as the loader hands them to their parsers. The first
// byte picks the parser and its inputs; the rest is the document:
//   0 super-manifest, 1 SDK list manifest,
//   2 item or dependencies manifest online, from the system super-manifest,
//   3 the same in local-content mode from a user super-manifest (versions
//     read their own sources).
// Checks what every result promises: usable exactly when no ERROR was found
// (super-manifest, SDK list), no listed URL empty, no group without items,
// no item without a commit, no dependency without its keys. A document
// nested deeper than outside XML may be, as the document model reads it (no
// namespace processing, so past an undeclared prefix), is never usable.

#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/manifestparser.h"
#include "queryapi/manifests/sdklistmanifestparser.h"
#include "queryapi/manifests/supermanparser.h"
#include "queryapi/outsidexml.h"

#include <QDir>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

Logger &fuzzLogger()
{
    static Logger logger;
    return logger;
}

const QUrl manifestUrl(QStringLiteral("https://user:secret@example.com/manifests/fuzz.xml"));

void checkNoUserInfo(const ManifestParserBase &parser)
{
    for (const QueryAPIError &error : parser.errors())
        LVX_FUZZ_CHECK(!QString::fromUtf8(error.what()).contains(QLatin1String("user:secret")));
}

// Reads as the document model does, up to its first error.
bool nestsTooDeep(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > outsideXmlDepthLimit)
            return true;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return false;
}

void superManifest(const QByteArray &document)
{
    SuperManParser parser(fuzzLogger(), QDir(), QString::fromUtf8(document), manifestUrl);
    const bool usable = parser.parse();
    LVX_FUZZ_CHECK(usable == (parser.errors().errorCount() == 0));
    LVX_FUZZ_CHECK(!usable || !nestsTooDeep(document));
    for (const ManifestListEntry &entry : parser.manifestEntries())
        LVX_FUZZ_CHECK(!entry.uri.isEmpty());
    checkNoUserInfo(parser);
}

void sdkList(const QByteArray &document)
{
    SdkListManifestParser parser(fuzzLogger(), QString::fromUtf8(document), manifestUrl);
    const bool usable = parser.parse();
    LVX_FUZZ_CHECK(usable == (parser.errors().errorCount() == 0));
    LVX_FUZZ_CHECK(!usable || !nestsTooDeep(document));
    for (const QUrl &url : parser.manifestUrls())
        LVX_FUZZ_CHECK(!url.isEmpty());
    checkNoUserInfo(parser);
}

void itemManifest(const QByteArray &document, bool localContent)
{
    const ManifestSource source = localContent
                                      ? ManifestSource{QStringLiteral("user"), ManifestSource::User}
                                      : ManifestSource{QStringLiteral("system"), ManifestSource::System};
    ManifestParser parser(fuzzLogger(), manifestUrl, document, 1, {}, source,
                          localContent ? localContentMode : onlineMode, nullptr);
    parser.parse();
    for (const ManifestGroupPtr &group : parser.groups()) {
        LVX_FUZZ_CHECK(group->hasItems());
        for (const ManifestItemPtr &item : group->items())
            LVX_FUZZ_CHECK(!item->commit().isEmpty() && item->flowVersions() != QList<qint32>{1});
    }
    for (const DependencyPair &pair : parser.dependencies())
        LVX_FUZZ_CHECK(pair.depender && pair.dependee && !pair.depender->commit().isEmpty());
    checkNoUserInfo(parser);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray document = lvxfuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        superManifest(document);
        break;
    case 1:
        sdkList(document);
        break;
    default:
        itemManifest(document, data[0] % 4 == 3);
        break;
    }
    return 0;
}
