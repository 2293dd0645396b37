#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// One document that a tool, a pack or a project offers. Read from the
// description files of tools and packs; the location is always a file path.
class DocumentationEntry
{
public:
    DocumentationEntry() = default;
    // Reads an entry; a malformed object gives an entry that is not valid.
    // A relative location is joined to `base`.
    DocumentationEntry(const QJsonObject &object, const QDir &base);
    DocumentationEntry(const QString &title, const QString &location, const QString &type,
                       const QJsonArray &path = QJsonArray());

    // Title, location and type are all set.
    bool isValid() const;

    const QString &title() const { return m_title; }
    const QString &location() const { return m_location; }
    const QString &type() const { return m_type; }
    const QStringList &components() const { return m_components; }
    // The path array as texts; an element that is no string gives "".
    QStringList path() const;

    // True without components; else when a component is in `projectComponents`,
    // ignoring case.
    bool matchesComponents(const QStringList &projectComponents) const;

    QJsonObject toJson(const QString &project, bool includeFilters) const;

    friend bool operator==(const DocumentationEntry &, const DocumentationEntry &) = default;

private:
    QString m_title;
    QString m_location;
    QString m_type;
    QJsonArray m_path;
    QJsonArray m_componentsArray;
    QStringList m_components;
};

} // namespace varentek::lvx::lvxqueryapi
