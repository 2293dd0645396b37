/*
 * Turns the Profile elements of a studio view into an ordered list and answers which profile
 * covers a resource name and which diagram type draws it. readStudioProfiles walks the children,
 * readStudioProfile fills one entry with its anchored name pattern, and the collection searches
 * its entries from the front, remembering hits by index. Diagram rules are searched from the back
 * instead. An error raised on the stream makes the nested loops end by themselves.
 */
#include "devicedb/views/studioprofiles.h"

#include "queryapi/outsidexmlreader.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb::viewstudio {

namespace {

namespace toolkit = varentek::lvx::shared_toolkit;

QString trProfiles(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// The comparison is exact, so "memory" in lower case gives Default, like an unknown word.
ZvProfilePurpose purposeOf(QStringView text)
{
    if (text == u"MEMORY")
        return ZvProfilePurpose::Memory;
    if (text == u"ROUTING")
        return ZvProfilePurpose::Routing;
    if (text == u"ANALOG")
        return ZvProfilePurpose::Analog;
    return ZvProfilePurpose::Default;
}

// match() searches the whole text, so the tie to the start comes from the ^ that anchoredPattern
// puts in, not from this call.
bool matchesFromStart(const QRegularExpression &expression, const QString &text)
{
    // An invalid expression never matches.
    return expression.isValid() && expression.match(text).hasMatch();
}

QList<ZvProfileInclude> readProfileIncludes(OutsideXmlReader &reader)
{
    QList<ZvProfileInclude> includes;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Include") {
            const QXmlStreamAttributes attributes = reader.attributes();
            includes.append({toolkit::xml_utils::toBool(attributes.value(QLatin1String("public"))),
                             attributes.value(QLatin1String("value")).toString()});
        }
        reader.skipCurrentElement();
    }
    return includes;
}

void readProfileDiagrams(OutsideXmlReader &reader, ZvStudioProfile &profile)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Diagram") {
            const QXmlStreamAttributes attributes = reader.attributes();
            profile.diagrams.append({anchoredPattern(attributes.value(QLatin1String("resources")).toString()),
                                     attributes.value(QLatin1String("type")).toString()});
        }
        reader.skipCurrentElement();
    }
    // A parse error already on the stream stays the reported one; the check below would otherwise
    // replace it with its own message.
    if (reader.hasError())
        return;
    // The default rule may come from diagramType or from a Diagram whose pattern matches the empty
    // name, such as one without resources, which gives "^$".
    if (!profile.diagrams.isEmpty() && !profile.defaultDiagramType()) {
        reader.raiseError(
            trProfiles("Profile for '%1' contains diagram(s), without including a default diagram").arg(profile.displayName));
    }
}

void readStudioProfile(OutsideXmlReader &reader, ZvStudioProfiles &profiles)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    ZvStudioProfile profile;
    profile.displayName = attributes.value(QLatin1String("displayName")).toString();
    profile.fileName = attributes.value(QLatin1String("fileName")).toString();
    profile.description = attributes.value(QLatin1String("description")).toString();
    profile.evalPriority = attributes.value(QLatin1String("evalPriority")).toInt(nullptr, 10);
    profile.displayPriority = attributes.value(QLatin1String("displayPriority")).toInt(nullptr, 10);
    if (attributes.hasAttribute(QLatin1String("purpose")))
        profile.purpose = purposeOf(attributes.value(QLatin1String("purpose")));
    if (attributes.hasAttribute(QLatin1String("diagramType"))) {
        const QString diagramType = attributes.value(QLatin1String("diagramType")).toString();
        if (diagramType.isEmpty()) {
            qCWarning(toolkit::loggingCategoryLocal()).noquote()
                << trProfiles("empty value for '%1' attribute in profile '%2' - attribute ignored")
                       .arg(QStringLiteral("diagramType"), profile.displayName);
        } else {
            // Put in before the Diagrams children are read, so it is the last rule tried: with
            // type "A" here and a rule "tcpwm.*" of type "B", "tcpwm0" is drawn as "B" and "uart0"
            // as "A".
            profile.diagrams.append({anchoredPattern(QStringLiteral(".*")), diagramType});
        }
    }
    // An absent resources attribute gives "^$".
    QRegularExpression pattern = anchoredPattern(attributes.value(QLatin1String("resources")).toString());

    // A second Includes replaces the first list, while each Diagrams adds its rules to the same
    // one.
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Includes")
            profile.includes = readProfileIncludes(reader);
        else if (reader.name() == u"Diagrams")
            readProfileDiagrams(reader, profile);
        else
            reader.skipCurrentElement();
    }
    profiles.append(std::move(profile), std::move(pattern));
}

} // namespace

QString ZvStudioProfile::diagramTypeFor(const QString &resourceName) const
{
    for (auto rule = diagrams.crbegin(); rule != diagrams.crend(); ++rule) {
        if (matchesFromStart(rule->resources, resourceName))
            return rule->type;
    }
    return QString();
}

std::optional<QString> ZvStudioProfile::defaultDiagramType() const
{
    QString type = diagramTypeFor(QString());
    if (type.isEmpty())
        return std::nullopt;
    return type;
}

QRegularExpression anchoredPattern(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^%1$").arg(pattern));
}

void ZvStudioProfiles::append(ZvStudioProfile profile, QRegularExpression pattern)
{
    m_entries.append({std::move(profile), std::move(pattern)});
    m_cache.clear();
}

// The returned reference points into the entry list, so adding an entry can leave it dangling.
const ZvStudioProfiles::Entry &ZvStudioProfiles::profileFor(const QString &resourceName) const
{
    const auto cached = m_cache.constFind(resourceName);
    if (cached != m_cache.cend())
        return m_entries.at(*cached);
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        if (matchesFromStart(m_entries.at(index).second, resourceName)) {
            m_cache.insert(resourceName, index);
            return m_entries.at(index);
        }
    }
    return otherStudioProfile();
}

void ZvStudioProfiles::insertBefore(ZvStudioProfile profile, QRegularExpression pattern, const QString &resourceName)
{
    // A copy, compared by value below. With entries A and B and a name covered by B, indexOf gives
    // 1 and the list becomes A, new, B; a covering entry that is not in the list, as with the
    // fallback, gives -1 and so the end.
    const Entry covering = profileFor(resourceName);
    qsizetype position = m_entries.indexOf(covering);
    if (position < 0)
        position = m_entries.size();
    m_entries.insert(position, {std::move(profile), std::move(pattern)});
    // Entries behind the new one have moved up by one, so cached indexes would name the wrong
    // profile.
    m_cache.clear();
}

const ZvStudioProfiles::Entry &otherStudioProfile()
{
    // The texts are translated once, on the first call, and keep that language afterwards.
    static const ZvStudioProfiles::Entry other = [] {
        ZvStudioProfile profile;
        profile.fileName = trProfiles("other");
        profile.displayName = trProfiles("Other");
        profile.description = trProfiles("Other Hardware Block configuration");
        profile.evalPriority = 1;
        profile.displayPriority = 1;
        return ZvStudioProfiles::Entry{profile, QRegularExpression()};
    }();
    return other;
}

void readStudioProfiles(OutsideXmlReader &reader, std::optional<ZvStudioProfiles> &profiles)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Profile" || reader.name() == u"Profile2") {
            // A Profiles element without a profile leaves the collection absent; a second Profiles
            // element adds to the one already there.
            if (!profiles)
                profiles.emplace();
            readStudioProfile(reader, *profiles);
        } else {
            reader.skipCurrentElement();
        }
    }
}

} // namespace norda::config_toolkit::devicedb::viewstudio
