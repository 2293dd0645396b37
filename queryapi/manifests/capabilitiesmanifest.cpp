/*
 * Reads capability definitions from a JSON manifest and writes them back in the same shape.
 * Reading narrows from document to array to element, and each level hands down the file name and
 * JSON path that its messages need. A document that is unusable as a whole gives an empty list,
 * while a bad element is skipped and its neighbours are kept. A rejected definition travels
 * between the parsing functions as a record with an empty token. Writing orders definitions by
 * token, so the order in which they were collected doesn't show.
 */
#include "queryapi/manifests/capabilitiesmanifest.h"

#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/manifests/jsonmanifestfindings.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString capabilitiesManifestMember = QStringLiteral("capabilities");

// Translates the template before any value is filled in, so callers apply arg() to the result and
// not to the argument.
QString capabilityText(const char *text)
{
    return QCoreApplication::translate("CapabilitiesManifest", text);
}

void appendCapabilityError(QueryAPIErrorList &errors, const QString &text)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, text));
}

// A non-string element of "types" as its message shows it: the JSON text of
// the value (a number as written, an object or array compactly).
QString typeElementText(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits are enough to tell any two doubles apart.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return QStringLiteral("null");
}

} // namespace

CapabilityDefinitions parseCapabilitiesManifest(const QByteArray &bytes, const QString &fileName,
                                                QueryAPIErrorList &errors)
{
    // The size is checked before any parsing, so an oversized document costs no JSON work; one of
    // exactly the limit is still read. Passing both values in a single arg() call keeps a "%2"
    // inside the file name from being expanded.
    if (bytes.size() > readcaps::capabilitiesManifest) {
        appendCapabilityError(errors, capabilityText("Cannot read '%1': larger than the limit of %2 bytes")
                                          .arg(fileName, QString::number(readcaps::capabilitiesManifest)));
        return {};
    }
    const std::optional<QJsonObject> document = readJsonManifestObject(bytes, fileName, errors);
    if (!document)
        return {};
    // A missing member yields an undefined value, which is no array either, so absent and wrongly
    // typed members end in the same error.
    const QJsonValue array = document->value(capabilitiesManifestMember);
    if (!array.isArray()) {
        appendCapabilityError(errors, capabilityText("In file '%1' at /capabilities expected JSON array")
                                          .arg(fileName));
        return {};
    }
    return parseCapabilityDefinitions(array.toArray(), fileName, QStringLiteral("/capabilities"),
                                      errors);
}

CapabilityDefinitions parseCapabilityDefinitions(const QJsonArray &array, const QString &fileName,
                                                 const QString &basePath,
                                                 QueryAPIErrorList &errors)
{
    CapabilityDefinitions result;
    // Holds the tokens of accepted definitions only. A rejected definition doesn't reserve its
    // token, so a later sound one with the same token is still taken. Tokens that differ in case
    // count as different.
    QSet<QString> tokens;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString path = jsonElementPath(basePath, i);
        const QJsonValue element = array.at(i);
        if (!element.isObject()) {
            appendCapabilityError(errors, expectedObjectText(fileName, path));
            continue;
        }
        CapabilityDefinition definition
            = parseCapabilityDefinition(element.toObject(), fileName, path, errors);
        // The parser has already appended the reasons for a rejection, so the element is dropped
        // without another message.
        if (definition.token.isEmpty())
            continue;
        if (tokens.contains(definition.token)) {
            errors.append(QueryAPIError(
                LoggingLevels::WARNING,
                capabilityText("In file '%1' at '%2' discarded duplicate 'token'").arg(fileName, path)));
            continue;
        }
        tokens.insert(definition.token);
        result.append(std::move(definition));
    }
    return result;
}

// Checks go on after the first failure, so one read reports the problems of every member. `fail`
// only clears the flag; the partly filled record is discarded at the end.
CapabilityDefinition parseCapabilityDefinition(const QJsonObject &object, const QString &fileName,
                                               const QString &path, QueryAPIErrorList &errors)
{
    bool valid = true;
    auto fail = [&](const QString &text) {
        appendCapabilityError(errors, text);
        valid = false;
    };

    CapabilityDefinition definition;
    const QJsonValue name = object.value(QLatin1String("name"));
    // The name must not be empty, whereas an empty category or description passes the checks
    // below.
    if (!name.isString() || name.toString().isEmpty())
        fail(expectedStringPropertyText(fileName, path, QStringLiteral("name")));
    else
        definition.name = name.toString();

    struct TextMember
    {
        QLatin1String key;
        QString CapabilityDefinition::*field;
    };
    // Pairs each JSON key with the field it fills, so these members share one check and one
    // message.
    static const TextMember textMembers[] = {
        {QLatin1String("token"), &CapabilityDefinition::token},
        {QLatin1String("category"), &CapabilityDefinition::category},
        {QLatin1String("description"), &CapabilityDefinition::description},
    };
    for (const TextMember &member : textMembers) {
        const QJsonValue value = object.value(member.key);
        if (!value.isString())
            fail(expectedStringPropertyText(fileName, path, member.key));
        else
            definition.*member.field = value.toString();
    }

    const QJsonValue types = object.value(QLatin1String("types"));
    if (!types.isArray()) {
        fail(expectedArrayText(fileName, path, QStringLiteral("types")));
    } else {
        // One non-string element rejects the whole definition, but the loop continues so that each
        // such element is reported. An empty array is accepted.
        for (const QJsonValue &type : types.toArray()) {
            if (type.isString()) {
                definition.types.append(type.toString());
                continue;
            }
            fail(capabilityText("In file '%1' at '%2' expected string in type array but got '%3'")
                     .arg(fileName, path, typeElementText(type)));
        }
    }

    // The identifier check only counts once the record is otherwise sound.
    if (valid && !capabilityIdentifierPattern().match(definition.token).hasMatch()) {
        fail(capabilityText("In file '%1' at '%2/token' token name is not a valid identifier name")
                 .arg(fileName, path));
    }
    // All or nothing: callers never see a record with only some of its fields set.
    return valid ? definition : CapabilityDefinition();
}

QJsonObject capabilityDefinitionToJson(const CapabilityDefinition &definition)
{
    // The keys match those the parser requires, so a written definition can be read back.
    // QJsonObject keeps its keys sorted, so the order of these inserts has no effect on the
    // output.
    QJsonObject object;
    object.insert(QLatin1String("name"), definition.name);
    object.insert(QLatin1String("token"), definition.token);
    object.insert(QLatin1String("category"), definition.category);
    object.insert(QLatin1String("description"), definition.description);
    object.insert(QLatin1String("types"), QJsonArray::fromStringList(definition.types));
    return object;
}

QJsonArray capabilityDefinitionsToJson(const CapabilityDefinitions &definitions)
{
    // Sorts a copy, leaving the caller's list in its own order.
    CapabilityDefinitions sorted = definitions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CapabilityDefinition &a, const CapabilityDefinition &b) {
                         // Compares by UTF-16 code unit, so "B" comes before "a".
                         return a.token < b.token;
                     });
    QJsonArray array;
    for (const CapabilityDefinition &definition : std::as_const(sorted))
        array.append(capabilityDefinitionToJson(definition));
    return array;
}

QByteArray capabilitiesManifestToJson(const CapabilityDefinitions &definitions)
{
    QJsonObject document;
    // An empty list still writes the member with an empty array, which the parser accepts, whereas
    // a document without the member is an error.
    document.insert(capabilitiesManifestMember, capabilityDefinitionsToJson(definitions));
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace varentek::lvx::lvxqueryapi
