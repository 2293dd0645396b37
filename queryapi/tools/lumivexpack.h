/*
 * Holds what is known of a content pack once its registry file has been read. An accepted pack
 * becomes a LumivexPack, which the scanner builds, gives its attributes and then hands to the pack
 * database. An early-access pack that is not enabled is kept only as the smaller
 * IgnoredEarlyAccessPack record. Neither type tests its values; that is left to the code that
 * fills them.
 */
#pragma once

#include "queryapi/tools/documentationentry.h"
#include "queryapi/version.h"

#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// One accepted content pack, as its registry file describes it.
class LumivexPack
{
public:
    LumivexPack(const QString &guid, const QString &featureId, const QString &title, const QDir &path,
                const Version &version, int versionNumeric, const QString &exePath, const QString &toolImage,
                const QString &uninstallPath, const QString &description, const QString &tags,
                const QString &help, const QString &licenses, const QString &release, bool earlyAccess,
                const QList<DocumentationEntry> &documentation);
    virtual ~LumivexPack();
    // The declared destructor and copies leave the class without implicit moves, so a std::move of
    // a pack copies it.
    LumivexPack(const LumivexPack &) = default;
    LumivexPack &operator=(const LumivexPack &) = default;

    const QString &guid() const { return m_guid; }
    const QString &featureId() const { return m_featureId; }
    const QString &title() const { return m_title; }
    const Version &version() const { return m_version; }
    int versionNumeric() const { return m_versionNumeric; }
    // The pack's folder.
    const QDir &path() const { return m_path; }
    // Kept as the text of the registry file: unlike the pack's folder, the scanner does not
    // resolve it against the registry folder.
    const QString &exePath() const { return m_exePath; }
    const QString &toolImage() const { return m_toolImage; }
    const QString &uninstallPath() const { return m_uninstallPath; }
    const QString &description() const { return m_description; }
    const QString &tags() const { return m_tags; }
    const QString &help() const { return m_help; }
    const QString &licenses() const { return m_licenses; }
    const QString &release() const { return m_release; }
    // An early-access pack that the enabled_eap setting enables.
    bool earlyAccess() const { return m_earlyAccess; }
    const QJsonObject &attributes() const { return m_attributes; }
    // To be called before the pack goes to the database, which stores a const copy.
    void setAttributes(const QJsonObject &attributes) { m_attributes = attributes; }
    const QList<DocumentationEntry> &documentation() const { return m_documentation; }

private:
    QString m_guid;
    QString m_featureId;
    QString m_title;
    Version m_version;
    // Also 0 when the registry file gives a fraction or a number outside the int range.
    int m_versionNumeric = 0;
    QDir m_path;
    QString m_exePath;
    QString m_toolImage;
    QString m_uninstallPath;
    QString m_description;
    QString m_tags;
    QString m_help;
    QString m_licenses;
    QString m_release;
    bool m_earlyAccess = false;
    QJsonObject m_attributes;
    QList<DocumentationEntry> m_documentation;
};

// An installed early-access pack that the enabled_eap setting does not enable.
struct IgnoredEarlyAccessPack
{
    QString path; // normalised: a file URL becomes its path, separators "/"
    QString title;
    QString featureId;
    // LumivexPackDb stores false here for each record it adds.
    bool flag = false;

    // Compares all four members, so records that differ only in the case of a path are unequal.
    friend bool operator==(const IgnoredEarlyAccessPack &, const IgnoredEarlyAccessPack &) = default;
};

} // namespace varentek::lvx::lvxqueryapi
