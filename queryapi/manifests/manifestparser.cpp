/*
 * Turns one manifest document into groups of items or into dependencies. parse() reads the XML,
 * checks the root element and the version and picks a path by the root's name. Apps, boards and
 * middleware share processItemManifest(), which gets a table of texts and a pair of reader
 * functions for the kind. The group reader builds a group, the item reader builds an item for each
 * version, and groups that end up with items are collected in m_groups. One budget spans these
 * steps: once it refuses, the loops stop and parse() drops what was collected.
 */
#include "queryapi/manifests/manifestparser.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/settings/isettings.h"

#include <QDomDocument>

#include <algorithm>
#include <exception>

namespace varentek::lvx::lvxqueryapi {

// The texts that differ between the three kinds of item manifest.
struct ManifestKindWords
{
    // The child element of the root that describes one group. The texts below are QString::arg()
    // patterns, so their placeholders must agree with the calls in processItemManifest().
    QLatin1String element;
    QLatin1String startStep;
    QLatin1String createdGroup;
    // %1 is the group's ID, possibly empty, and %2 the text of the exception.
    QLatin1String groupFailure;
    QLatin1String createdItem;
    // %1 is the group's ID, %2 the version's "num" and %3 the text of the exception.
    QLatin1String itemFailure;
    QLatin1String finishStep;
};

namespace {

const ManifestKindWords &appWords();
const ManifestKindWords &bspWords();
const ManifestKindWords &libWords();

} // namespace

// Nothing is read here; the work waits for parse(). The precedence goes into every app, board and
// middleware group and item built later, and the source into those items that do not name their
// own.
ManifestParser::ManifestParser(Logger &logger, const QUrl &url, const QByteArray &data,
                               qint32 precedence, const CapabilityDefinitions &capabilities,
                               const ManifestSource &source, OperatingMode operatingMode,
                               std::shared_ptr<ISettings> settings)
    : ManifestParserBase(logger, data, url)
    , m_precedence(precedence)
    , m_capabilities(capabilities)
    , m_manifestSource(source)
    , m_operatingMode(operatingMode)
    , m_settings(std::move(settings))
{
}

ManifestParser::~ManifestParser() = default;

// True when the document was read, accepted and processed without a failure. False does not mean
// empty: when one version of an app fails, its other versions and the other groups are still
// collected. Only a refusal by the budget empties the result.
bool ManifestParser::parse()
{
    clearErrors();
    logger().writeMessage(LoggingLevels::INFO, 0,
                          QStringLiteral("Starting to parse %1.").arg(urlText()));
    QDomDocument document;
    XmlReadFailure failure;
    const bool read = readDocument(document, failure);
    if (!read) {
        const QString message = xmlErrorText(failure);
        logError(message);
        // The log gets this as an ERROR, the error list only as a WARNING. An unknown root element
        // or version below goes into the list as an ERROR.
        addErrorAt(message, failure.line, LoggingLevels::WARNING);
    }
    // Runs after a failed read too, but the root and version are then not evaluated. There is no
    // early return, so the step started below is finished on every path.
    const QDomElement root = document.documentElement();
    const Version version = readVersionAttribute(root, QStringLiteral("version"),
                                                 QStringLiteral("1.0"));
    reportStartStep(4, QStringLiteral("Starting to parse manifest with URL '%1'").arg(urlText()));

    bool result = false;
    if (read) {
        const QString rootName = root.tagName();
        const bool known = rootName == QLatin1String("apps") || rootName == QLatin1String("boards")
                           || rootName == QLatin1String("middleware")
                           || rootName == QLatin1String("dependencies");
        // The version must equal one of the two; there is no range. "1.1" compares equal to
        // neither and the manifest is rejected.
        const bool supportedVersion = version.compare(Version(QStringLiteral("1.0"))) == 0
                                      || version.compare(Version(QStringLiteral("2.0"))) == 0;
        // The root is judged before the version, so a document that is wrong in both respects gets
        // one error, about its root element.
        if (!known) {
            addErrorAt(QStringLiteral("Invalid manifest file (%1). The root element is not one "
                                      "of: apps, boards, middleware.")
                           .arg(urlText()),
                       0, LoggingLevels::ERROR);
        } else if (!supportedVersion) {
            addErrorAt(QStringLiteral("Invalid manifest file version '%1' for %2")
                           .arg(version.toString(true), urlText()),
                       0, LoggingLevels::ERROR);
        } else if (rootName == QLatin1String("apps")) {
            result = processAppManifest(root, m_operatingMode);
        } else if (rootName == QLatin1String("boards")) {
            result = processBspManifest(root, m_operatingMode);
        } else if (rootName == QLatin1String("middleware")) {
            result = processLibManifest(root, m_operatingMode);
        } else {
            result = processDependencyManifest(root);
        }
    }
    // A refusal while reading the document was reported as its XML error.
    if (read && budget().refused()) {
        dropRefusedManifest();
        // The loops simply end on a refusal and may leave `result` true, so it is set here.
        result = false;
    }
    reportFinishStep(4, QStringLiteral("Finished parsing manifest with URL '%1'").arg(urlText()),
                     result);
    return result;
}

// This and the next two methods differ only in what they hand over. The two readers must belong
// together: the item reader casts the group, unchecked, to the type that the group reader created.
bool ManifestParser::processAppManifest(const QDomElement &root, OperatingMode mode)
{
    return processItemManifest(root, appWords(), &ManifestParser::readAppGroup,
                               &ManifestParser::parseAppItem, mode);
}

bool ManifestParser::processBspManifest(const QDomElement &root, OperatingMode mode)
{
    return processItemManifest(root, bspWords(), &ManifestParser::readBspGroup,
                               &ManifestParser::parseBspItem, mode);
}

bool ManifestParser::processLibManifest(const QDomElement &root, OperatingMode mode)
{
    return processItemManifest(root, libWords(), &ManifestParser::readLibGroup,
                               &ManifestParser::parseLibItem, mode);
}

// Walks the root's group elements and the versions of each. A failure makes the result false but
// costs only the group or version it occurred in; the walk goes on with the next sibling. A group
// joins m_groups only after its versions are done and only if it kept an item.
bool ManifestParser::processItemManifest(const QDomElement &root, const ManifestKindWords &words,
                                         GroupReader readGroup, ItemReader readItem,
                                         OperatingMode mode)
{
    reportUnknownContent(root);
    reportStartStep(5, QString(words.startStep).arg(urlText()));
    bool result = true;
    const QString versionsName = QStringLiteral("versions");
    const QString versionName = QStringLiteral("version");
    // The refusal is tested before each element, so a budget used up inside one group ends the
    // walk before the next group is built.
    for (QDomElement element = root.firstChildElement(words.element);
         !element.isNull() && !budget().refused(); element = element.nextSiblingElement(words.element)) {
        // The errors about "versions" and the token warnings quote this line, that of the group's
        // element, even when the cause lies in a version further down.
        m_currentLine = element.lineNumber();
        // Declared outside the try block, as the reader fills it by reference and the handler
        // still needs it. It is empty in the message when a read ahead of the ID throws.
        QString id;
        ManifestGroupPtr group;
        try {
            group = (this->*readGroup)(element, id);
        } catch (const std::exception &failure) {
            // The two-argument arg() replaces both placeholders in one pass, so an ID that itself
            // contains "%2" is not expanded.
            logError(QString(words.groupFailure).arg(id, QString::fromUtf8(failure.what())));
            result = false;
            continue;
        }
        reportVerboseOutput(6, QString(words.createdGroup).arg(id));

        // Gets the list of every item that was built, including those then skipped, because
        // discardEmptyGroup() must learn why a group stayed empty.
        QList<QList<qint32>> flowVersionLists;
        // Starts afresh for each group, so the same commit may occur in two groups.
        QSet<QString> commits;
        const QDomElement versions = element.firstChildElement(versionsName);
        if (versions.isNull()) {
            // The group stays empty and is discarded below, which adds the "contains no Items"
            // warning to this error. An empty "versions" element ends the same way.
            addErrorAt(QStringLiteral("The required element \"versions\" is missing for the '%1' ID.")
                           .arg(id),
                       m_currentLine, LoggingLevels::ERROR);
            result = false;
        } else {
            reportUnknownContent(versions);
            QDomElement version = versions.firstChildElement(versionName);
            if (version.isNull()) {
                addErrorAt(QStringLiteral("The required element \"versions\" is empty"),
                           m_currentLine, LoggingLevels::ERROR);
                result = false;
            }
            for (; !version.isNull() && !budget().refused(); version = version.nextSiblingElement(versionName)) {
                reportUnknownContent(version);
                QString num;
                ManifestItemPtr item;
                try {
                    num = readField(version, QStringLiteral("num"), true);
                    item = (this->*readItem)(version, group, num, mode);
                } catch (const std::exception &failure) {
                    logError(QString(words.itemFailure)
                                 .arg(id, num, QString::fromUtf8(failure.what())));
                }
                // Reached in two ways: the reader threw, which is logged above, or it returned no
                // item because the budget refused its capability tokens. In the second case the
                // loop condition ends the walk.
                if (!item) {
                    result = false;
                    continue;
                }
                reportVerboseOutput(6, QString(words.createdItem).arg(item->commit()));
                flowVersionLists.append(item->flowVersions());
                // Only a list of exactly one entry, 1, is skipped: [1] is recorded by ID and
                // commit and left out of the group, while [1, 2] is added.
                if (item->flowVersions() == QList<qint32>{1})
                    m_skippedFlowVersion1Items.insert({item->id(), item->commit()});
                else
                    addItemUnlessDuplicate(item, *group, commits);
            }
        }
        // The tokens are checked only for groups that are kept; a discarded group gives no token
        // warnings.
        if (group->hasItems()) {
            m_groups.append(group);
            checkCapabilityTokens(*group, m_currentLine);
        } else {
            discardEmptyGroup(*group, flowVersionLists);
        }
    }
    reportFinishStep(5, QString(words.finishStep), result);
    return result;
}

// The name is read before the ID, so a throw on the name reaches the caller with `id` still empty.
// Exceptions are not caught here; processItemManifest() logs them and goes on with the next group.
ManifestGroupPtr ManifestParser::readAppGroup(const QDomElement &element, QString &id)
{
    const QString name = readField(element, QStringLiteral("name"), true);
    id = readField(element, QStringLiteral("id"), true);
    const QString uri = readField(element, QStringLiteral("uri"), true);
    const QString description = readField(element, QStringLiteral("description"), false);
    const QString required = readField(element, QStringLiteral("req_capabilities"), false);
    const QString category = readField(element, QStringLiteral("category"), false);
    const QString requiredV2 = element.attribute(QStringLiteral("req_capabilities_v2"));
    const QStringList keywords = readListAttribute(element, QStringLiteral("keywords"));
    reportUnknownContent(element);
    return std::make_shared<AppGroup>(logger(), id, name, uri, description, category, required,
                                      requiredV2, keywords, m_precedence, m_capabilities);
}

// The ID is read first, so a failure in a later field is logged with it, and readChips() can be
// given it.
ManifestGroupPtr ManifestParser::readBspGroup(const QDomElement &element, QString &id)
{
    id = readField(element, QStringLiteral("id"), true);
    const QString uri = readField(element, QStringLiteral("board_uri"), true);
    const QString category = readField(element, QStringLiteral("category"), false);
    const QString name = readField(element, QStringLiteral("name"), true);
    const QString summary = readField(element, QStringLiteral("summary"), false);
    const QString provided = readField(element, QStringLiteral("prov_capabilities"), false);
    const QString description = readField(element, QStringLiteral("description"), false);
    const QString documentation = readField(element, QStringLiteral("documentation_url"), false);
    const BoardChips chips = readChips(element, id);
    const int defaultLocation = readDefaultLocation(element, QStringLiteral("default_location"),
                                                    QStringLiteral("shared"));
    reportUnknownContent(element);
    return std::make_shared<BspGroup>(logger(), id, name, uri, description, provided, chips,
                                      category, documentation, summary, defaultLocation,
                                      m_precedence, m_capabilities);
}

ManifestGroupPtr ManifestParser::readLibGroup(const QDomElement &element, QString &id)
{
    const QString name = readField(element, QStringLiteral("name"), true);
    id = readField(element, QStringLiteral("id"), true);
    const QString uri = readField(element, QStringLiteral("uri"), true);
    // Middleware groups name this field "desc", app and board groups "description". The versions
    // of boards and middleware use "desc" as well.
    const QString description = readField(element, QStringLiteral("desc"), false);
    const QString category = readField(element, QStringLiteral("category"), false);
    const QString mutexGroup = readField(element, QStringLiteral("mutex_group"), false);
    const QString required = readField(element, QStringLiteral("req_capabilities"), false);
    const QString requiredV2 = element.attribute(QStringLiteral("req_capabilities_v2"));
    const QString provided = readField(element, QStringLiteral("prov_capabilities"), false);
    const int libType = readLibraryType(element, QStringLiteral("type"), QString());
    // A middleware item takes its location from the group alone; there is no field per version as
    // there is for boards.
    const int defaultLocation = readDefaultLocation(element, QStringLiteral("default_location"),
                                                    QStringLiteral("shared"));
    const bool hidden = readBoolAttribute(element, QStringLiteral("hidden"));
    reportUnknownContent(element);
    return std::make_shared<LibGroup>(logger(), id, name, uri, description, required, requiredV2,
                                      provided, category, mutexGroup, libType, defaultLocation,
                                      hidden, m_precedence, m_capabilities);
}

// Builds one app item. `group` must come from readAppGroup(), since the cast below is unchecked.
// App versions have no description of their own here, so the item takes the group's.
ManifestItemPtr ManifestParser::parseAppItem(const QDomElement &version,
                                             const ManifestGroupPtr &group, const QString &num,
                                             OperatingMode mode)
{
    const QString commit = readCommit(version, num);
    const Version toolsMin = readToolsVersion(version, QStringLiteral("tools_min_version"),
                                              QStringLiteral("0.0"));
    const Version toolsMax = readToolsVersion(version, QStringLiteral("tools_max_version"),
                                              QStringLiteral("0.0"));
    const QString required = version.attribute(QStringLiteral("req_capabilities_per_version"));
    const QString requiredV2 = version.attribute(QStringLiteral("req_capabilities_per_version_v2"));
    const QList<qint32> flowVersions = readFlowVersions(version, QStringLiteral("flow_version"));
    const int sourceKind = m_manifestSource.kind;
    // A manifest from a pack or an early-access pack imposes its own source on its items. With any
    // other kind a version may name its source, provided itemSource() finds the mode right.
    const ManifestSource source = itemSource(
        version, sourceKind != ManifestSource::Pack && sourceKind != ManifestSource::EarlyAccessPack,
        mode);
    const auto app = std::static_pointer_cast<AppGroup>(group);
    // Charged before the item is built, so that texts over the budget never reach AppItem. The
    // empty pointer returned on a refusal counts as a failed version in processItemManifest().
    if (!chargeCapabilityTokens(QStringList{app->requiredCapabilitiesText(), required}
                                + formTwoRequirementTexts(app->reqCapabilitiesV2(), app->requiredCapabilitiesText(),
                                                          requiredV2, required)))
        return {};
    return std::make_shared<AppItem>(app, num, commit, app->description(),
                                     flowVersions, toolsMin, toolsMax, required, requiredV2, url(),
                                     m_precedence, source);
}

// Builds one board item; `group` must come from readBspGroup(). The item gets the group's default
// location and the version's own as separate values, so neither replaces the other here.
ManifestItemPtr ManifestParser::parseBspItem(const QDomElement &version,
                                             const ManifestGroupPtr &group, const QString &num,
                                             OperatingMode mode)
{
    const QString commit = readCommit(version, num);
    const QString description = readField(version, QStringLiteral("desc"), false);
    const QList<qint32> flowVersions = readFlowVersions(version, QStringLiteral("flow_version"));
    const QString prefix = version.attribute(QStringLiteral("prefix"));
    const Version toolsMin = readToolsVersion(version, QStringLiteral("tools_min_version"),
                                              QStringLiteral("0.0"));
    const Version toolsMax = readToolsVersion(version, QStringLiteral("tools_max_version"),
                                              QStringLiteral("0.0"));
    const QString provided = version.attribute(QStringLiteral("prov_capabilities_per_version"));
    const int versionLocation = readDefaultLocation(
        version, QStringLiteral("default_location_per_version"), QString());
    const bool notForLocking = readBoolAttribute(version, QStringLiteral("not-for-locking"));
    const int sourceKind = m_manifestSource.kind;
    const ManifestSource source = itemSource(
        version, sourceKind != ManifestSource::Pack && sourceKind != ManifestSource::EarlyAccessPack,
        mode);
    const auto board = std::static_pointer_cast<BspGroup>(group);
    // The group's text is charged again for each version, not once per group. With 10 tokens in
    // the group and 2 in each of 3 versions, the charge is 3 * (10 + 2) = 36.
    if (!chargeCapabilityTokens({board->providedCapabilitiesText(), provided}))
        return {};
    return std::make_shared<BspItem>(board, num, commit, prefix, description, flowVersions,
                                     toolsMin, toolsMax, provided, url(), notForLocking,
                                     board->defaultLocation(), versionLocation, m_precedence,
                                     source);
}

// Builds one middleware item; `group` must come from readLibGroup(). Type, default location and
// the hidden flag are taken from the group, so all items of a group agree in them.
ManifestItemPtr ManifestParser::parseLibItem(const QDomElement &version,
                                             const ManifestGroupPtr &group, const QString &num,
                                             OperatingMode mode)
{
    const QString commit = readCommit(version, num);
    const QString description = readField(version, QStringLiteral("desc"), false);
    const QList<qint32> flowVersions = readFlowVersions(version, QStringLiteral("flow_version"));
    const QString prefix = version.attribute(QStringLiteral("prefix"));
    const Version toolsMin = readToolsVersion(version, QStringLiteral("tools_min_version"),
                                              QStringLiteral("0.0"));
    const Version toolsMax = readToolsVersion(version, QStringLiteral("tools_max_version"),
                                              QStringLiteral("0.0"));
    const QString required = version.attribute(QStringLiteral("req_capabilities_per_version"));
    const QString requiredV2 = version.attribute(QStringLiteral("req_capabilities_per_version_v2"));
    const QString provided = version.attribute(QStringLiteral("prov_capabilities_per_version"));
    const bool notForLocking = readBoolAttribute(version, QStringLiteral("not-for-locking"));
    // Stricter than for apps and boards: only a manifest of the System kind lets a middleware
    // version name its source. A kind that is neither System nor one of the pack kinds allows it
    // to an app but not here.
    const ManifestSource source
        = itemSource(version, m_manifestSource.kind == ManifestSource::System, mode);
    const auto lib = std::static_pointer_cast<LibGroup>(group);
    // Middleware both requires and provides capabilities, so the texts of both sides count, from
    // the group and from the version.
    if (!chargeCapabilityTokens(QStringList{lib->requiredCapabilitiesText(), required, lib->providedCapabilitiesText(),
                                            provided}
                                + formTwoRequirementTexts(lib->requiredCapabilitiesV2(), lib->requiredCapabilitiesText(),
                                                          requiredV2, required)))
        return {};
    return std::make_shared<LibItem>(lib, num, commit, prefix, description, flowVersions,
                                     toolsMin, toolsMax, required, requiredV2, provided, url(),
                                     notForLocking, lib->libType(), lib->defaultLocation(),
                                     lib->isHidden(), m_precedence, source);
}

// The source an item is given. It is the manifest's own unless the mode is local content and the
// caller permits the version to name one with `readOwn`; both must hold.
ManifestSource ManifestParser::itemSource(const QDomElement &version, bool readOwn,
                                          OperatingMode mode)
{
    if (mode != localContentMode || !readOwn)
        return m_manifestSource;
    // Starts from a new object: once the version's own source is read, nothing of the manifest's
    // source is carried over, whatever the version gives.
    ManifestSource source;
    source.location = readField(version, QStringLiteral("source"), false);
    source.kind = readSourceKind(version, QStringLiteral("source"), QStringLiteral("type"),
                                 QStringLiteral("unknown"));
    return source;
}

// The first item with a commit wins and later ones are dropped. Items skipped for flow version 1
// never get here, so their commits do not block a later version with the same commit.
void ManifestParser::addItemUnlessDuplicate(const ManifestItemPtr &item, ManifestGroup &group,
                                            QSet<QString> &commits)
{
    // The size shows whether the insert added anything. For the commits a, b, a the third insert
    // leaves it at 2, so that item is a duplicate.
    const qsizetype before = commits.size();
    commits.insert(item->commit());
    if (commits.size() == before) {
        reportVerboseOutput(4, QStringLiteral("Skipping to add the already existing Manifest Item "
                                              "ID: \"%1\" Commit: \"%2\"")
                                   .arg(item->id(), item->commit()));
        // A duplicate is only mentioned in the verbose output; it does not make the parse fail.
        return;
    }
    group.addItem(item);
}

bool ManifestParser::allFlowVersion1Only(const QList<QList<qint32>> &flowVersions)
{
    // std::all_of is true for an empty range, so a group without a single built item has to be
    // excluded first. [[1], [1]] gives true, [[1], [1, 2]] and an empty list give false.
    return !flowVersions.isEmpty()
           && std::all_of(flowVersions.cbegin(), flowVersions.cend(),
                          [](const QList<qint32> &list) { return list == QList<qint32>{1}; });
}

// Reports why a group is left out; the caller drops it by not appending it. A group emptied only
// by the flow version 1 rule is expected and gets verbose output, any other a WARNING. Neither
// changes the result of the parse.
void ManifestParser::discardEmptyGroup(const ManifestGroup &group,
                                       const QList<QList<qint32>> &flowVersions)
{
    if (allFlowVersion1Only(flowVersions)) {
        reportVerboseOutput(4, QStringLiteral("All items in the '%1' manifest group with ID \"%2\" "
                                              "are skipped due to unsupported flow version "
                                              "\"FV1\". This manifest group will be discarded.")
                                   .arg(group.kindName(), group.id()));
        return;
    }
    addError(QueryAPIError(LoggingLevels::WARNING,
                           QStringLiteral("The '%1' manifest group with ID \"%2\" contains no "
                                          "Items and will be discarded.")
                               .arg(group.kindName(), group.id())));
}

// Every token that an item returns from tokens() is reported as invalid. There is one warning per
// item and token, so a bad token returned by three items of a group gives three warnings with the
// same line.
void ManifestParser::checkCapabilityTokens(const ManifestGroup &group, int line)
{
    // As addErrorAt() words it, the place written once for all the tokens.
    const QString place = QStringLiteral(" [url: %1, line: %2]").arg(urlText(), QString::number(line));
    for (const ManifestItemPtr &item : group.items()) {
        for (const QString &token : item->tokens()) {
            // Joined with + and not filled in with arg(), so a token that contains "%1" appears as
            // it was written.
            addError(QueryAPIError(LoggingLevels::WARNING,
                                   QStringLiteral("Invalid capability token \"") + token
                                       + QStringLiteral("\" found in manifest.") + place));
        }
    }
}

// Adds up the tokens of all the texts and charges them in one call, so an item's texts are
// accepted or refused together. The item readers must give up on false; the loops and parse() then
// see the refusal through budget().refused().
bool ManifestParser::chargeCapabilityTokens(const QStringList &texts)
{
    qint64 tokens = 0;
    for (const QString &text : texts)
        tokens += capabilityTokenCount(text);
    return budget().charge(OutsideCost::CapabilityTokens, tokens);
}

// Leaves the parser with no groups, no dependencies, no skipped items and a single error, the
// refusal. clearErrors() has to come before addError(), or it would remove the refusal too.
// Messages already sent to the logger are not withdrawn.
void ManifestParser::dropRefusedManifest()
{
    m_groups.clear();
    m_dependencies.clear();
    m_skippedFlowVersion1Items.clear();
    // Findings about what is dropped would only bury the refusal.
    clearErrors();
    logError(budget().refusal());
    addError(QueryAPIError(LoggingLevels::ERROR, budget().refusal()));
}

// Writes to the log only and adds nothing to the error list. For a group or version whose reader
// threw, this message and the false result are the only traces.
void ManifestParser::logError(const QString &text)
{
    logger().writeMessage(LoggingLevels::ERROR, 0, text);
}

namespace {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. QLatin1String does not copy its text; that is fine here because string literals
// last as long.
const ManifestKindWords &appWords()
{
    static const ManifestKindWords words{
        QLatin1String("app"),
        QLatin1String("Processing Application manifest: %1"),
        QLatin1String("Created Application group ID: '%1'"),
        QLatin1String("ManifestParser: Failed to parse APP group '%1'. Error: %2"),
        QLatin1String("Created Application item with commit: '%1'"),
        QLatin1String("ManifestParser: Failed to parse APP item '%1' ver '%2'. Error: %3"),
        QLatin1String("Finished processing Application manifest"),
    };
    return words;
}

const ManifestKindWords &bspWords()
{
    // The element is "board" inside a "boards" root. A pattern must keep its placeholder numbers
    // when reworded, since the arguments are passed by position.
    static const ManifestKindWords words{
        QLatin1String("board"),
        QLatin1String("Processing BSP manifest: %1"),
        QLatin1String("Created BSP group ID: '%1'"),
        QLatin1String("ManifestParser: Failed to parse BSP group '%1'. Error: %2"),
        QLatin1String("Created BSP item with commit: '%1'"),
        QLatin1String("ManifestParser: Failed to parse BSP item %1 ver '%2'. Error: %3"),
        QLatin1String("Finished processing BSP manifest"),
    };
    return words;
}

const ManifestKindWords &libWords()
{
    // For middleware the group element has the same name as the root, "middleware". The walk looks
    // only at direct children of the root, so the two are not confused.
    static const ManifestKindWords words{
        QLatin1String("middleware"),
        QLatin1String("Processing Lib manifest: %1"),
        QLatin1String("Created Lib group ID: '%1'"),
        QLatin1String("ManifestParser: Failed to parse Lib group '%1'. Error: %2"),
        QLatin1String("Created Lib item with commit: '%1'"),
        QLatin1String("ManifestParser: Failed to parse Lib item %1 ver '%2'. Error: %3"),
        QLatin1String("Finished processing Lib manifest"),
    };
    return words;
}

} // namespace

} // namespace varentek::lvx::lvxqueryapi
