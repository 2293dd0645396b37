/*
 * Turns a tool's props file, JSON with line comments, into a Tool. readPropsFile yields the
 * top-level object, readCore creates the Tool from its "core" section, and readOpt then fills that
 * Tool with make variables, props, programs and documentation. A separate path, readPropFilesList,
 * reads a file that only names other props files. Methods that fail report the reason themselves
 * and return false, null or something empty, so a caller has only to stop and need not report
 * again. The small readers at the end are shared with the program entries.
 */
#include "queryapi/tools/toolpropsreader.h"

#include "queryapi/jsonhelpers.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/wholefileread.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Null, arrays, objects and the undefined value of an absent key all count as not scalar.
bool isScalar(const QJsonValue &value)
{
    return value.isString() || value.isDouble() || value.isBool();
}

// The JSON text of a file with its line comments removed. False when it
// cannot be read: `problem` stays empty for a file that cannot be opened and
// says why for one that is no regular file or is too large.
bool readCommentedJson(const QString &path, QJsonDocument &document, QJsonParseError &error, QString &problem)
{
    const WholeFileRead read = readWholeFile(path, readcaps::propsJson);
    if (!read.ok()) {
        if (read.failure != WholeFileRead::Failure::Open)
            problem = read.describe(path);
        return false;
    }
    // The true returned after this means the file was read, not that its JSON is good. On a syntax
    // error the document is null and the reason is in `error`, so callers have to test one of them
    // before using the document.
    document = QJsonDocument::fromJson(stripLineComments(read.bytes), &error);
    return true;
}

} // namespace

ToolPropsReader::ToolPropsReader(Logger &logger, QueryAPIErrorList &errors, const QString &executableSuffix)
    : m_logger(logger)
    , m_errors(errors)
    , m_executableSuffix(executableSuffix)
{
}

// The quote opened before the path is left open on purpose: callers continue with text that starts
// with the closing quote, such as "' contains the 'props' entry".
QString ToolPropsReader::propsPrefix(const QString &path)
{
    return QStringLiteral("ToolsScanner: props file '") + path;
}

// A fixed order makes the reports repeatable and settles which bad key is met first where a reader
// stops at the first error.
QStringList ToolPropsReader::sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

void ToolPropsReader::report(const QString &message, LoggingLevels level)
{
    m_errors.addLoggedError(m_logger, message, level, level);
}

// Failure is returned as an empty object after it has been reported. A file that holds just {}
// gives an empty object too, so emptiness alone does not tell a caller that reading failed.
QJsonObject ToolPropsReader::readPropsFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto fail = [&](const QString &reason) {
        report(QStringLiteral("ToolsScanner error when processing '") + absolute + QStringLiteral("': ") + reason);
        return QJsonObject();
    };

    QJsonDocument document;
    QJsonParseError error{};
    QString problem;
    if (!readCommentedJson(path, document, error, problem))
        return fail(problem.isEmpty() ? QStringLiteral("cannot open the props file") : problem);
    // The parse error is tested before the document's shape, because a failed parse also leaves an
    // empty document and the general message below would hide the parser's reason.
    if (error.error != QJsonParseError::NoError)
        return fail(error.errorString());
    if (document.isEmpty() || !document.isObject())
        return fail(QStringLiteral("the JSON file was empty or did not contain a top-level object"));
    return document.object();
}

// Gives null when the id, the name or a valid version is missing, so a Tool never exists without
// them. The folder of the props file becomes the tool's directory, against which the program files
// and documentation are later resolved.
std::shared_ptr<Tool> ToolPropsReader::readCore(const QJsonObject &document, const QString &path,
                                                const ToolOrigin &origin)
{
    QString problem;
    const QJsonValue coreValue = document.value(QLatin1String("core"));
    const QJsonObject core = coreValue.toObject();
    const auto missingText = [](const char *key) {
        return QStringLiteral("does not contain core.") + QLatin1String(key) + QStringLiteral(" or it is not a string");
    };
    // Stays empty when the version is absent or not a string, which lets the single test below
    // cover those cases together with text that gives no valid version. That test is also why the
    // value can be dereferenced when the Tool is made.
    std::optional<Version> version;
    if (!coreValue.isObject()) {
        problem = QStringLiteral("does not contain a 'core' section or it is not a JSON object");
    } else {
        // Each failing check replaces the one before: only the last is told.
        if (!core.value(QLatin1String("id")).isString())
            problem = missingText("id");
        if (!core.value(QLatin1String("name")).isString())
            problem = missingText("name");
        const QJsonValue versionValue = core.value(QLatin1String("version"));
        if (versionValue.isString())
            version = Version::fromText(versionValue.toString());
        if (!version || !version->isValid())
            problem = QStringLiteral("is missing or contains an invalid version string");
    }
    if (!problem.isEmpty()) {
        report(propsPrefix(path) + QStringLiteral("' error -- ") + problem);
        return nullptr;
    }
    return std::make_shared<Tool>(origin, core.value(QLatin1String("id")).toString(),
                                  core.value(QLatin1String("name")).toString(), *version,
                                  QDir(QFileInfo(path).absolutePath()));
}

// The sections are read in this order and the first failure ends the chain: a bad "props" section
// leaves programs and documentation unread. What earlier sections stored stays in the tool, so
// after false the caller holds a partly filled Tool.
bool ToolPropsReader::readOpt(const QString &path, Tool &tool, const QJsonObject &opt)
{
    return readToolMakeVars(path, tool, opt) && readProps(path, tool, opt) && readPrograms(path, tool, opt)
           && readDocumentation(path, tool, opt);
}

bool ToolPropsReader::readToolMakeVars(const QString &path, Tool &tool, const QJsonObject &opt)
{
    const auto toolIt = opt.constFind(QLatin1String("tool"));
    if (toolIt == opt.constEnd())
        return true;
    if (!toolIt->isObject()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains the 'tool' entry, but it is not an object")
                   .arg(path));
        return false;
    }
    const QJsonObject toolObject = toolIt->toObject();
    if (!toolObject.contains(QLatin1String("make-vars")))
        return true;
    // Deliberately no type check: anything but an object means no variables.
    const QJsonObject makeVars = toolObject.value(QLatin1String("make-vars")).toObject();
    // A bad variable is reported and passed over, and the others are still stored, but the result
    // stays false and so readOpt stops after this section. readProps differs in giving up at its
    // first bad key.
    bool ok = true;
    for (const QString &name : sortedKeys(makeVars)) {
        QMap<QString, QJsonValue> values;
        if (!readPlatformValue(path, makeVars, QStringLiteral("opt.tool.make-vars"), name, values)) {
            ok = false;
            continue;
        }
        // One value under the empty platform name is how readPlatformValue hands back a plain
        // value, which is set without a platform. Otherwise each platform gets its own call: {"a":
        // "1", "b": "2"} leads to two. An empty object leads to none, so the variable is not set.
        if (values.size() == 1 && values.contains(QString())) {
            tool.setMakeVar(name, values.first().toString());
            continue;
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            tool.setMakeVar(name, it.value().toString(), it.key());
    }
    return ok;
}

// Values are stored as JSON values, so numbers and booleans keep their type. Keys are taken in
// sorted order, and those before a bad one have already been set when this returns false.
bool ToolPropsReader::readProps(const QString &path, Tool &tool, const QJsonObject &opt)
{
    const auto propsIt = opt.constFind(QLatin1String("props"));
    if (propsIt == opt.constEnd())
        return true;
    if (!propsIt->isObject()) {
        report(propsPrefix(path) + QStringLiteral("' contains the 'props' entry, but it is not an object"));
        return false;
    }
    const QJsonObject props = propsIt->toObject();
    for (const QString &key : sortedKeys(props)) {
        QMap<QString, QJsonValue> values;
        if (!readPlatformValue(path, props, QStringLiteral("opt.props"), key, values))
            return false;
        if (values.size() == 1 && values.contains(QString())) {
            tool.setProp(key, values.first());
            continue;
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            tool.setProp(key, it.value(), it.key());
    }
    return true;
}

bool ToolPropsReader::readDocumentation(const QString &path, Tool &tool, const QJsonObject &opt)
{
    QJsonArray array;
    if (!readRequiredJsonArray(path, opt, QLatin1String("documentation"), array, true, m_errors, m_logger,
                               QStringLiteral("ToolsScanner")))
        return false;
    QList<DocumentationEntry> entries;
    for (const QJsonValue &element : std::as_const(array)) {
        // An element that is not an object is turned into an empty object, and isValid then
        // decides about it as about the others. Entries that are not valid are left out without a
        // report and do not fail the section.
        DocumentationEntry entry(element.toObject(), tool.directory());
        if (entry.isValid())
            entries.append(entry);
    }
    tool.setDocumentation(entries);
    return true;
}

// Returns absolute paths in the order of the file. A file that cannot be read, parsed or has no
// "prop_files" array gives an empty list and one report, while a wrong element inside the array
// costs only that element.
QStringList ToolPropsReader::readPropFilesList(const QString &path)
{
    QJsonDocument document;
    QJsonParseError error{};
    QString problem;
    if (!readCommentedJson(path, document, error, problem)) {
        if (problem.isEmpty())
            report(QStringLiteral("ToolsScanner: cannot open lvxprops file '") + path
                   + QStringLiteral("' for reading. The exeternal directory is being skipped."));
        else
            report(QStringLiteral("ToolsScanner: ") + problem
                   + QStringLiteral(" The exeternal directory is being skipped."));
        return {};
    }
    // A null document would also fail the object test below, so it is caught first, while the
    // parser's message can still be given. What remains there is valid JSON with an array at the
    // top.
    if (document.isNull()) {
        report(QStringLiteral("ToolsScanner: cannot parse props file '") + path + QStringLiteral("' - ")
               + error.errorString() + QStringLiteral(", tool/configurator not added to database"));
        return {};
    }
    if (!document.isObject()) {
        report(propsPrefix(path)
               + QStringLiteral("' contains a JSON array and not a JSON object, tool/configurator not added to "
                                "database"));
        return {};
    }
    const QJsonValue files = document.object().value(QLatin1String("prop_files"));
    if (!files.isArray()) {
        report(QStringLiteral("ToolsScanner: the props file '") + path
               + QStringLiteral("' either does not contain a prop_files property or that property is not an "
                                "array. No tools from this file will be added to the database."));
        return {};
    }
    // Relative entries count from the folder of the list file, not from the working directory:
    // "a/x.json" listed in /t/list.json becomes /t/a/x.json. Absolute entries stay as they are.
    // Whether the files exist is not tested here.
    const QDir folder = QFileInfo(path).absoluteDir();
    QStringList result;
    for (const QJsonValue &element : files.toArray()) {
        if (element.isString()) {
            result.append(QFileInfo(folder, element.toString()).absoluteFilePath());
            continue;
        }
        // Only numbers and booleans are shown in the message. For null, an array or an object the
        // quotes stay empty.
        const QString shown = element.isDouble() || element.isBool() ? element.toVariant().toString() : QString();
        report(QStringLiteral("ToolsScanner: the props file '") + path + QStringLiteral("' contains a non-string value '")
               + shown + QStringLiteral("' in the prop_files property"));
    }
    return result;
}

// Absent and wrongly typed entries get different messages, and `out` is written only on success,
// so a default set by the caller survives a failure. An empty string is accepted as a value.
bool ToolPropsReader::readRequiredString(const QString &path, const QJsonObject &object, const QString &section,
                                         const QString &key, QString &out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        report(propsPrefix(path) + QStringLiteral("' does not contain entry '") + section + QLatin1Char('.') + key
               + QLatin1Char('\''));
        return false;
    }
    if (!it->isString()) {
        report(propsPrefix(path) + QStringLiteral("' contains entry '") + section + QLatin1Char('.') + key
               + QStringLiteral("' but it is not a string"));
        return false;
    }
    out = it->toString();
    return true;
}

// Appends to `out` without clearing it. On failure the elements before the bad one remain: ["x",
// 5] leaves "x" in the list and reports index 1, so callers should use the list only after true.
bool ToolPropsReader::readStringArray(const QString &path, const QJsonObject &object, const QString &section,
                                      const QString &key, QStringList &out)
{
    const QString entry = propsPrefix(path) + QStringLiteral("' entry '") + section + QLatin1Char('.') + key;
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        report(entry + QStringLiteral("' does not exist"));
        return false;
    }
    if (!it->isArray()) {
        report(entry + QStringLiteral("' exists but is not an array"));
        return false;
    }
    const QJsonArray array = it->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString()) {
            report(entry + QStringLiteral("[%1]' is not a string").arg(i));
            return false;
        }
        out.append(array.at(i).toString());
    }
    return true;
}

// Brings two ways of writing a value into one map from platform to value. A plain 5 becomes one
// entry under the empty name, and {"a": 5, "b": 6} becomes two entries. An object may hold only
// scalars, so platforms cannot be nested further.
bool ToolPropsReader::readPlatformValue(const QString &path, const QJsonObject &object, const QString &section,
                                        const QString &key, QMap<QString, QJsonValue> &out)
{
    const QJsonValue value = object.value(key);
    if (isScalar(value)) {
        out.clear();
        out.insert(QString(), value);
        return true;
    }
    if (!value.isObject()) {
        // The missing closing quote after the key is the system's own text.
        report(propsPrefix(path) + QStringLiteral("' the property '") + section + QLatin1Char('.') + key
               + QStringLiteral(" has a value that is neither platform specific, nor a string, number, or boolean"));
        return false;
    }
    // This branch adds to `out` without clearing it, unlike the plain case above, so callers pass
    // a new map for each key. After a bad platform value the map may already hold the platforms
    // sorted before it.
    const QJsonObject platforms = value.toObject();
    for (const QString &platform : sortedKeys(platforms)) {
        const QJsonValue platformValue = platforms.value(platform);
        if (!isScalar(platformValue)) {
            report(propsPrefix(path) + QStringLiteral("' the property '") + section + QLatin1Char('.') + key
                   + QLatin1Char('.') + platform
                   + QStringLiteral("' has a value that is not a string, number, or boolean"));
            return false;
        }
        out.insert(platform, platformValue);
    }
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
