#pragma once

#include "queryapi/manifests/manifestparserbase.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

class QDomElement;

namespace varentek::lvx::lvxqueryapi {

// One item manifest that a super-manifest lists; the kind is the manifest's
// own business. URLs stay as written, relative ones relative.
struct ManifestListEntry
{
    QUrl uri;
    QUrl dependencyUrl;
    QUrl capabilityUrl;

    friend bool operator==(const ManifestListEntry &, const ManifestListEntry &) = default;
};

// Reads a super-manifest: the item manifests of applications, boards and
// middleware (in that order, whatever the document's order) and the URL of
// the SDK list. Usable when no ERROR was found; an entry without a URL costs
// only that entry.
class SuperManParser : public ManifestParserBase
{
    Q_OBJECT

public:
    SuperManParser(Logger &logger, const QDir &directory, const QString &text, const QUrl &url);
    ~SuperManParser() override;

    bool parse() override;

    const QList<ManifestListEntry> &manifestEntries() const { return m_manifestEntries; }
    QUrl sdkListUrl() const { return m_sdkListUrl; }
    // The folder of a local super-manifest, for the loader; not read here.
    const QDir &directory() const { return m_directory; }

    // Reads every list of one kind ("app", "board", "middleware"); false when
    // an entry of that kind had no URL.
    bool parseManifestList(const QDomElement &root, const QString &kind);

private:
    QList<ManifestListEntry> m_manifestEntries;
    QDir m_directory;
    QUrl m_sdkListUrl;
};

} // namespace varentek::lvx::lvxqueryapi
