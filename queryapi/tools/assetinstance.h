#pragma once

#include "queryapi/version.h"

#include <QDir>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// An asset present on disk: its folder, its version and the top-level
// members of its props.json.
class Instance
{
public:
    Instance();
    // No instance has capabilities of its own.
    virtual QStringList capabilities() const;
    virtual ~Instance();
    // Copies folder, version and properties.
    virtual void assignFrom(const Instance &other);

    const QDir &directory() const { return m_directory; }
    const Version &version() const { return m_version; }
    const QMap<QString, QJsonValue> &props() const { return m_props; }

protected:
    QDir m_directory;
    Version m_version;
    QMap<QString, QJsonValue> m_props;
};

class AssetInstance : public Instance
{
public:
    // Takes `directory`, reads the version from version.xml or version.txt
    // (else from props.json's core.version) and the properties. False only
    // when props.json is there but cannot be read; the reasons are in
    // `errors`.
    bool load(QueryAPIErrorList &errors, const QDir &directory);
    // A bad version.xml is a WARNING, a bad version.txt an ERROR and false.
    bool readVersionFile(QueryAPIErrorList &errors, const QDir &directory);
    // A missing props.json is no failure.
    bool readProperties(QueryAPIErrorList &errors, const QDir &directory, bool takeVersion);

    // The value of a top-level member of props.json; undefined when absent.
    QJsonValue property(const QString &key) const;
    bool hasProperty(const QString &key) const;

    // The absolute path of the license template file that the asset names
    // for generated code, or empty; a named file that is missing or
    // unreadable is an ERROR.
    QString licenseTemplateFile(QueryAPIErrorList &errors) const;

    // The asset as reached through another name of its folder, `folder`:
    // the version and the properties are this one's, shared rather than
    // copied, so that many requests of one large props.json hold it once.
    std::shared_ptr<AssetInstance> copyAt(const QDir &folder) const;
};

// The asset in `folder` (made absolute), or null when its load failed.
std::shared_ptr<AssetInstance> makeAssetInstance(QueryAPIErrorList &errors, const QDir &folder);

// The absolute paths of the license template files that `assets` name. Each
// asset is asked with an error list of its own, so that one asset's error
// costs only its own template: an asset whose list holds an ERROR or FATAL
// entry adds nothing and its list goes to `rejected`.
QSet<QString> licenseTemplateFiles(const QList<std::shared_ptr<AssetInstance>> &assets,
                                   const std::function<void(const QueryAPIErrorList &)> &rejected);

} // namespace varentek::lvx::lvxqueryapi
