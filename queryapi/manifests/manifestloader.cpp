/*
 * Loads a tree of documents into one database, starting from the super manifests of the user, the
 * packs and the system. A reply is looked up by the URL first requested, parsed, and may start
 * downloads of the documents it names. Two pairs of started and finished counters, one for super
 * manifests and one for the rest, show when nothing is outstanding. Follow-up requests must
 * therefore be made before the completion check that ends the handling of a reply. Then the
 * dependencies are validated and the result is signalled once. Findings gather in the caller's
 * error list; progress goes to the log and out as signals.
 */
#include "queryapi/manifests/manifestloader.h"

#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/capabilitiesmanifest.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/downloadrules.h"
#include "queryapi/manifests/manifestlocfile.h"
#include "queryapi/manifests/manifestparser.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/manifests/sdklistmanifestparser.h"
#include "queryapi/manifests/sdkmanifestparser.h"
#include "queryapi/manifests/supermanparser.h"
#include "queryapi/manifests/urldisplay.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/ilumivexpackdb.h"
#include "queryapi/tools/lumivexpack.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QFileInfo>

// The resource's initialiser is declared where the macro stands, so it must
// stand outside any namespace.
static void initQueryApiResourceBundle()
{
    Q_INIT_RESOURCE(lvx_queryapi_resources);
}

namespace varentek::lvx::lvxqueryapi {

namespace {

QString loaderText(const char *text)
{
    return QCoreApplication::translate("ManifestLoader", text);
}

// Fills the source location of the user's and the system's super manifests, which have no pack
// guid to put there. inheritedSource replaces it with the real URL for the documents they name.
const QString unusedUrl = QStringLiteral("UNUSED_URL");

// The sign of the tag alone tells the two kinds of document apart. Super manifests are numbered
// from 1 as they start, and what they name gets the negated number or -1: the entries of super
// manifest 3 carry -3. Numbering from 0 would break this, as 0 negated is still 0 and would read
// as a super manifest.
bool isSuperManifestTag(int tag)
{
    return tag >= 0;
}

// The trailing blank belongs to the word: "%1manifest file" becomes "super manifest file" or plain
// "manifest file".
QString manifestKindWord(int tag)
{
    return isSuperManifestTag(tag) ? QStringLiteral("super ") : QString();
}

bool isRemoteUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A relative URL has no scheme and answers false here and in isRemoteUrl, so it has to be resolved
// against its base before it is asked about.
bool isLocalResourceUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

// The byVariable text needs a %1, which takes the text of the source; the other texts are used as
// they are. All four are keys for translation, so they must be the untranslated literals.
QString settingSourceText(const SettingSource &source, const char *byDefault, const char *bySettings,
                          const char *byVariable, const char *byUnknown)
{
    switch (source.kind) {
    case SettingSource::Default:
        return loaderText(byDefault);
    case SettingSource::File:
        return loaderText(bySettings);
    case SettingSource::Environment:
        return loaderText(byVariable).arg(source.text);
    default:
        return loaderText(byUnknown);
    }
}

} // namespace

// Logger, download manager and error list are borrowed: the loader does not delete them and uses
// them from its handlers, so they have to stay until the load ends. m_settings takes settings by
// move, so m_locMgr, which is given the same pointer, must be initialised earlier; the order of
// declaration in the header decides that, not the order of this list.
ManifestLoader::ManifestLoader(Logger *logger, DownloadManager *downloads, QueryAPIErrorList *errors,
                               std::shared_ptr<ILumivexPackDb> packDb,
                               std::shared_ptr<ManifestDbMaker> maker, OperatingMode operatingMode,
                               std::shared_ptr<ISettings> settings, const QString &userGuidePath,
                               bool sdkOnly, QObject *parent)
    : QObject(parent)
    , m_operatingMode(operatingMode)
    , m_locMgr(operatingMode, userGuidePath, settings)
    , m_logger(logger)
    , m_errors(errors)
    , m_packDb(std::move(packDb))
    , m_downloads(downloads)
    , m_maker(std::move(maker))
    , m_cancelToken(LvxCancelToken::create())
    , m_settings(std::move(settings))
    , m_userGuidePath(userGuidePath)
    , m_sdkOnly(sdkOnly)
{
    // The manager is shared, so these signals also arrive for the downloads of other loads. The
    // four handlers that take an id drop those not in m_downloadIds; the step and verbose signals
    // carry no id and are passed on unfiltered.
    connect(m_downloads, &DownloadManager::redirect, this, &ManifestLoader::onRedirect);
    connect(m_downloads, &DownloadManager::downloadRetried, this, &ManifestLoader::onDownloadRetried);
    connect(m_downloads, &DownloadManager::downloadComplete, this, &ManifestLoader::onDownloadComplete);
    connect(m_downloads, &DownloadManager::downloadError, this, &ManifestLoader::onDownloadError);
    connect(m_downloads, &DownloadManager::startStep, this, &ManifestLoader::startStep);
    connect(m_downloads, &DownloadManager::finishStep, this, &ManifestLoader::finishStep);
    connect(m_downloads, &DownloadManager::verboseOutput, this, &ManifestLoader::verboseOutput);
    // Without a maker the documents are still fetched and parsed for their findings, but nothing
    // is stored.
    if (m_maker) {
        connect(m_maker.get(), &ManifestDb::startStep, this, &ManifestLoader::startStep);
        connect(m_maker.get(), &ManifestDb::finishStep, this, &ManifestLoader::finishStep);
        connect(m_maker.get(), &ManifestDb::verboseOutput, this, &ManifestLoader::verboseOutput);
    }
    connect(&m_locMgr, &ManifestDbLocMgr::statusMessage, this, &ManifestLoader::statusMessage);
    m_downloads->setDebugVerbosity(4);
}

// Disconnects before it cancels, so that whatever the cancel makes the manager emit no longer
// reaches an object that is being destroyed.
ManifestLoader::~ManifestLoader()
{
    m_complete = true;
    stopTakingDownloads();
    m_cancelToken->cancel();
}

// Ends the load while the loader lives on. With m_complete set, checkLoadComplete returns at once,
// so no manifestLoadComplete follows. The maker is shared and may go on working for others, hence
// its signals are cut as well.
void ManifestLoader::abandon()
{
    m_complete = true;
    stopTakingDownloads();
    if (m_maker)
        disconnect(m_maker.get(), nullptr, this, nullptr);
    // On the shared manager, downloads left running would hold back the
    // documents of the next load until they end.
    m_cancelToken->cancel();
}

// Couples the caller's token to the loader's own, which is the one handed to the downloads. A null
// token is allowed and leaves the loader's own in charge. The pointer is kept because isCanceled
// reads it directly.
void ManifestLoader::followCallerToken(LvxCancelToken::ptr_t token)
{
    m_callerToken = std::move(token);
    if (!m_callerToken)
        return;
    // Connected before the check: a cancel that comes earlier is seen by the check, a later one by
    // the signal. In the opposite order a cancel between the two steps would be lost.
    connect(m_callerToken.get(), &LvxCancelToken::canceled, m_cancelToken.get(), &LvxCancelToken::cancel);
    if (m_callerToken->isCanceled())
        m_cancelToken->cancel();
}

bool ManifestLoader::isCanceled() const
{
    // The caller may cancel from another thread; its signal reaches this
    // loader's token later.
    return m_cancelToken->isCanceled() || (m_callerToken && m_callerToken->isCanceled());
}

// Cuts the signals only; running downloads go on until the token is canceled. checkLoadComplete
// calls this from within a slot of the same manager, which Qt permits.
void ManifestLoader::stopTakingDownloads()
{
    if (m_downloads)
        disconnect(m_downloads, nullptr, this, nullptr);
}

// Gives the bundled super manifest that loadLocalContentSuperManifest falls back to. The comma
// expression runs the initialiser for its effect and yields true; as the initial value of a static
// local it runs once, on the first call.
QUrl ManifestLoader::emptySuperManifestUrl()
{
    // A static library's bundle is only linked in when something asks for it.
    static const bool registered = (initQueryApiResourceBundle(), true);
    Q_UNUSED(registered);
    return QUrl(QStringLiteral("qrc:///manifests/empty-super-manifest.xml"));
}

// Starts the super manifest downloads and returns; the outcome of the load comes later with
// manifestLoadComplete. False means that the error list holds a FATAL finding. The order of the
// sources matters: a URL named twice keeps the precedence and source of its first request, so the
// user's file (2) goes before the packs (1) and these before the system (0).
bool ManifestLoader::loadSuperManifests(LvxCancelToken::ptr_t token)
{
    // One deadline is set for the whole load. Documents requested later, while replies are
    // handled, run against the same one, so it must be set before the first request.
    m_downloadsDeadline = DownloadDeadline::forLoad();
    followCallerToken(std::move(token));
    reportContentMode();
    reportStartStep(2, loaderText("Loading super manfiest files from all sources"));
    readManifestLocFile();
    addPackManifest();
    addInactivePackManifest();
    collectSystemManifests();
    reportFinishStep(2, loaderText("Finished loading super manifest files from all sources"), true);
    finishRequestPhase();
    return !hasFatalError();
}

// Takes the system's super manifest from the local content alone, without the user's file or the
// packs. The return value means the same as in loadSuperManifests.
bool ManifestLoader::loadLocalContentSuperManifest(LvxCancelToken::ptr_t token)
{
    // The caller's token governs these downloads too, so that a canceled
    // storage reload starts nothing.
    followCallerToken(std::move(token));
    m_downloadsDeadline = DownloadDeadline::forLoad();
    const ManifestSource system{unusedUrl, ManifestSource::System};
    const QUrl url = m_locMgr.localContentSuperManifestUrl();
    requestSuperManifest(url, 0, system);
    // When the file is missing, the bundled super manifest is requested besides it, not instead.
    // If the first download then fails, one of two finished super manifests has failed, and
    // checkLoadComplete does not take the load for one in which all were invalid.
    if (!url.isValid() || !url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        requestSuperManifest(emptySuperManifestUrl(), 0, system);
    finishRequestPhase();
    return !hasFatalError();
}

// Completion is checked in the download handlers alone. If no super manifest was started, no
// handler will run and no manifestLoadComplete will come, so the FATAL finding and the false
// result are all the caller gets.
void ManifestLoader::finishRequestPhase()
{
    if (m_superManifestsStarted == 0)
        m_errors->append(QueryAPIError(LoggingLevels::FATAL,
                                       loaderText("error - no valid super manifest files were located")));
}

// Counts over the whole list the caller handed in, so a FATAL finding that was there before this
// load makes it fail too.
bool ManifestLoader::hasFatalError() const
{
    return m_errors->count(LoggingLevels::FATAL) > 0;
}

// Reports where the content will come from and changes nothing: the two environment variables are
// logged here if set, not applied. Without settings the origin of the mode cannot be told, so the
// report ends after the variables.
void ManifestLoader::reportContentMode()
{
    for (const char *name : {"ZvManifestLocOverride", "ZvRemoteManifestOverride"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty()) {
            reportVerboseOutput(3, loaderText("Found environment variable %1=%2")
                                       .arg(QString::fromLatin1(name), urlTextForDisplay(value)));
        }
    }
    if (!m_settings)
        return;

    QString modeText;
    if (m_operatingMode == onlineMode)
        modeText = loaderText("Online Content mode has been enabled");
    else if (m_operatingMode == localContentMode)
        modeText = loaderText("Local Content mode has been enabled");
    else
        modeText = loaderText("%1 mode has been enabled").arg(m_operatingMode);
    const QString origin = settingSourceText(m_settings->valueSource(settingid::OperatingMode), "by default",
                                             "by settings", "by the %1 environment variable",
                                             "by unknown source");
    // Other modes get one verbose line. Local content mode goes on to name the path and where it
    // was set, and also sends a status message.
    if (m_operatingMode != localContentMode) {
        reportVerboseOutput(3, QStringLiteral("%1 %2.").arg(modeText, origin));
        return;
    }

    const QString reading = loaderText(" Reading content from %1").arg(localContentPathSetting(m_settings));
    const QString pathOrigin = settingSourceText(m_settings->valueSource(settingid::LocalContentPath),
                                                 "default path", "set by settings",
                                                 "set by %1 environment variable", "set by unknown source");
    // The form of arg with several arguments fills all places in one pass, so a "%1" that happens
    // to stand in the content path is kept as written.
    const QString line = QStringLiteral("%1 %2. %3 (%4).").arg(modeText, origin, reading, pathOrigin);
    const QString hint = loaderText(
        "See Local Content Storage CLI user guide for instructions on how to create and update your Local Content.");
    QueryAPIError message(LoggingLevels::INFO, line);
    // The display text is HTML: the paths in the line are shown as written.
    const QString guide = m_userGuidePath.isEmpty() ? hint : ownFileLink(message, m_userGuidePath, hint);
    message.setDisplayText(QStringLiteral("%1 %2<lifetime>reset</lifetime>").arg(line.toHtmlEscaped(), guide));
    emit statusMessage(message);
    reportVerboseOutput(3, line);
}

void ManifestLoader::appendWarningAndLog(const QString &text)
{
    m_errors->addLoggedError(*m_logger, text, LoggingLevels::WARNING, LoggingLevels::WARNING);
}

// Requests the super manifests listed in the user's file, with precedence 2. A missing file is
// normal and leaves no finding; one that cannot be read gives a warning, and the load goes on with
// the other sources.
void ManifestLoader::readManifestLocFile()
{
    const QFileInfo locFile = m_locMgr.userManifestLocFile();
    // Anything else at its place is named as refused by the read below.
    if (locFile.filePath().isEmpty() || !locFile.exists())
        return;
    const QString path = locFile.absoluteFilePath();
    reportVerboseOutput(3, loaderText("Processing manifest loc file '%1'").arg(path));
    const WholeFileRead read = readWholeFile(path, readcaps::listText);
    if (!read.ok()) {
        appendWarningAndLog(read.failure == WholeFileRead::Failure::Open
                                ? loaderText("Cannot open user manifest file '%1' for reading.").arg(path)
                                : read.describe(path));
        return;
    }
    const QList<ManifestLocLine> lines = readManifestLocLines(read.bytes, locFile.absoluteDir());
    QStringList texts;
    for (const ManifestLocLine &line : lines)
        texts.append(line.text);
    // Lists all lines before the first request, invalid ones included, so the log shows what the
    // file held even where a line is refused below.
    listUserSuperManifests(texts);

    const ManifestSource user{unusedUrl, ManifestSource::User};
    // A bad line costs a warning and no more; the lines after it are still requested.
    for (const ManifestLocLine &line : lines) {
        if (line.url.isValid()) {
            requestSuperManifest(line.url, 2, user);
        } else {
            appendWarningAndLog(loaderText("The URL '%1' from '%2' is not valid. This URL will be ignored.")
                                    .arg(urlTextForDisplay(line.text), path));
        }
    }
}

void ManifestLoader::listUserSuperManifests(const QStringList &lines)
{
    reportVerboseOutput(3, loaderText("Found user super-manifest(s):"));
    for (const QString &line : lines)
        reportVerboseOutput(3, QStringLiteral("  '%1'").arg(urlTextForDisplay(line)));
}

// A pack without a manifest.xml is passed over without a finding. The source location is the
// pack's guid, not a URL, and inheritedSource keeps it for the documents the pack names.
// Precedence 1 also marks packs for the rules of local content mode.
void ManifestLoader::addPackManifest()
{
    if (!m_packDb)
        return;
    for (const std::shared_ptr<const LumivexPack> &pack : m_packDb->packs()) {
        const QFileInfo manifest(pack->path(), QStringLiteral("manifest.xml"));
        if (!manifest.exists())
            continue;
        reportVerboseOutput(3, loaderText("Processing manifest pack file '%1'").arg(manifest.absoluteFilePath()));
        const int kind = pack->earlyAccess() ? ManifestSource::EarlyAccessPack : ManifestSource::Pack;
        requestSuperManifest(QUrl::fromLocalFile(manifest.absoluteFilePath()), 1, {pack->guid(), kind});
    }
}

// Inactive packs are read to learn which items they would bring, not to offer these items. Their
// kind, InactivePack, follows their documents through the load: it keeps their groups out of the
// database and their failures out of the count of failed super manifests.
void ManifestLoader::addInactivePackManifest()
{
    if (!m_packDb)
        return;
    for (const QString &guid : m_packDb->ignoredEarlyAccessPackGuids()) {
        const QFileInfo manifest(QDir(m_packDb->ignoredEarlyAccessPackPath(guid)), QStringLiteral("manifest.xml"));
        if (!manifest.exists())
            continue;
        reportVerboseOutput(
            3, loaderText("Processing manifest of inactive pack file '%1'").arg(manifest.absoluteFilePath()));
        requestSuperManifest(QUrl::fromLocalFile(manifest.absoluteFilePath()), 1,
                             {guid, ManifestSource::InactivePack});
    }
}

// checkSuperManifestLocation puts its own findings into the error list; when it refuses, no system
// manifest is requested, and the load depends on the sources asked before.
void ManifestLoader::collectSystemManifests()
{
    emit verboseOutput(3, loaderText("Getting manifests from remote and/or local sources"));
    if (!m_locMgr.checkSuperManifestLocation(*m_errors))
        return;
    const QUrl url = m_locMgr.superManifestUrl();
    reportVerboseOutput(3, loaderText("Processing system manifest '%1'").arg(urlForDisplay(url)));
    requestSuperManifest(url, 0, {unusedUrl, ManifestSource::System});
}

// The first request for a URL wins; a later one with another precedence is ignored. The tag is the
// number this super manifest is about to get, since requestDownload raises the counter: the first
// carries 1, the second 2. The table entry is made after a successful start, so the code relies on
// replies arriving after startDownload has returned.
void ManifestLoader::requestSuperManifest(const QUrl &url, qint32 precedence, const ManifestSource &source)
{
    if (m_superManifestRequests.contains(url))
        return;
    if (requestDownload(url, m_superManifestsStarted + 1))
        m_superManifestRequests.insert(url, {precedence, source});
}

// The capability URL is stored with the request because the two documents arrive separately;
// processItemManifest uses it to find the parsed capabilities. An empty one means there are none.
void ManifestLoader::requestManifest(const QUrl &url, const QUrl &capabilityUrl, int tag, qint32 precedence,
                                     const ManifestSource &source)
{
    if (m_manifestRequests.contains(url))
        return;
    if (requestDownload(url, tag))
        m_manifestRequests.insert(url, {precedence, capabilityUrl, source});
}

// The empty entry marks the URL as requested, which stops duplicates, and processManifest
// overwrites it with the parsed content when the reply comes.
void ManifestLoader::requestCapabilities(const QUrl &url)
{
    if (m_capabilityManifests.contains(url))
        return;
    if (requestDownload(url, -1))
        m_capabilityManifests.insert(url, {});
}

// The tag -1 just says that this is no super manifest; unlike in requestManifest, it does not name
// the super manifest the URL came from.
void ManifestLoader::requestSdkList(const QUrl &url, qint32 precedence, const ManifestSource &source)
{
    if (m_sdkListRequests.contains(url))
        return;
    if (requestDownload(url, -1))
        m_sdkListRequests.insert(url, {precedence, source});
}

void ManifestLoader::requestSdkManifest(const QUrl &url, qint32 precedence, const ManifestSource &source)
{
    if (m_sdkManifestRequests.contains(url))
        return;
    if (requestDownload(url, -1))
        m_sdkManifestRequests.insert(url, {precedence, source});
}

// Returns true when the download is running, counted and known by its id. False means that a
// finding was added and nothing was counted, so callers must not enter the URL in their table.
bool ManifestLoader::requestDownload(const QUrl &url, int tag)
{
    const QString shown = urlForDisplay(url);
    // The finding is FATAL, so a load canceled midway ends as failed even if the documents already
    // fetched were fine.
    if (isCanceled()) {
        m_errors->append(QueryAPIError(LoggingLevels::FATAL,
                                       loaderText("Cannot download URL '%1' - operation canceled").arg(shown)));
        return false;
    }
    QString error;
    // The tag goes along as client data and comes back in onDownloadComplete, where its sign
    // chooses the handling. An id of -1 means that the download did not start and error holds the
    // reason.
    const int id = m_downloads->startDownload(url, error, QVariant(tag), downloadTimeoutMs(), m_cancelToken,
                                                m_downloadsDeadline, ManifestParserBase::maxDocumentBytes());
    if (id != -1) {
        m_downloadIds.insert(id);
        // Counted after the start has succeeded. A counted download that never ran would bring no
        // reply, the started and finished counts would stay apart, and the load would not end.
        if (isSuperManifestTag(tag))
            ++m_superManifestsStarted;
        else
            ++m_manifestsStarted;
        reportStartStep(3, loaderText("Downloading %1manifest file '%2'").arg(manifestKindWord(tag), shown));
        return true;
    }
    // A super manifest that does not start is a warning, as another one can still carry the load;
    // a document named by one of them is an error.
    const LoggingLevels level = isSuperManifestTag(tag) ? LoggingLevels::WARNING : LoggingLevels::ERROR;
    m_errors->append(QueryAPIError(level, loaderText("Cannot download URL '%2' as %1manifest file - %3")
                                              .arg(manifestKindWord(tag), shown,
                                                   messageWithoutUserInfo(error, url))));
    reportFinishStep(3, loaderText("Download of manifest file '%1' failed").arg(shown), false);
    return false;
}

// Removing the id both shows that the download is this load's and keeps a second report of it from
// being counted. The tables are keyed by the URL as requested, so the lookups use orig; final can
// differ after a redirect and is passed to the maker and the log.
void ManifestLoader::onDownloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                                        const QVariant &clientData)
{
    if (!m_downloadIds.remove(id))
        return;
    reportFinishStep(3, loaderText("Finished download of file '%1'").arg(urlForDisplay(orig)), true);
    const int tag = clientData.toInt();
    logDownloadComplete(id, orig, final, data, tag);
    if (isSuperManifestTag(tag)) {
        processParseResults(orig, data, tag);
    } else {
        processManifest(orig, data);
        if (m_maker)
            m_maker->addDownloadedManifestUrl(orig, final);
    }
    // Must come after the processing. When the only super manifest has arrived and names three
    // documents, the counts then stand at 1 of 1 and 0 of 3, and the load waits. Checked earlier,
    // they would be 1 of 1 and 0 of 0, and the load would end without those documents.
    checkLoadComplete();
}

// A failed download counts as finished too, since completion waits for an answer of either kind.
void ManifestLoader::onDownloadError(int id, const QUrl &orig, const QUrl &final, const QString &err)
{
    if (!m_downloadIds.remove(id))
        return;
    reportFinishStep(3, loaderText("Finished download of file '%1'").arg(urlForDisplay(orig)), false);
    logDownloadError(id, orig, final, err);
    // Running out of time weighs more than other failures: the finding is an error instead of a
    // warning, and the flag, once set, stays set and makes the whole load fail.
    const bool outOfTime = m_downloads->passedItsTimeLimit(id);
    m_downloadOutOfTime = m_downloadOutOfTime || outOfTime;
    m_errors->append(QueryAPIError(outOfTime ? LoggingLevels::ERROR : LoggingLevels::WARNING,
                                   loaderText("Error downloading '%1' -- %2")
                                                               .arg(urlForDisplay(orig),
                                                                    messageWithoutUserInfo(err, orig))));
    const auto superManifest = m_superManifestRequests.constFind(orig);
    if (superManifest != m_superManifestRequests.cend()) {
        ++m_superManifestsFinished;
        // An inactive pack is counted apart instead of as failed, because checkLoadComplete
        // subtracts such packs from the finished ones before it compares.
        if (superManifest->source.kind == ManifestSource::InactivePack)
            ++m_inactivePackSuperManifests;
        else
            ++m_superManifestsFailed;
    }
    if (m_manifestRequests.contains(orig) || m_capabilityManifests.contains(orig)
        || m_sdkListRequests.contains(orig) || m_sdkManifestRequests.contains(orig))
        ++m_manifestsFinished;
    checkLoadComplete();
}

// The id is looked up but not removed, here and in onDownloadRetried: the download is still
// running, and its completion or error has yet to be accepted.
void ManifestLoader::onRedirect(int id, int code, const QUrl &orig, const QUrl &prev, const QUrl &final)
{
    if (!m_downloadIds.contains(id))
        return;
    reportVerboseOutput(4, loaderText("Redirect detected '%1' --> '%2'").arg(urlForDisplay(prev), urlForDisplay(final)));
    logRedirect(id, code, orig, prev, final);
}

void ManifestLoader::onDownloadRetried(int id, const QUrl &orig, const QUrl &final, const QString &err)
{
    if (!m_downloadIds.contains(id))
        return;
    emit verboseOutput(4, loaderText("Retry '%1' (%2)").arg(urlForDisplay(final), messageWithoutUserInfo(err, final)));
    logRetry(orig, final, err);
}

// Ends the load once both pairs of counts agree. m_complete makes this happen one time at most and
// is also how abandon suppresses the signal.
void ManifestLoader::checkLoadComplete()
{
    if (m_complete || m_superManifestsFinished != m_superManifestsStarted
        || m_manifestsFinished != m_manifestsStarted)
        return;
    m_complete = true;
    // Whatever the shared manager delivers from now on is another load's.
    stopTakingDownloads();
    if (m_maker) {
        // Waits until here because a dependency may point to an item from any manifest, and the
        // skipped items are united over all of them. The early access steps follow and may take
        // items away.
        m_maker->validateDependencies(*m_errors, &m_skippedFlowVersion1Items);
        const bool earlyAccessEnabled
            = m_settings && !m_settings->value(settingid::EnabledEarlyAccessPack).toString().isEmpty();
        if (earlyAccessEnabled) {
            m_maker->preferEarlyAccessItems();
            // Counted over boards only: a pack that brings only libraries must
            // not take every board away.
            if (m_maker->earlyAccessBoardItemCount() > 0)
                m_maker->keepEarlyAccessBoardsOnly();
        }
    }
    bool success = true;
    // Compares the failures with the finished super manifests that are not from inactive packs:
    // with 3 finished, 1 of them inactive, 2 failures mean that nothing usable came (2 = 3 - 1).
    // With inactive packs alone it is 0 = 1 - 1, so they cannot carry a load either.
    if (m_superManifestsFailed == m_superManifestsFinished - m_inactivePackSuperManifests) {
        m_errors->append(
            QueryAPIError(LoggingLevels::FATAL, loaderText("all super manifests were invalid, no data loaded")));
        success = false;
    } else {
        // A canceled load holds only what came before the cancel.
        success = !hasFatalError() && !m_downloadOutOfTime && !isCanceled();
    }
    emit manifestLoadComplete(success);
}

// Has to be called before parse, or the parser's steps go unheard. The parsers are locals of their
// handlers, and Qt drops the connections when they are destroyed.
void ManifestLoader::relaySteps(const ManifestParserBase &parser)
{
    connect(&parser, &ManifestParserBase::startStep, this, &ManifestLoader::startStep);
    connect(&parser, &ManifestParserBase::finishStep, this, &ManifestLoader::finishStep);
    connect(&parser, &ManifestParserBase::verboseOutput, this, &ManifestLoader::verboseOutput);
}

// Used after a failed parse: each finding keeps its level, and its lines are joined into one text.
// With an empty url the pattern has a place for the lines alone. Otherwise both places are filled
// in one pass, so an encoded slash, %2F, in the URL is not mistaken for the place %2.
void ManifestLoader::appendReworded(const ManifestParserBase &parser, const QString &pattern, const QUrl &url)
{
    for (const QueryAPIError &finding : parser.errors()) {
        const QString lines = finding.messageLines().join(QStringLiteral("; "));
        const QString text = url.isEmpty() ? pattern.arg(lines) : pattern.arg(urlForDisplay(url), lines);
        m_errors->append(QueryAPIError(finding.level(), text));
    }
}

// Pack documents keep the guid as their location. Other kinds, inactive packs among them, get the
// document's own URL; for those processItemManifest later finds the guid again from this location.
ManifestSource ManifestLoader::inheritedSource(const ManifestSource &source, const QUrl &resolved)
{
    if (source.kind == ManifestSource::Pack || source.kind == ManifestSource::EarlyAccessPack)
        return source;
    return {resolved.toString(), source.kind};
}

// Tells whether a document named in another must be left out, and adds an INFO finding if so. The
// first rule looks at the URL as written: in local content mode a pack's relative "boards.xml"
// passes and its web address does not. The second looks at the resolved URL, so a relative name in
// a remote document stays remote and passes. Callers turn the first rule on for the SDK list and
// the main entries, and off for capability, dependency and SDK manifests.
bool ManifestLoader::skipsNamedDocument(const QUrl &base, const QUrl &written, const ManifestOrigin &origin,
                                        bool applyPackRemoteRule)
{
    // Packs name local content; in local content mode their remote documents
    // are not fetched.
    if (applyPackRemoteRule && m_operatingMode == localContentMode && origin.precedence == 1 && !written.isRelative()
        && !written.isLocalFile()) {
        m_errors->append(QueryAPIError(
            LoggingLevels::INFO,
            loaderText("The manifest (%1) from the supermanifest (%2) is a remote resource. While in Local "
                       "Content mode, remote resources referred to by Tech Packs are skipped. If you want to "
                       "include these resources in your Local Content, use the stockroom-cli to add these "
                       "resources.")
                .arg(urlForDisplay(written), urlForDisplay(base))));
        return true;
    }
    // The mirror: a remote document has no say over this machine's files.
    if (isRemoteUrl(base) && isLocalResourceUrl(base.resolved(written))) {
        m_errors->append(QueryAPIError(
            LoggingLevels::INFO,
            loaderText("The manifest (%1) from the remote manifest (%2) is a local resource. Local resources "
                       "referred to by remote manifests are skipped.")
                .arg(urlForDisplay(written), urlForDisplay(base))));
        return true;
    }
    return false;
}

// Parses one super manifest and requests what it names. After a failed parse nothing is requested,
// and the findings are reworded to say what failed; after a good one they are taken over
// unchanged.
void ManifestLoader::processParseResults(const QUrl &url, const QByteArray &data, int tag)
{
    if (m_maker)
        m_maker->addSuperManifestUrl(url);
    const auto request = m_superManifestRequests.constFind(url);
    if (request == m_superManifestRequests.cend()) {
        m_errors->append(QueryAPIError(
            LoggingLevels::ERROR,
            loaderText("Internal error: unable to find url in download list (%1)").arg(urlForDisplay(url))));
        return;
    }
    const ManifestOrigin origin = *request;
    const bool inactivePack = origin.source.kind == ManifestSource::InactivePack;
    // Counted before the parse, so that the early return after a failure leaves the counts right.
    ++m_superManifestsFinished;
    if (inactivePack)
        ++m_inactivePackSuperManifests;

    const QDir directory = url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteDir() : QDir(QString());
    SuperManParser parser(*m_logger, directory, QString::fromUtf8(data), url);
    relaySteps(parser);
    if (!parser.parse()) {
        // An inactive pack has already been counted apart above; counting it as failed too would
        // upset the comparison in checkLoadComplete.
        if (!inactivePack)
            ++m_superManifestsFailed;
        appendReworded(parser, loaderText("Error parsing super-manifest -- %1"), QUrl());
        return;
    }
    m_errors->append(parser.errors());
    requestSuperManifestEntries(url, tag, origin, parser);
}

// Requests the SDK list first, then entry by entry the capabilities, the manifest and the
// dependencies. The request methods drop duplicates, so a URL can be in the logged list without a
// new download.
void ManifestLoader::requestSuperManifestEntries(const QUrl &url, int tag, const ManifestOrigin &origin,
                                                 const SuperManParser &parser)
{
    QList<QUrl> logged;
    const QUrl sdkList = parser.sdkListUrl();
    if (!sdkList.isEmpty()) {
        // A super manifest from the user's file may not bring SDKs: its list is left out with an
        // INFO finding, while its entries are still processed.
        if (origin.source.kind == ManifestSource::User) {
            const QUrl shown = urlFromLocation(sdkList.toString(), m_locMgr.userManifestLocFile().absoluteDir());
            m_errors->append(QueryAPIError(
                LoggingLevels::INFO,
                loaderText("Defining SDKs in the manifest.loc file is not supported, and the supermanifest (%1) "
                           "defines SDK manifest (%2). Skipping processing the SDK manifest (%2), and continue "
                           "processing the supermanifest (%1).")
                    .arg(urlForDisplay(url), urlForDisplay(shown))));
        } else if (!skipsNamedDocument(url, sdkList, origin, true)) {
            const QUrl resolved = url.resolved(sdkList);
            requestSdkList(resolved, origin.precedence, inheritedSource(origin.source, resolved));
            logged.append(resolved);
        }
    }
    // An SDK-only load stops here: entries are neither requested nor written to the log.
    if (m_sdkOnly)
        return;

    for (const ManifestListEntry &entry : parser.manifestEntries()) {
        // A skipped main document takes its capability and dependency documents with it, whereas a
        // skipped capability or dependency document leaves the main one in place.
        if (skipsNamedDocument(url, entry.uri, origin, true))
            continue;
        QUrl capabilities;
        if (!entry.capabilityUrl.isEmpty() && !skipsNamedDocument(url, entry.capabilityUrl, origin, false)) {
            capabilities = url.resolved(entry.capabilityUrl);
            // Asked for before the manifest that needs it, because processItemManifest takes from
            // the capability table what is there when the manifest arrives.
            requestCapabilities(capabilities);
            logged.append(entry.capabilityUrl);
        }
        const QUrl item = url.resolved(entry.uri);
        requestManifest(item, capabilities, -tag, origin.precedence, inheritedSource(origin.source, item));
        logged.append(entry.uri);
        if (!entry.dependencyUrl.isEmpty() && !skipsNamedDocument(url, entry.dependencyUrl, origin, false)) {
            const QUrl dependencies = url.resolved(entry.dependencyUrl);
            // The dependency document goes through the same table and parser as an item manifest,
            // with an empty URL in place of capabilities.
            requestManifest(dependencies, QUrl(), -tag, origin.precedence,
                            inheritedSource(origin.source, dependencies));
            logged.append(entry.dependencyUrl);
        }
    }
    logManifestUrls(logged, url, tag);
}

// The tag has only said that this is no super manifest; the table that holds the URL tells the
// kind of document and so the parser. The branches count the document as finished themselves, so a
// new kind must do so too or the load will not end.
void ManifestLoader::processManifest(const QUrl &url, const QByteArray &data)
{
    if (m_manifestRequests.contains(url)) {
        processItemManifest(url, data);
    } else if (m_capabilityManifests.contains(url)) {
        ++m_manifestsFinished;
        m_capabilityManifests[url] = parseCapabilitiesManifest(data, urlForDisplay(url), *m_errors);
    } else if (m_sdkListRequests.contains(url)) {
        processSdkList(url, data);
    } else if (m_sdkManifestRequests.contains(url)) {
        processSdkManifest(url, data);
    } else {
        m_errors->append(QueryAPIError(
            LoggingLevels::ERROR,
            loaderText("Internal error: unable to find url in download list (%1)").arg(urlForDisplay(url))));
    }
}

// Parses an item manifest and hands its groups and dependencies to the maker. The document is
// counted first, so the early returns for a missing maker and for inactive packs do not hold up
// the load.
void ManifestLoader::processItemManifest(const QUrl &url, const QByteArray &data)
{
    ++m_manifestsFinished;
    const ManifestRequest request = m_manifestRequests.value(url);
    ManifestParser parser(*m_logger, url, data, request.precedence,
                          m_capabilityManifests.value(request.capabilityUrl), request.source, m_operatingMode,
                          m_settings);
    relaySteps(parser);
    // Whatever the parser kept is used, findings or not.
    parser.parse();
    m_errors->append(parser.errors());
    if (!m_maker)
        return;

    // Items of an inactive pack are recorded under the pack's guid by repository and commit, and
    // the return keeps their groups and dependencies out of the database.
    if (request.source.kind == ManifestSource::InactivePack) {
        const QString guid = m_packDb ? m_packDb->ignoredEarlyAccessPackGuidForPath(request.source.location)
                                      : QString();
        for (const ManifestGroupPtr &group : parser.groups()) {
            for (const ManifestItemPtr &item : group->items())
                m_maker->addInactivePackItem(guid, group->repoName(), item->commit());
        }
        return;
    }

    for (const ManifestGroupPtr &group : parser.groups()) {
        // Local content already holds the system's copy of this repository;
        // a pack's or the system's second copy would only compete with it.
        if (m_operatingMode == localContentMode && group->precedence() <= 1) {
            // Precedence 0 is the system, 1 a pack, 2 the user. A pack's group is passed over here
            // if the system's group for the same repository is already in; a group from the user's
            // file does not come this far and is added in any case.
            const ManifestGroupPtr existing = m_maker->groupByRepoName(group->repoName());
            if (existing && existing->precedence() == 0)
                continue;
        }
        // The maker's findings are logged here and copied into the error list with their level and
        // plain text.
        for (const QueryAPIError &finding : m_maker->addGroup(group, m_operatingMode)) {
            const QString text = QString::fromUtf8(finding.what());
            m_logger->writeMessage(finding.level(), 0, text);
            m_errors->append(QueryAPIError(finding.level(), text));
        }
    }
    // Dependencies are added after all groups of this manifest, including those whose depender was
    // in a group passed over above.
    for (const DependencyPair &pair : parser.dependencies())
        m_maker->addDependency(pair.depender->pair(), pair.dependee->pair());
    m_skippedFlowVersion1Items.unite(parser.skippedFlowVersion1Items());
}

// Requests the SDK manifests named in a list, resolved against the list's own URL. They take over
// the list's source unchanged, as it was already adapted when the list was requested. If the parse
// fails, none are requested.
void ManifestLoader::processSdkList(const QUrl &url, const QByteArray &data)
{
    ++m_manifestsFinished;
    SdkListManifestParser parser(*m_logger, QString::fromUtf8(data), url);
    relaySteps(parser);
    if (!parser.parse()) {
        appendReworded(parser, loaderText("Error parsing manifest %1 - %2"), url);
        return;
    }
    m_errors->append(parser.errors());
    const ManifestOrigin origin = m_sdkListRequests.value(url);
    for (const QUrl &written : parser.manifestUrls()) {
        if (written.isEmpty() || skipsNamedDocument(url, written, origin, false))
            continue;
        requestSdkManifest(url.resolved(written), origin.precedence, origin.source);
    }
}

// A failed parse stores nothing. For an inactive pack the document is parsed for its findings, but
// its SDK groups are not added.
void ManifestLoader::processSdkManifest(const QUrl &url, const QByteArray &data)
{
    ++m_manifestsFinished;
    const ManifestOrigin origin = m_sdkManifestRequests.value(url);
    SdkManifestParser parser(*m_logger, data, url, origin.precedence, origin.source, m_operatingMode);
    relaySteps(parser);
    if (!parser.parse()) {
        appendReworded(parser, loaderText("Error parsing manifest %1 - %2"), url);
        return;
    }
    m_errors->append(parser.errors());
    if (m_maker && origin.source.kind != ManifestSource::InactivePack)
        m_maker->addSdkGroups(parser.sdkGroups(), *m_errors);
}

// This and the next two methods write the text to the log at DEBUG level and then emit the
// matching signal. Code that emits a signal directly has to log for itself, as onDownloadRetried
// does through logRetry.
void ManifestLoader::reportStartStep(int level, const QString &text)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, level, text);
    emit startStep(level, text);
}

void ManifestLoader::reportFinishStep(int level, const QString &text, bool success)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, level, text);
    emit finishStep(level, text, success);
}

void ManifestLoader::reportVerboseOutput(int level, const QString &text)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, level, text);
    emit verboseOutput(level, text);
}

// One beginMessage covers all parts: a part with another after it closes with LineBreak, the last
// one without. The other log methods below follow the same pattern. The document itself follows as
// a separate message, unless it is empty.
void ManifestLoader::logDownloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                                         int tag)
{
    Logger &log = *m_logger;
    log.beginMessage(LoggingLevels::INFO, 0);
    log << QStringLiteral("download complete: id %1, size %2 bytes")
               .arg(QString::number(id), QString::number(data.size()));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("original URL '%1'").arg(urlForDisplay(orig));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("final URL '%1'").arg(urlForDisplay(final));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("client data: '%1'").arg(tag);
    log.endMessage();
    if (!data.isEmpty())
        log.writeMessage(LoggingLevels::INFO, 0, QString::fromUtf8(data));
}

// URLs pass through urlForDisplay and error texts through messageWithoutUserInfo before they are
// written, here as in the findings; new messages should keep to this.
void ManifestLoader::logDownloadError(int id, const QUrl &orig, const QUrl &final, const QString &err)
{
    Logger &log = *m_logger;
    log.beginMessage(LoggingLevels::ERROR, 0);
    log << QStringLiteral("download error: id %1").arg(id);
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("original URL '%1'").arg(urlForDisplay(orig));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("final URL '%1'").arg(urlForDisplay(final));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("error - %1").arg(messageWithoutUserInfo(err, orig));
    log.endMessage();
}

// With several hops prev differs from orig: prev is the address that sent this redirect, orig the
// one the load asked for.
void ManifestLoader::logRedirect(int id, int code, const QUrl &orig, const QUrl &prev, const QUrl &final)
{
    Logger &log = *m_logger;
    log.beginMessage(LoggingLevels::INFO, 0);
    log << QStringLiteral("download redirect: id %1, code %2").arg(QString::number(id), QString::number(code));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("original URL '%1'").arg(urlForDisplay(orig));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("previous URL '%1'").arg(urlForDisplay(prev));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("new URL '%1'").arg(urlForDisplay(final));
    log.endMessage();
}

void ManifestLoader::logRetry(const QUrl &orig, const QUrl &final, const QString &err)
{
    Logger &log = *m_logger;
    log.beginMessage(LoggingLevels::INFO, 0);
    log << QStringLiteral("download retry:original URL '%1'").arg(urlForDisplay(orig));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("new URL '%1'").arg(urlForDisplay(final));
    log.endMessage(Logger::LineBreak);
    log << QStringLiteral("error - %1").arg(messageWithoutUserInfo(err, final));
    log.endMessage();
}

// The line break comes before each URL, not after it, so the message ends without a blank line,
// and an empty list gives the heading alone.
void ManifestLoader::logManifestUrls(const QList<QUrl> &urls, const QUrl &superManifestUrl, int tag)
{
    Logger &log = *m_logger;
    log.beginMessage(LoggingLevels::INFO, 0);
    log << QStringLiteral("Read %1 manifest urls from %2.")
               .arg(QString::number(urls.size()), urlForDisplay(superManifestUrl));
    for (const QUrl &url : urls) {
        log.endMessage(Logger::LineBreak);
        log << QStringLiteral("Manifest url: %1 (urlcode: %2)").arg(urlForDisplay(url), QString::number(tag));
    }
    log.endMessage();
}

} // namespace varentek::lvx::lvxqueryapi
