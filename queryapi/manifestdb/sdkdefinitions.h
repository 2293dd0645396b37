#pragma once

#include "queryapi/logginglevels.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/version.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class ISettings;
class QueryAPIErrorList;

// Where an SDK version comes from: a source id (a pack's id for a pack) and a
// source kind as manifest items carry it.
struct SdkOrigin
{
    QString text;
    int kind = 5;

    friend bool operator==(const SdkOrigin &, const SdkOrigin &) = default;
};

// One version of one SDK: the asset versions (repository name, commit tag)
// that belong to it. Shared read-only once the SDK manifest reader made it.
class SdkItem
{
public:
    SdkItem(QString sdkId, Version version, QString description, QList<ItemKeyPtr> assets,
            qint32 precedence, SdkOrigin origin);

    const QString &id() const { return m_sdkId; }
    const Version &version() const { return m_version; }
    const QString &description() const { return m_description; }
    const QList<ItemKeyPtr> &assets() const { return m_assets; }
    qint32 precedence() const { return m_precedence; }
    const SdkOrigin &origin() const { return m_origin; }

    // Whether some asset has the key's repository name and commit; a hash
    // lookup, since the SDK filter asks once for every stored item.
    bool containsAsset(const ItemKey &key) const;
    // The same for a repository name and commit; a repository the SDK does
    // not name is answered without reading the commit.
    bool containsAsset(const QString &repoName, const QString &commit) const;

private:
    QString m_sdkId;
    Version m_version;
    QString m_description;
    QList<ItemKeyPtr> m_assets;
    QSet<ItemKeyPair> m_assetKeys;
    QSet<QString> m_assetRepoNames;
    qint32 m_precedence = 0;
    SdkOrigin m_origin;
};

using SdkItemPtr = std::shared_ptr<const SdkItem>;

// One SDK with its versions in manifest order.
class SdkGroup
{
public:
    SdkGroup(QString id, QString name, QString description, QList<SdkItemPtr> items);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    // The versions newest first; equal versions keep their manifest order.
    QList<SdkItemPtr> items() const;
    // The versions in manifest order, as the SDK resolution reads them.
    const QList<SdkItemPtr> &manifestItems() const { return m_items; }

private:
    QString m_id;
    QString m_name;
    QString m_description;
    QList<SdkItemPtr> m_items;
};

using SdkGroupPtr = std::shared_ptr<const SdkGroup>;
using SdkGroupList = QList<SdkGroupPtr>;

// The SDK a project or the settings name: id, version and origin.
class SdkIdentity
{
public:
    SdkIdentity() = default;
    SdkIdentity(QString id, Version version, SdkOrigin origin);

    const QString &id() const { return m_id; }
    const Version &version() const { return m_version; }
    const SdkOrigin &origin() const { return m_origin; }
    QString originName() const { return originText(m_origin.kind); }

    // "public" for the system manifest, "pack" for packs (early access
    // included), empty otherwise.
    static QString originText(int sourceKind);
    // "public" reads as 0 and "pack" as 1, ignoring case; anything else as 5.
    static int originFromText(const QString &text);

private:
    QString m_id;
    Version m_version;
    SdkOrigin m_origin;
};

// The first group whose id equals `id` ignoring case; otherwise empty after
// appending `messageTemplate` filled, in one pass, with the id and then
// `arguments`.
SdkGroupPtr findSdkGroup(const QString &id, const SdkGroupList &groups, QueryAPIErrorList &errors,
                         const QString &messageTemplate, const QStringList &arguments,
                         LoggingLevels level);

// The first version, in manifest order, of the SDK `id` that compares equal
// to `version`; otherwise empty after appending `messageTemplate` filled, in
// one pass, with the id, the version and `arguments` (after the group message
// when no SDK has the id).
SdkItemPtr resolveSdkIdentity(const QString &id, const Version &version, const SdkGroupList &groups,
                              QueryAPIErrorList &errors, const QString &messageTemplate,
                              const QStringList &arguments, LoggingLevels level);

// The default SDK version named by the settings; none in operating mode 3 or
// while either setting is empty.
SdkItemPtr sdkItemFromSettings(ISettings &settings, int operatingMode, const SdkGroupList &groups,
                               QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi

Q_DECLARE_METATYPE(std::optional<varentek::lvx::lvxqueryapi::SdkIdentity>)
