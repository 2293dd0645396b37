// Device change, migration and configurator runs of the board support model.

#include "bsp/bspdatamodel.h"

#include "bsp/bspservices.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/bsp/bspdependencies.h"
#include "queryapi/bsp/bspdevicechange.h"
#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"

#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

namespace {

// On a clash the entry of `from` wins, so a file picked by an answered question replaces the
// template's own under the same key.
void mergeFiles(QHash<QString, QString> &into, const QHash<QString, QString> &from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into.insert(it.key(), it.value());
}

} // namespace

bool BSPDataModel::requireIdle()
{
    if (!isBusy())
        return true;
    addError(text("Please wait while the current operation completes."));
    return false;
}

bool BSPDataModel::runConfigurator(const QString &shortName)
{
    if (!requireLoaded() || !requireIdle())
        return false;
    const std::shared_ptr<BSPConfiguratorInfo> info =
        findBspConfigurator(m_designConfigurators, m_bspConfigurators, shortName, *m_errors);
    if (!info)
        return false;
    // Stored in the member at once, which makes isBusy() true; a null result leaves the model
    // idle.
    m_runner = createBspConfiguratorRunner(*info, bspQueryEnvironment(), *m_errors);
    if (!m_runner)
        return false;
    // Connected before the start, so that no early output or finish is missed.
    connect(m_runner.get(), &ProgramRunner::finished, this, &BSPDataModel::runnerFinishedSlot);
    connect(m_runner.get(), &ProgramRunner::standardOutReady, this, &BSPDataModel::standardOutReadySlot);
    connect(m_runner.get(), &ProgramRunner::standardErrorReady, this, &BSPDataModel::standardErrorReadySlot);
    m_runner->start(ProgramRunner::Asynchronous);
    return true;
}

void BSPDataModel::runnerFinishedSlot(std::shared_ptr<const Program>, bool success)
{
    // The helper reaches the model through callbacks. The device list for the new search of design
    // files is read when the callback runs, not here.
    endBspConfiguratorRun(this, m_runner, success, m_designConfigurators,
                          {[this](bool ok) { emit runnerFinished(ok); }, [this] { return findDesignFiles(mpnList()); },
                           [this] { emit errorDetected(); }, [this] { emit designFilesChanged(); }});
}

void BSPDataModel::standardOutReadySlot(std::shared_ptr<const Program>, const QString &output)
{
    emit standardOutReady(output);
}

void BSPDataModel::standardErrorReadySlot(std::shared_ptr<const Program>, const QString &output)
{
    emit standardErrorReady(output);
}

bool BSPDataModel::changeDevices(const QString &mpn, const QString &additionalMpn)
{
    // A running configurator keeps its runner; replacing it would drop the run.
    if (!requireIdle())
        return false;
    if (!findDesignFiles({mpn, additionalMpn}))
        return false;
    if (m_designConfigurators.isEmpty() && m_bspConfigurators.isEmpty())
        return true;
    const std::shared_ptr<IToolDb> tools = bspToolsDatabase();
    return runDeviceChangeAndWait(m_runner, tools.get(), m_designDir, mpn, additionalMpn, m_deviceChangeTimeout,
                                  {[this](const QString &text) { emit standardOutReady(text); },
                                   [this](const QString &text) { emit standardErrorReady(text); }},
                                  *m_errors);
}

// Works in stages: gather the old and new template with their question files, edit the make file,
// run the device change, then swap the template files and update the JSON description. Template
// errors surface in the first stage, before the make file is touched. The restore covers the make
// file edits and a failed device change.
bool BSPDataModel::migrateDevice(const QString &mpn, const QString &additionalMpn,
                                 const QMap<QString, QStringList> &variables, const QStringList &configurators,
                                 const QStringList &removeCapabilities, const QStringList &addCapabilities,
                                 bool skipCurrentTemplate, QString templateId, QString templateVersion)
{
    if (!requireLoaded() || !requireIdle())
        return false;
    if (!m_migrationMap.contains(mpn)) {
        addError(text("Internal error: Migration map did not contain %1.").arg(mpn));
        return false;
    }
    const QString questionsFailed = text("The component/define questions could not be retrieved.");
    QList<TemplateQuestionAnswer> currentQuestions;
    QHash<QString, QString> currentSelectionFiles;
    // Skipping leaves the current questions and files empty, so nothing is treated as old further
    // down.
    if (!skipCurrentTemplate) {
        if (!templateQuestions(mpnList(), currentQuestions)) {
            addError(questionsFailed);
            return false;
        }
        currentSelectionFiles = filesForSelection(currentQuestions, bspComponents(), bspDefines());
    }

    TemplateData currentTemplate;
    TemplateData newTemplate;
    try {
        // Folder and version are checked here only for a template looked up from the device; an
        // identifier from the caller goes straight on to the evaluation.
        if (templateId.isEmpty()) {
            templateId = templateIdForDevice(mpn);
            const auto versions = m_templateDirs.constFind(templateId);
            if (versions == m_templateDirs.constEnd()) {
                addError(text("Internal error: Template %1 has not been loaded.").arg(templateId));
                return false;
            }
            if (!templateVersion.isEmpty() && !versions->contains(templateVersion)) {
                addError(text("Internal error: Template %1 has been loaded, but version %2 has not.")
                             .arg(templateId, templateVersion));
                return false;
            }
        }
        if (templateVersion.isEmpty())
            templateVersion = templateVersionForDevice(mpn, templateId);
        if (!skipCurrentTemplate) {
            const QString currentMpn = mainMpn();
            const QString currentId = templateIdForDevice(currentMpn);
            currentTemplate =
                evaluatedTemplate(currentMpn, currentId, templateVersionForDevice(currentMpn, currentId));
        }
        newTemplate = evaluatedTemplate(mpn, templateId, templateVersion);
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        reportOldTemplateHint();
        return false;
    }

    QHash<QString, QString> oldFiles = currentTemplate.files;
    mergeFiles(oldFiles, currentSelectionFiles);

    QStringList newMpns{mpn};
    if (!additionalMpn.isEmpty())
        newMpns.append(additionalMpn);
    QList<TemplateQuestionAnswer> newQuestions;
    if (!templateQuestions(newMpns, newQuestions)) {
        addError(questionsFailed);
        return false;
    }
    const auto optionNames = [](const QList<TemplateQuestionAnswer> &questions) {
        QSet<QString> names;
        for (const TemplateQuestionAnswer &question : questions) {
            for (const TemplateQuestionOption &option : question.options)
                names.insert(option.name);
        }
        return names;
    };
    const QSet<QString> currentNames = optionNames(currentQuestions);
    const QSet<QString> newNames = optionNames(newQuestions);
    const auto withoutDropped = [&](QStringList values) {
        // Drops a value only if an old question offered it and no new one does. With old options
        // A, B and new options B, C, the list A, B, X becomes B, X: X was never an option, so it
        // is not the old template's to take away.
        values.removeIf([&](const QString &value) { return currentNames.contains(value) && !newNames.contains(value); });
        return values;
    };
    const QStringList components = bspComponents();
    const QStringList defines = bspDefines();
    const QStringList newComponents = withoutDropped(components);
    const QStringList newDefines = withoutDropped(defines);
    QHash<QString, QString> newFiles = newTemplate.files;
    // The unfiltered lists can be used here: what withoutDropped() takes out names no option of
    // the new questions.
    mergeFiles(newFiles, filesForSelection(newQuestions, components, defines));

    // Both sets are checked before the first edit, so a missing file stops the migration while the
    // make file is as it was.
    if (!checkTemplateFiles(oldFiles, newFiles))
        return false;

    // The copy and the old part number are taken before the edits, which may change both.
    const BspMakefile keptMakefile = m_makefile;
    // What the old template files were filled in with.
    const QString oldMpn = mainMpn();
    m_configuratorNames = configurators;
    // The order matters: the device change runs last, with the new values already set, and the
    // first failure skips the rest.
    const bool changed = setBspComponents(newComponents) && setBspDefines(newDefines) && setVariables(variables)
                         && changeDevices(mpn, additionalMpn);
    if (!changed) {
        // Takes the edits back in memory; the write after it brings bsp.mk into line. Its result
        // is not needed, as the migration has failed anyway.
        m_makefile.restoreEdits(keptMakefile);
        writeMakefile();
        return false;
    }
    // Runs only once the device change has succeeded, because the restore above covers the make
    // file but no template files.
    if (!updateTemplateFiles(oldFiles, newFiles, mpn, oldMpn))
        return false;

    QStringList capabilities;
    if (!m_bspJson.capabilities(capabilities))
        return false;
    // Removal goes before the additions, so a capability named in both lists ends up present.
    for (const QString &capability : removeCapabilities)
        capabilities.removeAll(capability);
    capabilities += addCapabilities;
    std::sort(capabilities.begin(), capabilities.end());
    return m_bspJson.setCapabilities(capabilities) && m_bspJson.setTemplate(templateId, templateVersion)
           && m_bspJson.write();
}

// Applies the difference between the old and the new template to `current` and keeps requests that
// neither template brought in. The error returns hand back `current` unchanged, so a caller has to
// look at the error list to tell a failure from a migration without changes.
QList<std::shared_ptr<AssetRequest>> BSPDataModel::migratedDependencies(const QStringList &oldMpns,
                                                                       const QStringList &newMpns,
                                                                       QList<std::shared_ptr<AssetRequest>> current,
                                                                       QString templateId, QString templateVersion)
{
    const QDir deps(m_bspDir.absoluteFilePath(QStringLiteral("deps/")));
    TemplateData oldTemplate;
    TemplateData newTemplate;
    try {
        const QString oldMpn = oldMpns.value(0);
        const QString newMpn = newMpns.value(0);
        const QString oldId = templateIdForDevice(oldMpn);
        oldTemplate = evaluatedTemplate(oldMpn, oldId, templateVersionForDevice(oldMpn, oldId));
        if (templateId.isEmpty())
            templateId = templateIdForDevice(newMpn);
        if (templateVersion.isEmpty())
            templateVersion = templateVersionForDevice(newMpn, templateId);
        newTemplate = evaluatedTemplate(newMpn, templateId, templateVersion);
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        reportOldTemplateHint();
        return current;
    }

    QList<std::shared_ptr<AssetRequest>> oldRequests = readDependencyRequests(oldTemplate.dependencyFiles);
    QList<std::shared_ptr<AssetRequest>> newRequests = readDependencyRequests(newTemplate.dependencyFiles);
    // After this the old list holds what to take out and the new list what to add; requests common
    // to both templates stay as they are in `current`.
    removeCommonRequests(newRequests, oldRequests);
    QList<std::shared_ptr<AssetRequest>> result = current;
    for (const std::shared_ptr<AssetRequest> &old : oldRequests) {
        const auto named = std::find_if(result.begin(), result.end(), [&](const std::shared_ptr<AssetRequest> &request) {
            // Matched by repository name, not by the whole request, so an entry set to another
            // version is still found. If the old template asks for X and the new one for Y, a
            // current list of X at a changed version and Z becomes Z and the locked Y.
            return request->repoName() == old->repoName();
        });
        if (named != result.end())
            result.erase(named);
    }
    if (newRequests.isEmpty())
        return result;
    const std::shared_ptr<ManifestDb> db = bspManifestDatabase();
    if (!db) {
        addError(text("The manifest database is not available."));
        return current;
    }
    const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::create(m_bspDir, deps, db, *m_errors);
    if (!locks)
        return current;
    for (const std::shared_ptr<AssetRequest> &request : newRequests) {
        // A request that gets no lock is left out; the remaining ones are still tried.
        if (AssetRequestPtr locked = locks->latestLock(request, true))
            result.append(locked);
    }
    return result;
}

std::set<QString> BSPDataModel::targetDevices()
{
    const QString main = mainMpn();
    QString templateId;
    try {
        templateId = templateIdForDevice(main);
        // Called for its exception alone: a template without a usable version gives no targets.
        // The catch adds no error, since for this query it just means an empty answer.
        templateVersionForDevice(main, templateId);
    } catch (const std::runtime_error &) {
        return {};
    }
    const auto entry = m_migrationMap.constFind(main);
    if (entry == m_migrationMap.constEnd())
        return {};
    // While the board uses the template of its migration entry and that group is known, just this
    // group counts; otherwise the target groups do. With templateGroup G1 and targetGroups G2, G3,
    // a board on templateId gets the devices of G1, a board on another template those of G2 and
    // G3.
    const QStringList groups = templateId == entry->templateId && m_deviceGroups.contains(entry->templateGroup)
                                   ? QStringList{entry->templateGroup}
                                   : entry->targetGroups;
    // A set, so a device in two groups appears once. Groups without an entry add nothing, and the
    // current device is not filtered out.
    std::set<QString> devices;
    for (const QString &group : groups) {
        const auto found = m_deviceGroups.constFind(group);
        if (found != m_deviceGroups.constEnd())
            devices.insert(found->begin(), found->end());
    }
    return devices;
}

// Treats an answer as a swap of one option for another, first in the make file variable, then in
// the template files. bsp.mk is written once, after the loop.
bool BSPDataModel::setQuestionAnswers(const QList<TemplateQuestionAnswer> &questions, const QStringList &answers)
{
    if (!requireLoaded())
        return false;
    for (qsizetype i = 0; i < answers.size() && i < questions.size(); ++i) {
        const TemplateQuestionAnswer &question = questions.at(i);
        const QString &answer = answers.at(i);
        const QString variable = question.isComponent ? QStringLiteral("BSP_COMPONENTS") : QStringLiteral("BSP_DEFINES");
        QStringList optionNames;
        for (const TemplateQuestionOption &option : question.options)
            optionNames.append(option.name);
        // Gives the position of the option recorded until now, negative if there was none; the
        // files of that option are the old ones.
        const qsizetype recorded = m_makefile.recordAnswer(variable, optionNames, answer);
        // An answer that is no option gives -1 and so no new files. With options a, b, a recorded
        // and b as the answer, the files of a are the old set and those of b the new one.
        const qsizetype chosen = optionNames.indexOf(answer);
        const QHash<QString, QString> oldFiles =
            recorded < 0 ? QHash<QString, QString>() : question.options.at(recorded).files;
        const QHash<QString, QString> newFiles =
            chosen < 0 ? QHash<QString, QString>() : question.options.at(chosen).files;
        if (!updateTemplateFiles(oldFiles, newFiles, mainMpn()))
            return false;
    }
    return writeMakefile();
}

bool BSPDataModel::setLibraries(const QString &applicationDir, const QStringList &libraryDirs)
{
    if (!libraryDirs.isEmpty()) {
        QStringList descriptions;
        // The application's description is optional, so its absence is no error; a library folder
        // with neither file is one.
        const QString applicationProps = QDir(applicationDir).absoluteFilePath(QStringLiteral("props.json"));
        if (QFileInfo(applicationProps).isFile())
            descriptions.append(applicationProps);
        for (const QString &libraryDir : libraryDirs) {
            const QDir dir(libraryDir);
            // props.json wins when a folder has both files, so a folder adds one path at most.
            if (QFileInfo(dir.filePath(QStringLiteral("props.json"))).isFile()) {
                descriptions.append(dir.absoluteFilePath(QStringLiteral("props.json")));
            } else if (QFileInfo(dir.filePath(QStringLiteral("devicesupport.xml"))).isFile()) {
                descriptions.append(dir.absoluteFilePath(QStringLiteral("devicesupport.xml")));
            } else {
                addError(text("Directory %1 contained neither %2 nor %3")
                             .arg(libraryDir, QStringLiteral("props.json"), QStringLiteral("devicesupport.xml")));
                return false;
            }
        }
        // Reached only if each library folder had a description, so a failure leaves the earlier
        // paths in place. An application in /app with props.json and a library in /lib with just
        // the XML file give /app/props.json,/lib/devicesupport.xml.
        m_deviceSupportLibs = descriptions.join(QLatin1Char(','));
        setDeviceLibraryPathsEnvironment(descriptions);
    }
    // Before a load there are no design files to search, so storing the paths is enough.
    if (!isLoaded())
        return true;
    return findDesignFiles(mpnList());
}

bool BSPDataModel::setCapabilities(const QStringList &capabilities)
{
    return m_bspJson.setCapabilities(capabilities) && m_bspJson.write();
}

bool BSPDataModel::setChipValue(const QString &kind, const QString &value)
{
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return false;
    // Changes the map read from the description, so the other kinds survive; a kind not yet in it
    // is added.
    chips.insert(kind, value);
    return m_bspJson.setChips(chips) && m_bspJson.write();
}

} // namespace norda::config_toolkit
