#pragma once

#include "queryapi/changes/iapplicationcreator.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logginglevels.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace varentek::lvx::lvxqueryapi {
class IToolDb;
class ProjectInfo;
} // namespace varentek::lvx::lvxqueryapi

namespace varentek::lvx::shared_toolkit {

class AppCreatorWrapper;
class EnvWrapper;
class ProjectChangeMgrWrapper;

// How the status console prints an error list announced by errorsOccurred:
// console line flags added to and removed from its defaults, and whether the
// list is announced at all.
struct ConsoleErrorOptions
{
    quint32 setFlags = 0;
    quint32 clearFlags = 0;
    bool enabled = false;

    friend bool operator==(const ConsoleErrorOptions &, const ConsoleErrorOptions &) = default;
};

// The one process-wide bundle of the suite's graphical tools. It owns the
// tools environment (through its wrapper), makes the application creator
// wrappers and one project change manager wrapper per project, and republishes
// their signals under the prefixes env, ac and pcm, so that a widget connects
// once and keeps its connections across reloads. It also collects the errors
// that the tools and the wrapped objects report: new errors, errors the user
// has seen, and persistent ones that only the end of the process removes; it
// announces what it records through errorsOccurred.
//
// Destroying the environment wrapper ends the environment for every holder of
// its handle, so the bundle replaces it only while nobody else holds it, a
// cached project wrapper or a creator wrapper it made (reloadEnvironment
// throws otherwise).
//
// Used from the main thread only. References returned by newErrors and
// seenErrorsFor stay valid until the next call of the same operation.
class LvxEnv : public QObject
{
    Q_OBJECT

public:
    ~LvxEnv() override;

    // The bundle, made on first use.
    static LvxEnv *instance();
    // Whether instance() was ever called.
    static bool isInstantiated();

    // Stored for the next reload and for wrappers made afterwards; `level`
    // also decides whether DEBUG entries are recorded (only at the largest
    // int).
    void setEnvironmentOptions(bool verboseGit, lvxqueryapi::LoggingLevels level);
    // Whether error lists that the environment wrapper announces are
    // recorded; every reload sets it back to true.
    void setRecordEnvironmentErrors(bool record);
    void setErrorSignalEnabled(bool enabled);
    // The bundle's announce options; during an emission of errorsOccurred
    // for a caller with options of its own, the caller's.
    ConsoleErrorOptions &consoleErrorOptions() { return m_consoleOptions; }
    static const ConsoleErrorOptions &noConsoleErrorOptions();

    void addErrors(const lvxqueryapi::QueryAPIErrorList &errors, const ConsoleErrorOptions &options,
                   bool allowDuplicates);
    // Errors of one application or project.
    void addNamedErrors(const lvxqueryapi::QueryAPIErrorList &errors, const QString &name,
                        const ConsoleErrorOptions &options, bool allowDuplicates);
    void addError(const lvxqueryapi::QueryAPIError &error, const ConsoleErrorOptions &options, bool allowDuplicates);
    void addNamedError(const lvxqueryapi::QueryAPIError &error, const QString &name,
                       const ConsoleErrorOptions &options, bool allowDuplicates);
    // Recorded as new and seen at once, and kept after clearErrors.
    void addPersistentErrors(const lvxqueryapi::QueryAPIErrorList &errors, const ConsoleErrorOptions &options);
    void addPersistentError(const lvxqueryapi::QueryAPIError &error, const ConsoleErrorOptions &options);

    // The unnamed new errors, then those of `name`, or of every name (in name
    // order) when `name` is absent or empty.
    const lvxqueryapi::QueryAPIErrorList &newErrors(const std::optional<QString> &name);
    lvxqueryapi::QueryAPIErrorList &seenErrors() { return m_seenErrorList; }
    const lvxqueryapi::QueryAPIErrorList &seenErrorsFor(const QString &name) const;
    lvxqueryapi::QueryAPIErrorList &persistentErrors() { return m_persistentErrorList; }

    // Entries of level ERROR or FATAL (WARNING) among the new errors, named
    // or not.
    quint64 errorCount() const;
    quint64 warningCount() const;

    // Replaces the environment wrapper by one over a new environment (made
    // before the old one ends) and drops the cached project wrappers, the
    // creator registrations, the new and seen errors and the tool database
    // override. Throws std::runtime_error, whose text is the broken rule,
    // while a project wrapper, creator wrapper, wrapper copy or handle copy
    // is still held elsewhere.
    void reloadEnvironment();
    // Empty before the first reload and after a failed one.
    std::shared_ptr<EnvWrapper> envWrapper() const { return m_wrapper; }
    // Owned by the caller; relayed through the ac signals until it goes.
    std::shared_ptr<AppCreatorWrapper> createAppCreatorWrapper(bool synchronous,
                                                               lvxqueryapi::LvxCancelToken::ptr_t cancelToken);
    // One cached wrapper per ProjectInfo object (not per folder) until the
    // next reload or a reload of the application data; its errors are
    // recorded under the project's folder name.
    std::shared_ptr<ProjectChangeMgrWrapper> projectChangeMgrWrapper(
        std::shared_ptr<const lvxqueryapi::ProjectInfo> project);

    // The override when one is set or there is no environment; otherwise the
    // environment's, which throws (std::runtime_error) when tools were not
    // loaded.
    std::shared_ptr<lvxqueryapi::IToolDb> toolDb() const;
    // Until the next reload.
    void setToolDb(std::shared_ptr<lvxqueryapi::IToolDb> toolDb) { m_toolDbOverride = std::move(toolDb); }

    // The answer comes once as superManifestCheck; without an environment it
    // is false, delivered later like a real one.
    void checkSuperManifest();

    void markErrorsSeen();
    // Drops the new and seen errors; persistent ones stay in persistentErrors.
    void clearErrors();
    void clearNewErrors();

signals:
    void operatingModeChanged(bool localContent, bool modeSwitchable);
    void envDataReady(varentek::lvx::lvxqueryapi::LoadFlags f);
    void envDataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors);
    void envStreamStdout(const QString &msg);
    void envStreamStderr(const QString &msg);
    void envStartStep(const QString &step);
    void envFinishStep(const QString &step, bool success);
    void envVerboseOutput(const QString &step);
    void acApplicationCreated(bool success);
    void acStreamStdout(const QString &msg);
    void acStreamStderr(const QString &msg);
    void acStartStep(const QString &step);
    void acFinishStep(const QString &step, bool success);
    void acVerboseOutput(const QString &step);
    void acStartingGitCommand(const QString &text);
    void acFinishedGitCommand(const QString &text, bool success);
    void acAppStructureReady(bool success, varentek::lvx::lvxqueryapi::AppStructure appStructure);
    void pcmCommitDone(bool success);
    void pcmStandardOutReady(const QString &text);
    void pcmStandardErrorReady(const QString &text);
    void pcmStartStep(const QString &step);
    void pcmFinishStep(const QString &step, bool success);
    void pcmVerboseOutput(const QString &step);
    void pcmStartingGitCommand(const QString &text);
    void pcmFinishedGitCommand(const QString &text, bool success);
    void pcmAssetComplete(const QString &asset);
    void errorsOccurred(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors,
                        std::optional<QString> appOrProjectName);
    void statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);
    void superManifestCheck(bool isAvailable);
    // The suite's settings store changed.
    void settingsChanged();

private slots:
    void onSuperManifestCheck(bool isAvailable);
    void onSettingsChanged();

private:
    LvxEnv();

    // The sharing rules; each throws std::runtime_error with the rule's text.
    void checkEnvUnshared() const;
    void checkProjectChangeMgrWrappersUnshared() const;
    void checkAppCreatorWrappersReleased() const;
    bool isProjectChangeMgrWrapperShared() const;

    void connectEnvWrapper();
    void registerAppCreatorWrapper(const std::shared_ptr<AppCreatorWrapper> &creator);
    void connectProjectChangeMgrWrapper(ProjectChangeMgrWrapper *projectWrapper);
    void onEnvDataReady(lvxqueryapi::LoadFlags f);

    // Ends the environment, its threads and child processes while the
    // application object still exists; the bundle itself outlives main().
    static void releaseWrappersAtApplicationExit();

    lvxqueryapi::QueryAPIErrorList filterErrors(const lvxqueryapi::QueryAPIErrorList &errors) const;
    void announceErrors(const lvxqueryapi::QueryAPIErrorList &errors, const std::optional<QString> &name,
                        const ConsoleErrorOptions &options);
    quint64 countNew(bool (*counts)(const lvxqueryapi::QueryAPIError &)) const;

    using NamedErrorLists = std::map<QString, lvxqueryapi::QueryAPIErrorList>;
    // Keyed by the ProjectInfo object's address (shared_ptr's ordering).
    using ProjectWrapperCache
        = std::map<std::shared_ptr<const lvxqueryapi::ProjectInfo>, std::shared_ptr<ProjectChangeMgrWrapper>>;

    // Destroyed in reverse order: the override and the registry first, then
    // the project wrappers and creator registrations, and the environment
    // wrapper last, after everything that holds its handle.
    bool m_verboseGit = false;
    lvxqueryapi::LoggingLevels m_levelLimit = lvxqueryapi::LoggingLevels::WARNING;
    ConsoleErrorOptions m_consoleOptions;
    bool m_recordEnvironmentErrors = true;
    std::shared_ptr<EnvWrapper> m_wrapper;
    std::vector<std::weak_ptr<AppCreatorWrapper>> m_appCreatorWrappers;
    ProjectWrapperCache m_projectChangeMgrWrappers;
    lvxqueryapi::QueryAPIErrorList m_newErrorList;
    NamedErrorLists m_newErrorsByName;
    lvxqueryapi::QueryAPIErrorList m_seenErrorList;
    NamedErrorLists m_seenErrorsByName;
    lvxqueryapi::QueryAPIErrorList m_persistentErrorList;
    std::shared_ptr<lvxqueryapi::IToolDb> m_toolDbOverride;
    bool m_earlyAccessNoticeShown = false;
    lvxqueryapi::QueryAPIErrorList m_newErrorsScratch;
};

} // namespace varentek::lvx::shared_toolkit
