/*
 * Reads a JSON SDK manifest into SDK groups, going down one level per method: parse() calls
 * readDocument(), which calls readSdk(), readVersion() and readAssets(). Each level drops what it
 * cannot use, adds a finding to the base's list and goes on, so one pass reports as much as it
 * can. The JSON path is handed down for the texts of those findings. Repeated SDK ids and repeated
 * asset names, compared ignoring case, are discarded altogether.
 */
#include "queryapi/manifests/sdkmanifestparser.h"

#include "queryapi/manifests/jsonmanifestfindings.h"
#include "queryapi/version.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The texts that occur more than once ignoring case, each as written at its
// second occurrence, in the order of those occurrences.
QStringList repeatedIgnoringCase(const QStringList &texts)
{
    QHash<QString, int> seen;
    QStringList repeated;
    for (const QString &text : texts) {
        // A new key starts at 0, so "Abc", "ABC", "abc" count 1, 2, 3 and only "ABC" is added.
        // Testing for exactly 2 lists each text once, however often it occurs.
        if (++seen[text.toCaseFolded()] == 2)
            repeated.append(text);
    }
    return repeated;
}

// Lookups in the result must fold their text too, as both callers do.
QSet<QString> caseFoldedSet(const QStringList &texts)
{
    QSet<QString> folded;
    for (const QString &text : texts)
        folded.insert(text.toCaseFolded());
    return folded;
}

// "system" 0, "pack" 1, "user" 3 (any case); anything else, nothing included, 5.
int sdkSourceKindFromText(const QString &text)
{
    if (text.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        return ManifestSource::System;
    if (text.compare(QLatin1String("pack"), Qt::CaseInsensitive) == 0)
        return ManifestSource::Pack;
    if (text.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
        return ManifestSource::User;
    return ManifestSource::Other;
}

} // namespace

SdkManifestParser::SdkManifestParser(Logger &logger, const QByteArray &data, const QUrl &url,
                                     qint32 precedence, const ManifestSource &source,
                                     OperatingMode mode)
    : ManifestParserBase(logger, data, url)
    , m_precedence(precedence)
    , m_source(source)
    , m_mode(mode)
{
}

SdkManifestParser::~SdkManifestParser() = default;

bool SdkManifestParser::parse()
{
    // Set first, because the texts of the findings below name the file by it.
    m_file = urlText();
    reportStartStep(3, QStringLiteral("Starting to parse SDK manifest with URL '%1'").arg(m_file));
    clearErrors();
    m_sdkGroups.clear();

    // This overload without arguments hides the base's XML reader of the same name. Its groups are
    // provisional until the ids have been compared across the whole document.
    const SdkGroupList provisional = readDocument();
    QStringList ids;
    for (const SdkGroupPtr &group : provisional)
        ids.append(group->id());
    const QStringList duplicated = repeatedIgnoringCase(ids);
    for (const QString &id : duplicated) {
        addFinding(LoggingLevels::WARNING,
                   QStringLiteral("Duplicate SDK definitions with ID '%1' detected in file '%2'. "
                                  "Discarding all of them.")
                       .arg(id, m_file));
    }
    // The first occurrence goes as well: the ids "a", "A", "b" leave only "b".
    const QSet<QString> dropped = caseFoldedSet(duplicated);
    for (const SdkGroupPtr &group : provisional) {
        if (!dropped.contains(group->id().toCaseFolded()))
            m_sdkGroups.append(group);
    }

    // Only an ERROR makes the document unusable; discarded duplicates are warnings. The groups
    // that were read stay in m_sdkGroups even when this is false, so callers must look at the
    // result.
    const bool usable = !hasErrorFindings();
    reportFinishStep(3, QStringLiteral("Finished parsing SDK manifest with URL '%1'").arg(m_file),
                     usable);
    return usable;
}

SdkGroupList SdkManifestParser::readDocument()
{
    const std::optional<QJsonObject> document = readJsonManifestObject(data(), m_file, errors());
    if (!document)
        return {};
    const QString sdksPath = QStringLiteral("/sdks");
    const QJsonValue sdks = document->value(QLatin1String("sdks"));
    if (!sdks.isArray()) {
        addFinding(LoggingLevels::ERROR, expectedArrayText(m_file, sdksPath, QStringLiteral("sdks")));
        return {};
    }
    SdkGroupList groups;
    const QJsonArray array = sdks.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString path = jsonElementPath(sdksPath, i);
        const QJsonValue element = array.at(i);
        if (!element.isObject()) {
            addFinding(LoggingLevels::ERROR, expectedObjectText(m_file, path));
            continue;
        }
        // A null group has already added its finding in readSdk(), so it is skipped without
        // another one.
        if (SdkGroupPtr group = readSdk(element.toObject(), path))
            groups.append(std::move(group));
    }
    return groups;
}

SdkGroupPtr SdkManifestParser::readSdk(const QJsonObject &object, const QString &path)
{
    // A group is still made when one of these is missing; the ERROR fails parse().
    const QString id = requiredText(object, path, QStringLiteral("id"), LoggingLevels::ERROR)
                           .value_or(QString());
    const QString name = requiredText(object, path, QStringLiteral("name"), LoggingLevels::ERROR)
                             .value_or(QString());
    const QString description
        = requiredText(object, path, QStringLiteral("description"), LoggingLevels::ERROR)
              .value_or(QString());

    const QString versionsKey = QStringLiteral("versions");
    const QJsonValue versions = object.value(versionsKey);
    if (!versions.isArray()) {
        addFinding(LoggingLevels::ERROR, expectedArrayText(m_file, path, versionsKey));
        return {};
    }
    QList<SdkItemPtr> items;
    const QJsonArray array = versions.toArray();
    for (qsizetype j = 0; j < array.size(); ++j) {
        const QString versionPath = jsonElementPath(path, j);
        const QJsonValue element = array.at(j);
        if (!element.isObject()) {
            addFinding(LoggingLevels::ERROR, expectedObjectText(m_file, versionPath));
            continue;
        }
        if (SdkItemPtr item = readVersion(element.toObject(), versionPath, id))
            items.append(std::move(item));
    }
    // An empty array and one whose versions were all rejected end here alike. This finding is only
    // a WARNING, but a rejected version may have added an ERROR of its own.
    if (items.isEmpty()) {
        // The three-argument arg() fills all places in one pass, so an encoded character such as
        // %20 in the URL is not taken for a place marker.
        addFinding(LoggingLevels::WARNING,
                   QStringLiteral("In file '%1' at '%2' expected non-empty valid array '%3'. "
                                  "Discarding the '%2' entry.")
                       .arg(m_file, path, versionsKey));
        return {};
    }
    return std::make_shared<const SdkGroup>(id, name, description, items);
}

SdkItemPtr SdkManifestParser::readVersion(const QJsonObject &object, const QString &path,
                                          const QString &sdkId)
{
    // Problems clear this flag instead of returning at once, so that the description and the
    // assets are still checked and their findings reported in the same parse.
    bool valid = true;
    Version version;
    const QString versionKey = QStringLiteral("version");
    if (const std::optional<QString> text
        = requiredText(object, path, versionKey, LoggingLevels::ERROR)) {
        const qsizetype findingsBefore = errors().size();
        version = Version::parseVersionOrReport(
            *text, errors(),
            QStringLiteral("In file '%3' at '%4' parsing '%5' with value '%1' failed with error: "
                           "'%2'. Expected format: up to four decimal numbers separated with a dot, "
                           "like '1.2.3.4' or '1.2.3' or '1.2' or just '1'. Discarding the '%5' "
                           "entry."),
            {m_file, path, versionKey}, LoggingLevels::WARNING);
        // A negative major marks a text that did not parse. It is reported as a WARNING, so a
        // malformed version costs its entry, while a missing one is an ERROR that fails the
        // document.
        if (version.major < 0) {
            valid = false;
            // If the parser rejected the text without adding a finding, this ERROR keeps the entry
            // from vanishing silently.
            if (errors().size() == findingsBefore)
                addErrorAt(QStringLiteral("UNEXPECTED ERROR"), 0, LoggingLevels::ERROR);
        }
    } else {
        valid = false;
    }

    const std::optional<QString> description
        = requiredText(object, path, QStringLiteral("description"), LoggingLevels::ERROR);
    if (!description)
        valid = false;

    std::optional<QString> sourceId;
    std::optional<QString> sourceType;
    if (readsOwnSource()) {
        // INFO, because a version without its own source is still kept: its origin then gets an
        // empty location and the kind Other.
        sourceId = requiredText(object, path, QStringLiteral("sourceId"), LoggingLevels::INFO);
        sourceType = requiredText(object, path, QStringLiteral("sourceType"), LoggingLevels::INFO);
    }

    const QString assetsKey = QStringLiteral("assets");
    const QJsonValue assets = object.value(assetsKey);
    if (!assets.isArray()) {
        addFinding(LoggingLevels::ERROR, expectedArrayText(m_file, path, assetsKey));
        return {};
    }
    // Read before `valid` is tested so that bad assets are reported even for a version that is
    // dropped. An empty list is accepted and gives an item without keys.
    QList<ItemKeyPtr> keys = readAssets(assets.toArray(), path);
    if (!valid)
        return {};

    SdkOrigin origin{m_source.location, m_source.kind};
    if (readsOwnSource())
        origin = SdkOrigin{sourceId.value_or(QString()),
                           sdkSourceKindFromText(sourceType.value_or(QString()))};
    // Dereferencing the description is sound here: a missing one cleared `valid` and returned
    // above.
    return std::make_shared<const SdkItem>(sdkId, version, *description, std::move(keys),
                                           m_precedence, origin);
}

QList<ItemKeyPtr> SdkManifestParser::readAssets(const QJsonArray &assets, const QString &versionPath)
{
    QList<ItemKeyPtr> keys;
    for (qsizetype k = 0; k < assets.size(); ++k) {
        const QString path = jsonElementPath(versionPath, k);
        const QJsonValue element = assets.at(k);
        if (!element.isObject()) {
            addFinding(LoggingLevels::ERROR, expectedObjectText(m_file, path));
            continue;
        }
        const QJsonObject asset = element.toObject();
        const std::optional<QString> repoName
            = requiredText(asset, path, QStringLiteral("reponame"), LoggingLevels::ERROR);
        const std::optional<QString> commit
            = requiredText(asset, path, QStringLiteral("commit"), LoggingLevels::ERROR);
        // Both fields are looked up before this test, so an asset that lacks both gets two
        // findings.
        if (repoName && commit)
            keys.append(std::make_shared<const ItemKey>(*repoName, *commit));
    }

    QStringList repoNames;
    for (const ItemKeyPtr &key : std::as_const(keys))
        repoNames.append(key->id());
    const QStringList duplicated = repeatedIgnoringCase(repoNames);
    if (duplicated.isEmpty())
        return keys;
    for (const QString &repoName : duplicated) {
        addFinding(LoggingLevels::WARNING,
                   QStringLiteral("Duplicate asset definitions with reponame '%1' detected in file "
                                  "'%2' at '%3'. Discarding all of them.")
                       .arg(repoName, m_file, versionPath));
    }
    // Every asset of a repeated name goes, since nothing tells which commit is meant: "Lib",
    // "lib", "core" leave only "core".
    const QSet<QString> dropped = caseFoldedSet(duplicated);
    keys.removeIf([&](const ItemKeyPtr &key) { return dropped.contains(key->id().toCaseFolded()); });
    return keys;
}

// True only for a system source read in local content mode. Each version then names its own
// origin; otherwise all of them take the one given to the constructor.
bool SdkManifestParser::readsOwnSource() const
{
    return m_source.kind == ManifestSource::System && m_mode == localContentMode;
}

// Goes through addError(), so a finding with the same level and text is listed once.
void SdkManifestParser::addFinding(LoggingLevels level, const QString &text)
{
    addError(QueryAPIError(level, text));
}

// The caller's `level` sets the cost of a missing text: ERROR makes parse() return false, INFO is
// only noted. Whether the entry is dropped is up to the caller.
std::optional<QString> SdkManifestParser::requiredText(const QJsonObject &object,
                                                       const QString &path, const QString &key,
                                                       LoggingLevels level)
{
    std::optional<QString> text = nonBlankJsonString(object.value(key));
    if (!text)
        addFinding(level, expectedStringPropertyText(m_file, path, key));
    return text;
}

} // namespace varentek::lvx::lvxqueryapi
