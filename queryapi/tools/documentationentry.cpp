/*
 * Turns the JSON description of a document into a comparable value and back into JSON. The reading
 * constructor checks the four required members before it stores the first one, and isValid() shows
 * the outcome. Components are kept twice: the texts serve matching, the original array goes back
 * out through toJson().
 */
#include "queryapi/tools/documentationentry.h"

#include <QJsonValue>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Gives one text per element in the same order, so positions still match the array.
QStringList textsOf(const QJsonArray &array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue &value : array)
        texts.append(value.toString());
    return texts;
}

} // namespace

DocumentationEntry::DocumentationEntry(const QJsonObject &object, const QDir &base)
{
    const QJsonValue type = object.value(QLatin1String("type"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue location = object.value(QLatin1String("location"));
    const QJsonValue path = object.value(QLatin1String("path"));
    // Leaving before anything is stored keeps all texts empty, which makes isValid() false. `path`
    // must be an array but may be an empty one.
    if (!type.isString() || !title.isString() || !location.isString() || !path.isArray())
        return;

    m_title = title.toString();
    // Joined as a path even when it reads like a web address.
    m_location = QDir(base.absolutePath()).filePath(location.toString());
    m_type = type.toString();
    m_path = path.toArray();

    // Filters are optional: if they are missing or of the wrong type, the components stay empty
    // and the entry matches every project.
    const QJsonValue components = object.value(QLatin1String("filters")).toObject().value(QLatin1String("components"));
    if (components.isArray()) {
        m_componentsArray = components.toArray();
        m_components = textsOf(m_componentsArray);
    }
}

// Takes the location as given, without joining it to a folder, and sets no components.
DocumentationEntry::DocumentationEntry(const QString &title, const QString &location, const QString &type,
                                       const QJsonArray &path)
    : m_title(title)
    , m_location(location)
    , m_type(type)
    , m_path(path)
{
}

bool DocumentationEntry::isValid() const
{
    return !m_title.isEmpty() && !m_location.isEmpty() && !m_type.isEmpty();
}

QStringList DocumentationEntry::path() const
{
    return textsOf(m_path);
}

bool DocumentationEntry::matchesComponents(const QStringList &projectComponents) const
{
    if (m_components.isEmpty())
        return true;
    // One hit is enough: components USB and I2C match a project that has only usb.
    for (const QString &component : m_components) {
        if (projectComponents.contains(component, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QJsonObject DocumentationEntry::toJson(const QString &project, bool includeFilters) const
{
    QJsonObject object{{QLatin1String("project"), project},
                       {QLatin1String("title"), m_title},
                       {QLatin1String("location"), m_location},
                       {QLatin1String("type"), m_type},
                       {QLatin1String("path"), m_path}};
    // Without components this still writes the member, with an empty array.
    if (includeFilters)
        object.insert(QLatin1String("filters"), QJsonObject{{QLatin1String("components"), m_componentsArray}});
    return object;
}

} // namespace varentek::lvx::lvxqueryapi
