#pragma once

#include "queryapi/manifests/manifestparserbase.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// Reads an SDK list manifest: the URLs of the SDK manifests, in document
// order, as written (relative ones stay relative). Usable when no ERROR was
// found; an entry without a URL costs only that entry.
class SdkListManifestParser : public ManifestParserBase
{
    Q_OBJECT

public:
    SdkListManifestParser(Logger &logger, const QString &text, const QUrl &url);
    ~SdkListManifestParser() override;

    bool parse() override;

    const QList<QUrl> &manifestUrls() const { return m_manifestUrls; }

private:
    QList<QUrl> m_manifestUrls;
};

} // namespace varentek::lvx::lvxqueryapi
