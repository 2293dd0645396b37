#pragma once

#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/operatingmode.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// Reads an SDK manifest (JSON): the kits with their versions and, per
// version, the asset versions that make it up. Every text is trimmed. A bad
// element costs that element; kits whose ids repeat (ignoring case) are all
// dropped, as are assets whose repository names repeat within a version.
// Usable when no ERROR was found.
class SdkManifestParser : public ManifestParserBase
{
    Q_OBJECT

public:
    SdkManifestParser(Logger &logger, const QByteArray &data, const QUrl &url, qint32 precedence,
                      const ManifestSource &source, OperatingMode mode);
    ~SdkManifestParser() override;

    bool parse() override;

    const SdkGroupList &sdkGroups() const { return m_sdkGroups; }

private:
    SdkGroupList readDocument();
    SdkGroupPtr readSdk(const QJsonObject &object, const QString &path);
    SdkItemPtr readVersion(const QJsonObject &object, const QString &path, const QString &sdkId);
    QList<ItemKeyPtr> readAssets(const QJsonArray &assets, const QString &versionPath);
    // Whether versions name their own source: local content read from the
    // system manifest.
    bool readsOwnSource() const;
    void addFinding(LoggingLevels level, const QString &text);
    // The member's trimmed text, or empty after the "expected string
    // property" finding at `level`.
    std::optional<QString> requiredText(const QJsonObject &object, const QString &path,
                                        const QString &key, LoggingLevels level);

    SdkGroupList m_sdkGroups;
    qint32 m_precedence;
    ManifestSource m_source;
    OperatingMode m_mode;
    QString m_file;
};

} // namespace varentek::lvx::lvxqueryapi
