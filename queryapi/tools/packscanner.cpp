/*
 * Turns the JSON files of a registry folder into packs and tools-root folders. The scan reads the
 * files in name order and sends each object by its type either to readContentPack, which fills the
 * pack database, or to readExternalTools, which appends to the caller's list of roots. A file that
 * cannot be used is reported and skipped, and the scan goes on with the next. Name order matters,
 * because the first accepted pack with a given feature id keeps it. The logger, the error list and
 * the root list are held by reference and must outlive the scanner.
 */
#include "queryapi/tools/packscanner.h"

#include "queryapi/jsonhelpers.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/wholefileread.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString packScannerDetail = QStringLiteral("PackScanner");

// A failed parse gives a null document; "{}" and "[]" parse but count as empty too, since there is
// nothing in them to read.
bool isEmptyDocument(const QJsonDocument &document)
{
    return document.isNull() || (document.isObject() && document.object().isEmpty())
           || (document.isArray() && document.array().isEmpty());
}

// A relative registry path is taken relative to the registry folder.
QString absoluteIn(const QDir &folder, const QString &path)
{
    // An absolute path is only cleaned. With the folder "/reg", "../packs/a" becomes "/packs/a"
    // and "/opt/x" stays "/opt/x".
    return QDir::cleanPath(QDir(folder.absolutePath()).absoluteFilePath(path));
}

// The first folder, from `start` upwards, that holds `name`; empty when none.
QString nearestFolderHolding(const QString &start, const QString &name)
{
    // The start may be a file: for "/t/bin/run" the first test is inside "/t/bin/run", which finds
    // nothing, and the walk goes on to "/t/bin", "/t" and "/".
    QString folder = QDir::cleanPath(start);
    for (;;) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            return QFileInfo(folder).absoluteFilePath();
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent; without this test the loop would not end when no folder
        // holds the name.
        if (parent == folder)
            return QString();
        folder = parent;
    }
}

} // namespace

// For example 7.0 gives 7, while 7.5, 2147483648.0 and a NaN give 0. A caller cannot tell these
// from a real 0.
int wholeNumberOrZero(double value)
{
    // Range first: converting an out-of-range double to int is undefined.
    if (!std::isfinite(value) || value < static_cast<double>(std::numeric_limits<int>::min())
        || value > static_cast<double>(std::numeric_limits<int>::max()) || std::trunc(value) != value)
        return 0;
    return static_cast<int>(value);
}

// The pack database is used without a null test, so it must not be null.
PackScanner::PackScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<LumivexPackDb> packDb,
                         QStringList &toolsRootDirs)
    : m_logger(logger)
    , m_errors(errors)
    , m_packDb(std::move(packDb))
    , m_toolsRootDirs(toolsRootDirs)
{
}

void PackScanner::report(const QString &message, LoggingLevels errorLevel, LoggingLevels logLevel)
{
    m_errors.addLoggedError(m_logger, message, packScannerDetail, errorLevel, logLevel);
}

void PackScanner::log(LoggingLevels level, const QString &text)
{
    m_logger.writeMessage(level, 0, QStringLiteral("PackScanner: ") + text);
}

// Nothing found along the way changes the result: problems reach the caller through the error
// list, not the return value.
bool PackScanner::scan(const QDir &folder, const std::shared_ptr<ISettings> &settings)
{
    const QString folderPath = folder.absolutePath();
    log(LoggingLevels::DEBUG, QStringLiteral("scanning directory '") + folderPath + QLatin1Char('\''));
    if (!folder.exists()) {
        // A missing registry folder is reported at DEBUG level only and leaves the database and
        // the root list as they were.
        report(QStringLiteral("directory '%1' does not exist").arg(folderPath), LoggingLevels::DEBUG,
               LoggingLevels::DEBUG);
        return true;
    }
    // Without settings the text is empty, so no early-access pack that has a feature id counts as
    // enabled.
    const QString enabledEarlyAccess =
        settings ? settings->value(settingid::EnabledEarlyAccessPack).toString().trimmed() : QString();

    // The explicit sort makes the outcome repeatable, as it decides which of two packs with the
    // same feature id is kept: "A.json" is read before "b.json".
    const QStringList files =
        folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &fileName : files) {
        const WholeFileRead read = readWholeFile(folder.filePath(fileName), readcaps::propsJson);
        if (!read.ok()) {
            report(read.failure == WholeFileRead::Failure::Open
                       ? QStringLiteral("cannot open registry file '%1' for reading").arg(fileName)
                       : read.describe(fileName));
            continue;
        }
        log(LoggingLevels::DEBUG, QStringLiteral("loading json file '") + fileName + QLatin1Char('\''));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
        // Tested before the object test, so that a syntax error is reported with the parser's own
        // message and not as a missing object.
        if (isEmptyDocument(document)) {
            report(QStringLiteral("error parsing file '%1' - %2").arg(fileName, error.errorString()));
            continue;
        }
        if (!document.isObject()) {
            report(QStringLiteral("error parsing file '%1' - file does not contain a JSON object").arg(fileName));
            continue;
        }
        const QJsonObject object = document.object();
        // The comparison is exact. A missing type, or one that is no string, reads as empty text
        // and sends the file to the external tools.
        if (object.value(QLatin1String("type")).toString() == QLatin1String("content-pack"))
            readContentPack(folder, fileName, object, enabledEarlyAccess);
        else
            readExternalTools(folder, fileName, object);
    }
    return true;
}

// Fails, leaving `out` untouched, when the property is missing or no JSON number.
bool PackScanner::readInteger(const QString &fileName, const QJsonObject &object, const char *key, int &out)
{
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd()) {
        report(QStringLiteral("error parsing file '%1' - missing required property '%2'").arg(fileName,
                                                                                              QLatin1String(key)));
        return false;
    }
    if (!it->isDouble()) {
        report(QStringLiteral("error parsing file '%1' - required property '%2' is not an integer")
                   .arg(fileName, QLatin1String(key)));
        return false;
    }
    // A fraction or an out-of-range number still counts as success: 7.5 is stored as 0 and the
    // pack is not dropped for it.
    out = wholeNumberOrZero(it->toDouble());
    return true;
}

bool PackScanner::readObject(const QString &fileName, const QJsonObject &object, const char *key, QJsonObject &out)
{
    // An absent property is a success and leaves `out` as the caller set it; only a value of
    // another type fails.
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd())
        return true;
    if (!it->isObject()) {
        report(QStringLiteral("error parsing file '%1' - required property '%2' is not a JSON object value")
                   .arg(fileName, QLatin1String(key)));
        return false;
    }
    out = it->toObject();
    return true;
}

void PackScanner::readContentPack(const QDir &folder, const QString &fileName, const QJsonObject &object,
                                  const QString &enabledEarlyAccess)
{
    // Failures are collected here instead of returning at once, so one scan reports each bad
    // property of the file.
    bool ok = true;
    const auto readString = [&](const char *key, QString &out) {
        if (!readRequiredJsonProperty(fileName, object, QLatin1String(key), out, true, m_errors, &m_logger,
                                      packScannerDetail))
            ok = false;
    };
    QString featureId, guid, path, title;
    readString("featureId", featureId);
    readString("guid", guid);
    readString("path", path);
    // An empty path must stay empty: joined to the folder it would become the registry folder
    // itself.
    if (!path.isEmpty() && QDir::isRelativePath(path))
        path = absoluteIn(folder, path);
    readString("title", title);

    // Read straight from the JSON, ahead of the checked read further down, because the
    // early-access decision must come before the other properties are required.
    const QJsonValue attributesValue = object.value(QLatin1String("attributes"));
    const bool isEarlyAccessPack = attributesValue.isObject()
                                   && attributesValue.toObject().value(QLatin1String("pack-type")).toString()
                                          == QLatin1String("early-access-pack");
    // Case is ignored, so a setting of "abc" enables the feature id "ABC".
    if (isEarlyAccessPack && featureId.compare(enabledEarlyAccess, Qt::CaseInsensitive) != 0) {
        // `ok` is not consulted here, so the pack is recorded even if a property read so far was
        // missing. Returning now also means that the properties below are neither read nor
        // reported for an ignored pack.
        m_packDb->addIgnoredEarlyAccessPack(guid, path, title, featureId);
        log(LoggingLevels::DEBUG, fileName + QStringLiteral(": early access pack '") + featureId
                                      + QStringLiteral("' does not match ENABLED_EAP setting."));
        return;
    }

    QString versionText, tags, description, exePath, toolImage, uninstallPath, help, licenses, release;
    int versionNumeric = 0;
    readString("version", versionText);
    if (!readInteger(fileName, object, "versionNumeric", versionNumeric))
        ok = false;
    readString("tags", tags);
    readString("description", description);
    readString("exePath", exePath);
    readString("toolImage", toolImage);
    readString("uninstallPath", uninstallPath);
    readString("help", help);
    readString("licenses", licenses);
    readString("release", release);
    QJsonObject attributes;
    if (!readObject(fileName, object, "attributes", attributes))
        ok = false;
    QJsonArray documentation;
    if (!readRequiredJsonArray(fileName, object, QLatin1String("documentation"), documentation, true, m_errors,
                               m_logger, packScannerDetail))
        ok = false;
    // From here on the required values were all read; the tests that follow judge their content
    // and each drops the file at its first failure.
    if (!ok)
        return;

    const std::optional<Version> version = Version::fromText(versionText);
    if (!version) {
        report(QStringLiteral("error parsing file '%1' - the version property value '%2' is not a valid version "
                              "value - %3")
                   .arg(fileName, versionText, QStringLiteral("Invalid version")));
        return;
    }
    // Comes before the duplicate test and before anything is stored, so a file whose folder is
    // gone does not claim its feature id and a later file can still supply the pack.
    if (!QDir(path).exists()) {
        report(QStringLiteral("error parsing file '%1': the path '%2' does not exist").arg(fileName, path));
        return;
    }
    // The first pack keeps the feature id: if "a.json" and "b.json" both name "x", the one from
    // "b.json" is dropped. Only accepted packs are searched, so an ignored early-access pack does
    // not block one. The error list gets this at INFO, the log at ERROR.
    if (const auto held = m_packDb->findPackByFeatureId(featureId)) {
        report(QStringLiteral("found pack guid='%1' featureid '%2' in two locations, pack ignored, previous "
                              "location '%3'")
                   .arg(guid, featureId, held->path().absolutePath()),
               LoggingLevels::INFO, LoggingLevels::ERROR);
        return;
    }

    QList<DocumentationEntry> entries;
    // Relative to the registry folder, not the pack's.
    const QDir base(folder.absolutePath());
    // An invalid entry is left out without a report and does not cost the pack its place. An
    // element that is no object is read as an empty one.
    for (const QJsonValue &element : std::as_const(documentation)) {
        DocumentationEntry entry(element.toObject(), base);
        if (entry.isValid())
            entries.append(entry);
    }
    LumivexPack pack(guid, featureId, title, QDir(path), *version, versionNumeric, exePath, toolImage, uninstallPath,
                     description, tags, help, licenses, release, isEarlyAccessPack, entries);
    // Must precede addPack, which copies the pack: attributes set afterwards would not reach the
    // database.
    if (object.contains(QLatin1String("attributes")))
        pack.setAttributes(attributes);
    m_packDb->addPack(pack);
    // The lookup result is used without a null test, which holds only because addPack has just
    // stored a pack with this guid.
    log(LoggingLevels::INFO, fileName + QStringLiteral(": added pack '") + title + QStringLiteral("' at location ")
                                 + m_packDb->findPackByGuid(guid)->path().absolutePath());
}

// Finds at most one tools root for the file: the one it declares, or else the nearest folder above
// its paths that holds a props file.
void PackScanner::readExternalTools(const QDir &folder, const QString &fileName, const QJsonObject &object)
{
    log(LoggingLevels::DEBUG, fileName
                                  + QStringLiteral(" is not a content pack. It is either missing the 'type' property "
                                                   "or it is not equal to content_pack. Adding to the external "
                                                   "tools list."));
    QStringList candidates;
    for (const char *key : {"path", "exePath"}) {
        const QString text = object.value(QLatin1String(key)).toString();
        // An empty text must not become a candidate, as it would resolve to the registry folder
        // and start a search there.
        if (!text.isEmpty())
            candidates.append(absoluteIn(folder, text));
    }

    QString toolsRoot;
    const QJsonValue declared = object.value(QLatin1String("attributes")).toObject().value(QLatin1String("tools-root"));
    // A declared string settles the matter even when empty: "" gives no root and no search. A
    // value of another type, or none, falls through to the search.
    if (declared.isString()) {
        if (!declared.toString().isEmpty())
            toolsRoot = absoluteIn(folder, declared.toString());
    } else {
        // The file name is the outer loop, so "lvxprops.json" above either path beats a nearer
        // "props.json". With "/t/a/props.json" above the path and "/t/b/lvxprops.json" above the
        // exePath, the root is "/t/b".
        for (const QString &name : {QStringLiteral("lvxprops.json"), QStringLiteral("props.json")}) {
            for (const QString &candidate : std::as_const(candidates)) {
                toolsRoot = nearestFolderHolding(candidate, name);
                if (!toolsRoot.isEmpty())
                    break;
            }
            // Leaves the outer loop as well; otherwise the search for the second name would
            // overwrite the root already found.
            if (!toolsRoot.isEmpty())
                break;
        }
    }
    if (toolsRoot.isEmpty())
        return;
    // Roots gather in the order the files are read, and two files that lead to the same folder add
    // it twice.
    m_toolsRootDirs.append(toolsRoot);
    log(LoggingLevels::DEBUG, QStringLiteral("tool directory: ") + toolsRoot);
}

} // namespace varentek::lvx::lvxqueryapi
