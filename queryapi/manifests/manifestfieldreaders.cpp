// The field readers of ManifestParser: where each manifest value is found,
// its default, its conversion and its finding.
#include "queryapi/manifests/manifestparser.h"

#include <QDomNamedNodeMap>
#include <QHash>
#include <QSet>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Builds the exception without throwing it, so that the throw stands in the caller and visibly
// ends its path. The finding with the details and the line number is added by the caller before it
// throws.
std::runtime_error requiredFieldFailure(const QString &name)
{
    return std::runtime_error(
        QStringLiteral("The required field '%1' is empty or missing").arg(name).toStdString());
}

// The attribute as written, or the default when it is absent.
QString attributeText(const QDomElement &element, const QString &name, const QString &defaultText)
{
    // An attribute written with an empty value counts as present, so the default does not replace
    // it.
    return element.hasAttribute(name) ? element.attribute(name) : defaultText;
}

bool equalsIgnoringCase(const QString &text, QLatin1String word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// Maps a parent's tag to the child tags accepted under it. A parent without a row has no known
// children, so a new container element needs a row of its own as well as an entry in its parent's
// row.
const QHash<QString, QSet<QString>> &knownChildElements()
{
    static const QHash<QString, QSet<QString>> table{
        {QStringLiteral("apps"), {QStringLiteral("app")}},
        {QStringLiteral("boards"), {QStringLiteral("board")}},
        {QStringLiteral("app"),
         {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("uri"),
          QStringLiteral("category"), QStringLiteral("versions"), QStringLiteral("description"),
          QStringLiteral("req_capabilities")}},
        {QStringLiteral("board"),
         {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("board_uri"),
          QStringLiteral("category"), QStringLiteral("chips"), QStringLiteral("versions"),
          QStringLiteral("summary"), QStringLiteral("prov_capabilities"),
          QStringLiteral("description"), QStringLiteral("documentation_url")}},
        // The middleware root and its groups share the name, so one row
        // serves both.
        {QStringLiteral("middleware"),
         {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("uri"),
          QStringLiteral("desc"), QStringLiteral("category"), QStringLiteral("mutex_group"),
          QStringLiteral("req_capabilities"), QStringLiteral("versions"),
          QStringLiteral("prov_capabilities"), QStringLiteral("middleware")}},
        {QStringLiteral("chips"), {QStringLiteral("mcu"), QStringLiteral("radio")}},
        {QStringLiteral("versions"), {QStringLiteral("version")}},
        {QStringLiteral("version"),
         {QStringLiteral("num"), QStringLiteral("commit"), QStringLiteral("desc"),
          QStringLiteral("source")}},
    };
    return table;
}

// One set serves all elements: an attribute listed here is accepted wherever it stands, even on an
// element whose readers do not look at it.
const QSet<QString> &knownAttributes()
{
    static const QSet<QString> names{
        QStringLiteral("version"),
        QStringLiteral("keywords"),
        QStringLiteral("req_capabilities_v2"),
        QStringLiteral("req_capabilities_per_version"),
        QStringLiteral("req_capabilities_per_version_v2"),
        QStringLiteral("flow_version"),
        QStringLiteral("prov_capabilities_per_version"),
        QStringLiteral("tools_min_version"),
        QStringLiteral("tools_max_version"),
        QStringLiteral("default_location"),
        QStringLiteral("default_location_per_version"),
        QStringLiteral("hidden"),
        QStringLiteral("prefix"),
        QStringLiteral("type"),
        QStringLiteral("not-for-locking"),
        QStringLiteral("precedence"),
    };
    return names;
}

} // namespace

// Reads the trimmed text of the first child with this name; later children of the same name are
// not looked at. An optional field gives an empty string whether the child is missing or blank. A
// required one records an error and then throws, so a caller that gets a value back has a
// non-empty one.
QString ManifestParser::readField(const QDomElement &parent, const QString &name, bool required)
{
    const QDomElement child = parent.firstChildElement(name);
    if (child.isNull()) {
        if (!required)
            return {};
        addErrorAt(QStringLiteral("The required field \"%1\" is missing.").arg(name),
                   parent.lineNumber(), LoggingLevels::ERROR);
        throw requiredFieldFailure(name);
    }
    QString value = child.text().trimmed();
    if (required && value.isEmpty()) {
        addErrorAt(QStringLiteral("The required field \"%1\" is empty.").arg(name),
                   child.lineNumber(), LoggingLevels::ERROR);
        throw requiredFieldFailure(name);
    }
    return value;
}

// Reads the commit as optional and does the failing itself, so that the one finding can name the
// version's label and say that the version is dropped. Missing and blank commits end the same way,
// with the exception readField uses for required fields.
QString ManifestParser::readCommit(const QDomElement &version, const QString &label)
{
    const QString commitName = QStringLiteral("commit");
    QString commit = readField(version, commitName, false);
    if (!commit.isEmpty())
        return commit;
    const QDomElement element = version.firstChildElement(commitName);
    addErrorAt(QStringLiteral("The version labeled with \"%1\" has an empty commit. The version "
                              "element will be ignored.")
                   .arg(label),
               element.isNull() ? version.lineNumber() : element.lineNumber(),
               LoggingLevels::ERROR);
    throw requiredFieldFailure(commitName);
}

// The id serves the error text alone. mcu is required, so readField may throw out of here with its
// own finding; a missing radio leaves an empty string.
BoardChips ManifestParser::readChips(const QDomElement &board, const QString &id)
{
    const QDomElement chips = board.firstChildElement(QStringLiteral("chips"));
    if (chips.isNull()) {
        addErrorAt(QStringLiteral("The required element \"chips\" is missing for the '%1' ID.")
                       .arg(id),
                   board.lineNumber(), LoggingLevels::ERROR);
        throw std::runtime_error("The required field 'chips' is missing");
    }
    // Comes before the reads, so unknown content is reported even when a missing mcu then throws.
    reportUnknownContent(chips);
    BoardChips result;
    result.mcu = readField(chips, QStringLiteral("mcu"), true);
    result.radio = readField(chips, QStringLiteral("radio"), false);
    return result;
}

// Reports a bad text as an error finding instead of throwing, and goes on with version 1.0. That
// fallback is fixed: with the default "2.0" and a written text that does not parse, the result is
// 1.0, not 2.0.
Version ManifestParser::readVersionAttribute(const QDomElement &element, const QString &name,
                                             const QString &defaultText)
{
    const QString text = attributeText(element, name, defaultText);
    if (const std::optional<Version> parsed = Version::fromText(text))
        return *parsed;
    // One text for every version attribute, the tools versions too.
    addErrorAt(QStringLiteral("Invalid flow version specified \"%1\".").arg(text), 0,
               LoggingLevels::ERROR);
    return Version(QStringLiteral("1.0"));
}

// Patch and build are set to -1 whatever the text said, also after the fallback to 1.0, so no
// tools version from here carries a patch or build number of its own.
Version ManifestParser::readToolsVersion(const QDomElement &element, const QString &name,
                                         const QString &defaultText)
{
    Version version = readVersionAttribute(element, name, defaultText);
    version.patch = -1;
    version.build = -1;
    return version;
}

// Gives one code per comma-separated part, in written order and with duplicates: "1.0,2.0" gives 1
// and 2. Only "2.0" and "2" give 2; other text gives 1 without a finding. Splitting an empty text
// still yields one part, so the list has at least one code.
QList<qint32> ManifestParser::readFlowVersions(const QDomElement &element, const QString &name)
{
    const QString text = attributeText(element, name, QStringLiteral("1.0"));
    QList<qint32> codes;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const bool two = part == QLatin1String("2.0") || part == QLatin1String("2");
        codes.append(two ? 2 : 1);
    }
    return codes;
}

// A missing or empty attribute gives a list with one empty string, not an empty list, because
// split returns at least one part. Empty parts are kept: "a, b,," gives a, b and two empty
// strings.
QStringList ManifestParser::readListAttribute(const QDomElement &element, const QString &name)
{
    QStringList parts = element.attribute(name).split(QLatin1Char(','));
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

// "TRUE" and "1" count as true. A missing attribute reads as an empty text and so as false, as
// does other text such as "yes".
bool ManifestParser::readBoolAttribute(const QDomElement &element, const QString &name)
{
    const QString text = element.attribute(name);
    return equalsIgnoringCase(text, QLatin1String("true")) || text == QLatin1String("1");
}

// "global" gets a warning and then falls through to NoLocation, since neither comparison below
// matches it. Other unknown texts end there too, but without a finding.
int ManifestParser::readDefaultLocation(const QDomElement &element, const QString &name,
                                        const QString &defaultText)
{
    const QString text = attributeText(element, name, defaultText);
    if (equalsIgnoringCase(text, QLatin1String("global"))) {
        addError(QueryAPIError(LoggingLevels::WARNING,
                               QStringLiteral("\"%1\" is no longer supported for \"%2\"")
                                   .arg(text, name)));
    }
    if (equalsIgnoringCase(text, QLatin1String("shared")))
        return SharedLocation;
    if (equalsIgnoringCase(text, QLatin1String("local")))
        return LocalLocation;
    return NoLocation;
}

// Unknown texts give 0 without a finding.
int ManifestParser::readLibraryType(const QDomElement &element, const QString &name,
                                    const QString &defaultText)
{
    const QString text = attributeText(element, name, defaultText);
    if (equalsIgnoringCase(text, QLatin1String("device_data")))
        return 1;
    if (equalsIgnoringCase(text, QLatin1String("device_support")))
        return 2;
    return 0;
}

// The default applies when the child exists without the attribute. When the child itself is
// missing the text is empty, and the result is Other whatever the default says.
int ManifestParser::readSourceKind(const QDomElement &element, const QString &childName,
                                   const QString &attributeName, const QString &defaultText)
{
    const QDomElement child = element.firstChildElement(childName);
    const QString text = child.isNull() ? QString() : attributeText(child, attributeName, defaultText);
    if (equalsIgnoringCase(text, QLatin1String("system")))
        return ManifestSource::System;
    if (equalsIgnoringCase(text, QLatin1String("pack")))
        return ManifestSource::Pack;
    if (equalsIgnoringCase(text, QLatin1String("user")))
        return ManifestSource::User;
    return ManifestSource::Other;
}

// Checks one level: the element's direct children and its own attributes. Deeper elements need a
// call of their own, as readChips makes for chips. The unknown names go out as verbose output,
// while the error list gets one warning however many there were. Returns whether there were any.
bool ManifestParser::reportUnknownContent(const QDomElement &element)
{
    if (element.isNull())
        return false;
    bool reported = false;
    const QString parentName = element.tagName();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (isKnownElement(child.tagName(), parentName))
            continue;
        reportVerboseOutput(4, QStringLiteral("Element \"%1\" is unknown. [url: %2, line: %3]")
                                   .arg(child.tagName(), urlText(),
                                        QString::number(child.lineNumber())));
        reported = true;
    }
    // Qt keeps attributes in a hash; sorted, the reports come alike on every run.
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList unknownNames;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (!isKnownAttribute(name))
            unknownNames.append(name);
    }
    unknownNames.sort();
    for (const QString &name : std::as_const(unknownNames)) {
        reportVerboseOutput(4, QStringLiteral("Attribute \"%1\" is unknown. [url: %2, line: %3]")
                                   .arg(name, urlText(), QString::number(element.lineNumber())));
        reported = true;
    }
    if (reported) {
        addError(QueryAPIError(LoggingLevels::WARNING,
                               QStringLiteral("One or more elements/attributes was ignored from "
                                              "manifest [url: %1]")
                                   .arg(urlText())));
    }
    return reported;
}

// Both calls return the same static table, so the iterator and cend belong together. The
// comparison heeds case: "App" is unknown under apps.
bool ManifestParser::isKnownElement(const QString &childName, const QString &parentName)
{
    const auto row = knownChildElements().constFind(parentName);
    return row != knownChildElements().cend() && row->contains(childName);
}

bool ManifestParser::isKnownAttribute(const QString &name)
{
    return knownAttributes().contains(name);
}

} // namespace varentek::lvx::lvxqueryapi
