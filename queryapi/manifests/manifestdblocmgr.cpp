/*
 * Works out where the super-manifest lies for the operating mode, reports what is wrong with that
 * place and tries it with a download. The mode picks one of three locators; none keeps its result
 * here, so two calls can differ when a file or the environment changes in between. The location
 * check and the download check both start from that same choice. The download check runs on a
 * manager shared with other users, so it remembers its own ids and answers by signal.
 */
#include "queryapi/manifests/manifestdblocmgr.h"

#include "queryapi/contentlocations.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/downloaddeadline.h"
#include "queryapi/manifests/downloadrules.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/manifests/urldisplay.h"
#include "queryapi/platform.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/standardsettings.h"

#include <QCoreApplication>
#include <QDir>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString contentFolder = QStringLiteral("manifests-v2.X");
const QString offlineManifestName = QStringLiteral("lvx-super-manifest-fv2.xml");
const QString olderOfflineManifestName = QStringLiteral("lvx-super-manifest.xml");
const QString localContentManifestName = QStringLiteral("super-manifest-fv2.xml");
const QString manifestLocName = QStringLiteral("manifest.loc");

QString locText(const char *text)
{
    return QCoreApplication::translate("ManifestDbLocMgr", text);
}

QString existingFileOrEmpty(const QString &path)
{
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace

ManifestDbLocMgr::ManifestDbLocMgr(OperatingMode mode, const QString &userGuidePath,
                                   std::shared_ptr<ISettings> settings)
    : m_mode(mode)
    , m_userGuidePath(userGuidePath)
    , m_settings(std::move(settings))
{
}

ManifestDbLocMgr::~ManifestDbLocMgr() = default;

QUrl ManifestDbLocMgr::superManifestUrl() const
{
    if (m_mode == offlineMode)
        return offlineSuperManifestUrl();
    if (m_mode == localContentMode)
        return localContentSuperManifestUrl();
    return systemSuperManifestUrl();
}

QUrl ManifestDbLocMgr::localContentSuperManifestUrl() const
{
    // A relative storage path is completed against the current directory, so the resulting URL
    // holds an absolute path.
    const QDir storage(localContentPathSetting(m_settings));
    return QUrl::fromLocalFile(storage.absoluteFilePath(contentFolder + QLatin1Char('/') + localContentManifestName));
}

QUrl ManifestDbLocMgr::offlineSuperManifestUrl() const
{
    const QDir content(QDir(offlineContentPath()).filePath(contentFolder));
    // When both files exist the fv2 one wins; the other name is tried only in its absence.
    QString path = existingFileOrEmpty(content.filePath(offlineManifestName));
    if (path.isEmpty())
        path = existingFileOrEmpty(content.filePath(olderOfflineManifestName));
    // With neither file found the path is empty, and fromUserInput() makes an invalid URL of empty
    // text. The location check relies on that to notice missing offline content.
    return QUrl::fromUserInput(path, QString(), QUrl::DefaultResolution);
}

QUrl ManifestDbLocMgr::systemSuperManifestUrl() const
{
    // Trimmed before the test, so a variable holding only blanks counts as unset and the setting
    // gets its turn.
    QString text = qEnvironmentVariable("ZvRemoteManifestOverride").trimmed();
    if (text.isEmpty() && m_settings)
        text = m_settings->value(settingid::SystemManifestUrl).toString();
    if (text.isEmpty())
        text = publicSuperManifestUrl();
    // The home folder is the base for relative paths: "m.xml" becomes a file: URL when that file
    // exists there, and is otherwise read as a web address.
    return QUrl::fromUserInput(text, homeFolderPath(), QUrl::DefaultResolution);
}

QFileInfo ManifestDbLocMgr::userManifestLocFile() const
{
    QString path = manifestLocPathSetting(m_settings);
    // The setting may hold a file: URL or a plain path; QFileInfo needs a path, so the URL form is
    // converted first.
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path, QUrl::TolerantMode).toLocalFile();
    QFileInfo file;
    if (!path.isEmpty())
        file = QFileInfo(path);
    // An empty setting and one naming a file that is not there both go on to the home folder.
    if (file.exists())
        return file;
    const QString home = homeFolderPath();
    // With an empty home the candidates below would start at the root of the file system, as in
    // "/.lumivex/manifest.loc".
    if (home.isEmpty())
        return QFileInfo();
    // Both spellings are tried because some file systems tell upper from lower case; the
    // lower-case folder wins.
    for (const char *folder : {"/.lumivex/", "/.Lumivex/"}) {
        file = QFileInfo(QDir::cleanPath(home + QLatin1String(folder) + manifestLocName));
        if (file.exists())
            return file;
    }
    return QFileInfo();
}

bool ManifestDbLocMgr::localContentExists() const
{
    const QUrl url = localContentSuperManifestUrl();
    return url.scheme() == QLatin1String("file") && QFileInfo::exists(url.toLocalFile());
}

bool ManifestDbLocMgr::checkSuperManifestLocation(QueryAPIErrorList &errors)
{
    const QUrl url = superManifestUrl();
    // Only the URL's form decides the return value: a valid file: URL with no file behind it adds
    // a finding below and still returns true.
    const bool valid = url.isValid();
    if (!valid) {
        if (m_mode == offlineMode) {
            const QString dir = QDir(offlineContentPath()).absolutePath();
            // The directory is tested first, so a missing one is not reported as lacking content
            // as well.
            if (!QFileInfo::exists(dir))
                errors.append(QueryAPIError(LoggingLevels::ERROR,
                                            locText("The offline content directory is not found: [%1]").arg(dir)));
            else if (!offlineSuperManifestUrl().isValid())
                errors.append(QueryAPIError(
                    LoggingLevels::ERROR, locText("The valid offline content is not found in the dir: [%1]").arg(dir)));
        } else {
            errors.append(QueryAPIError(LoggingLevels::ERROR,
                                        locText("Invalid super manifest URI: [%1]").arg(urlForDisplay(url))));
        }
    }
    // An invalid offline URL is empty and has no scheme, so it skips this test and its cause is
    // not reported a second time.
    if (url.scheme() == QLatin1String("file") && !QFileInfo::exists(url.toLocalFile())) {
        if (m_mode == localContentMode)
            reportMissingLocalContent(errors);
        else
            errors.append(QueryAPIError(LoggingLevels::INFO,
                                        locText("Your system manifest file is %1 and that file doesn't exist.")
                                            .arg(QFileInfo(url.toLocalFile()).absoluteFilePath())));
    }
    return valid;
}

void ManifestDbLocMgr::reportMissingLocalContent(QueryAPIErrorList &errors)
{
    const QString storage = localContentPathSetting(m_settings);
    // The note brings its own leading space, so the sentence reads "user guide for more" without a
    // path and "user guide (/g.pdf) for more" with one.
    const QString guideNote = m_userGuidePath.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_userGuidePath);
    const QString text = locText("Local Content Storage mode cannot be used because there is no local content at "
                                 "'%1'. Create local content using the stockroom-cli tool.")
                             .arg(storage);
    // This arg() applies to the second sentence alone; the first already contains the storage
    // path, where a percent sign must not be read as a marker.
    QueryAPIError error(LoggingLevels::ERROR,
                        text + locText(" Refer to the user guide%1 for more details.").arg(guideNote));
    errors.append(error);

    const QString guideSentence = locText("See Local Content Storage CLI user guide for instructions on how to "
                                          "create your Local Content");
    const QString guide = m_userGuidePath.isEmpty() ? guideSentence
                                                    : ownFileLink(error, m_userGuidePath, guideSentence);
    // The display text is HTML, so the plain text with its storage path is escaped, while the
    // guide part goes in unescaped because it may be a link. Filling both in one arg() call keeps
    // a "%2" in the path from being replaced.
    error.setDisplayText(QStringLiteral("%1 %2.").arg(text.toHtmlEscaped(), guide));
    emit statusMessage(error);
}

void ManifestDbLocMgr::startSuperManifestCheck(DownloadManager &downloads, LvxCancelToken::ptr_t token)
{
    // Connecting on each call would pile up handlers, so it is done only when the manager changes.
    // The QPointer becomes null when its manager is destroyed, so a new manager at the same
    // address still counts as a change.
    if (m_checkDownloads != &downloads) {
        if (m_checkDownloads)
            disconnect(m_checkDownloads, nullptr, this, nullptr);
        m_checkDownloads = &downloads;
        // Each manager numbers its downloads from 1, so an id left from the former one could match
        // an unrelated download of the new one.
        m_checkIds.clear();
        connect(&downloads, &DownloadManager::downloadComplete, this, [this](int id) { onCheckEnded(id, true); });
        connect(&downloads, &DownloadManager::downloadError, this, [this](int id) { onCheckEnded(id, false); });
    }
    QString ignored;
    const int id = downloads.startDownload(superManifestUrl(), ignored, QVariant(), downloadTimeoutMs(),
                                           std::move(token), DownloadDeadline::forLoad(),
                                           ManifestParserBase::maxDocumentBytes());
    // A refused start brings no signal from the manager, so the answer is emitted here, before
    // this call returns; a receiver must already be connected. Storing an accepted id after the
    // start loses nothing, since the manager reports no end before it has returned the id.
    if (id < 0)
        emit superManifestCheckResult(false);
    else
        m_checkIds.insert(id);
}

void ManifestDbLocMgr::onCheckEnded(int id, bool available)
{
    // Ends of all the manager's downloads arrive here. remove() is true only for an id of a check,
    // and taking it out before the signal keeps that check from being answered twice.
    if (m_checkIds.remove(id))
        emit superManifestCheckResult(available);
}

} // namespace varentek::lvx::lvxqueryapi
