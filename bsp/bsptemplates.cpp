// Template choice, evaluation, board creation and template files of the
// board support model.

#include "bsp/bspdatamodel.h"

#include "bsp/bspservices.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/bsp/bsptemplatefiles.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

// Lets TemplateKey serve as a hash key for m_templateCache. Any field that takes part in comparing
// keys and is added later belongs here too, or the cache gains needless collisions.
size_t qHash(const TemplateKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.mpn, key.templateId, key.version);
}

namespace {

// Has to match the prefix that nameTest checks, or boards made by createBsp could not be loaded
// again.
const QString boardFolderPrefix = QStringLiteral("TARGET_");

// The message travels as UTF-8, and createBsp and templateQuestions turn it back with fromUtf8
// where they catch it.
[[noreturn]] void throwModelError(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

void BSPDataModel::setMigrationData(const MigrationMap &migrationMap, const DeviceGroups &deviceGroups)
{
    m_migrationMap = migrationMap;
    m_deviceGroups = deviceGroups;
}

// Adding a version that the template already has replaces its folder.
void BSPDataModel::addTemplateLocation(const QString &templateId, const QString &version, const QString &path)
{
    m_templateDirs[templateId].insert(version, QDir(path));
}

// Throws std::runtime_error when the device is unknown or the current board has no stored
// template, so callers need a catch.
QString BSPDataModel::templateIdForDevice(const QString &mpn)
{
    const QString currentMpn = mpnList().isEmpty() ? QString() : mainMpn();
    QString storedId;
    QString storedVersion;
    const bool stored = m_bspJson.templateIdentity(storedId, storedVersion);
    if (mpn == currentMpn) {
        if (!stored)
            throwModelError(text("Internal error: Invalid BSP props.json."));
        return storedId;
    }
    const auto entry = m_migrationMap.constFind(mpn);
    if (entry == m_migrationMap.constEnd())
        throwModelError(text("Device %1 not found.").arg(mpn));
    // A board that uses the template the map gives its current device moves to the new device's
    // matching one; any other board gets the default. Say A maps to T1, and B to T2 with default
    // D: going from A to B gives T2 if the board stores T1, and D if it stores X.
    if (stored && storedId == m_migrationMap.value(currentMpn).templateId)
        return entry->templateId;
    return entry->defaultTemplateId;
}

// A board stays on its stored version as long as the template is the same and that version has a
// known folder. Otherwise the last version is taken, or an empty string if the template has none.
// The device plays no part in the choice.
QString BSPDataModel::templateVersionForDevice(const QString &, const QString &templateId)
{
    const QMap<QString, QDir> versions = m_templateDirs.value(templateId);
    QString storedId;
    QString storedVersion;
    if (m_bspJson.templateIdentity(storedId, storedVersion) && storedId == templateId
        && versions.contains(storedVersion)) {
        return storedVersion;
    }
    // Versions count in text order: "2.10" is older than "2.9".
    return versions.isEmpty() ? QString() : versions.lastKey();
}

// Evaluates a template once for each device, template and version, then answers from the cache.
// The reference points into that cache and a later insertion may move the entry, so both callers
// copy the data. Errors are thrown before the insertion, which means a failed evaluation is never
// cached and is tried again next time.
const TemplateData &BSPDataModel::evaluatedTemplate(const QString &mpn, const QString &templateId,
                                                    const QString &version)
{
    const TemplateKey key{mpn, templateId, version};
    if (const auto cached = m_templateCache.constFind(key); cached != m_templateCache.constEnd())
        return *cached;
    const auto entry = m_migrationMap.constFind(mpn);
    if (entry == m_migrationMap.constEnd())
        throwModelError(text("Device %1 not found.").arg(mpn));
    const auto versions = m_templateDirs.constFind(templateId);
    if (versions == m_templateDirs.constEnd() || !versions->contains(version))
        throwModelError(text("Template %1 not loaded.").arg(templateId));
    const QDir folder = versions->value(version);

    TemplateData data = TemplateJson(folder.filePath(QStringLiteral("props.json")))
                            .evaluateTemplateForDevice(entry->parameters);
    // The loop changes the values, which are sources in the template folder. The keys are
    // destinations inside the board and stay relative.
    for (TemplateFileMap *files : {&data.files, &data.initFiles}) {
        for (QString &source : *files)
            source = folder.absoluteFilePath(source);
    }
    for (QString &path : data.dependencyFiles)
        path = folder.absoluteFilePath(path);
    return *m_templateCache.insert(key, data);
}

// Builds the board in a fixed order: make the folder, copy the init files, write the dependency
// requests, then stamp props.json with the tools version and the template. The folder starts out
// new, so the props.json read near the end must have been put there by the earlier steps.
bool BSPDataModel::createBsp(const QString &name, const QDir &parent, const QString &mpn,
                             const QString &minToolsVersion, const QString &templateId, const QString &version)
{
    // For failures before the folder exists; later ones go through failCreated, which removes the
    // folder as well.
    const auto fail = [this](const QString &message) {
        addError(message);
        reset();
        return false;
    };
    // The name is given without the prefix: demo becomes TARGET_demo, while TARGET_demo would
    // become TARGET_TARGET_demo.
    if (name.startsWith(boardFolderPrefix))
        return fail(text("BSP name %1 begins with %2.").arg(name, boardFolderPrefix));
    if (!parent.exists())
        return fail(text("Directory %1 does not exist.").arg(parent.absolutePath()));
    const QString folderName = boardFolderPrefix + name;
    // The parent is the user's choice; the board below it is made, and on a
    // failure taken away, through the parent's handle, never through a link.
    const OutsideTree parentTree = OutsideTree::open(parent.absolutePath());
    const QByteArray createdName = QFile::encodeName(folderName);
    // removeCreated deletes the whole tree of this name, so it may be used only after this call
    // has succeeded.
    if (!parentTree.makeNewFolder(createdName).ok())
        return fail(text("Cannot create %1 in %2.").arg(name, parent.absolutePath()));

    // From here on a failure takes away the folder this call made, so that
    // the user can try again under the same name.
    const auto removeCreated = [&parentTree, &createdName] { parentTree.removeTree(createdName); };
    const auto failCreated = [&](const QString &message) {
        removeCreated();
        return fail(message);
    };

    m_bspDir = parent;
    if (!m_bspDir.cd(folderName))
        return failCreated(text("Did not contain a '%1' directory.").arg(folderName));
    m_bspName = name;

    TemplateData data;
    try {
        data = evaluatedTemplate(mpn, templateId, version);
    } catch (const std::runtime_error &error) {
        // The exact cause is added first and the general message follows it.
        addError(QString::fromUtf8(error.what()));
        return failCreated(text("This MPN cannot be used to create a BSP."));
    }
    if (data.initFiles.isEmpty())
        return failCreated(text("%1 is not currently supported in chip flow.").arg(mpn));
    // The old file set is empty because a new board has nothing to replace.
    if (!updateTemplateFiles({}, data.initFiles, mpn)) {
        removeCreated();
        return false;
    }

    const AssetRequestList requests = readDependencyRequests(data.dependencyFiles);
    // A template without dependency requests needs no manifest database, so such a board can be
    // created with no environment installed.
    if (!requests.isEmpty()) {
        const std::shared_ptr<ManifestDb> db = bspManifestDatabase();
        if (!db)
            return failCreated(text("The manifest database is not available."));
        const QDir deps(m_bspDir.absoluteFilePath(QStringLiteral("deps/")));
        const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::create(m_bspDir, deps, db, *m_errors);
        // Both calls receive m_errors, so the cleanup is spelled out here instead of using
        // failCreated, which would need a message of its own.
        if (!locks || !writeAssetRequestFiles(requests, m_bspDir, deps, *locks, *db, true, *m_errors)) {
            removeCreated();
            reset();
            return false;
        }
    }

    // Drops what an earlier board left in the model; this method does not parse the new make file.
    m_makefile.clear();
    m_dependencies.clear();
    const QString propsPath = m_bspDir.absoluteFilePath(QStringLiteral("props.json"));
    if (!m_bspJson.read(propsPath))
        return failCreated(text("Cannot open %1.").arg(propsPath));
    // The identity stored here is what templateIdForDevice and templateVersionForDevice read back
    // later.
    if (!m_bspJson.setMinTools(minToolsVersion) || !m_bspJson.setTemplate(templateId, version))
        return failCreated(text("%1 is malformed and cannot be edited.").arg(propsPath));
    if (!m_bspJson.write())
        return failCreated(text("Cannot save %1.").arg(propsPath));
    return true;
}

bool BSPDataModel::copyTemplateFile(const QString &source, const QString &destination, const QString &mpn)
{
    // The full qualification is needed, as the bare name would find this method and hide the
    // library function.
    return varentek::lvx::lvxqueryapi::copyTemplateFile(m_bspDir, source, destination, mpn, *m_errors);
}

bool BSPDataModel::updateTemplateFiles(QHash<QString, QString> oldFiles, QHash<QString, QString> newFiles,
                                       const QString &mpn, const QString &oldMpn)
{
    // Checked before anything is copied, so a refused set of files leaves the board untouched.
    if (!checkTemplateFiles(oldFiles, newFiles))
        return false;
    return varentek::lvx::lvxqueryapi::updateTemplateFiles(m_bspDir, oldFiles, std::move(newFiles), mpn, *m_errors,
                                                           oldMpn);
}

// Keeps the order of the paths but leaves out a file that yields no request, so the result can be
// shorter than the input.
QList<std::shared_ptr<AssetRequest>> BSPDataModel::readDependencyRequests(const QStringList &paths)
{
    QList<std::shared_ptr<AssetRequest>> requests;
    for (const QString &path : paths) {
        if (AssetRequestPtr request = readLvxFile(path, false, *m_errors))
            requests.append(request);
    }
    return requests;
}

// Only the first device decides which template is asked. The questions are appended, components
// before defines, and whatever the caller's list already held stays in it.
bool BSPDataModel::templateQuestions(const QStringList &mpns, QList<TemplateQuestionAnswer> &questions)
{
    if (!requireLoaded())
        return false;
    if (mpns.isEmpty()) {
        addError(text("No MPNs specified."));
        return false;
    }
    TemplateData data;
    try {
        const QString templateId = templateIdForDevice(mpns.first());
        data = evaluatedTemplate(mpns.first(), templateId, templateVersionForDevice(mpns.first(), templateId));
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        reportOldTemplateHint();
        return false;
    }
    for (const QList<TemplateQuestion> *list : {&data.componentQuestions, &data.defineQuestions}) {
        for (const TemplateQuestion &question : *list) {
            TemplateQuestionAnswer offered;
            // Assigns just the question part of the object, so the fields that
            // TemplateQuestionAnswer adds keep their initial values.
            static_cast<TemplateQuestion &>(offered) = question;
            questions.append(offered);
        }
    }
    return true;
}

// Collects the files of the chosen options, looking up component questions in components and the
// others in defines. If two chosen options name the same destination, the source of the later one
// stays.
QHash<QString, QString> BSPDataModel::filesForSelection(const QList<TemplateQuestionAnswer> &questions,
                                                        const QStringList &components, const QStringList &defines)
{
    QHash<QString, QString> files;
    for (const TemplateQuestionAnswer &question : questions) {
        const QStringList &selected = question.isComponent ? components : defines;
        for (const TemplateQuestionOption &option : question.options) {
            if (selected.contains(option.name)) {
                for (auto it = option.files.cbegin(); it != option.files.cend(); ++it)
                    files.insert(it.key(), it.value());
            }
        }
    }
    return files;
}

} // namespace norda::config_toolkit
