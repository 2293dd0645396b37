#pragma once

#include "queryapi/app/appprojectdataset.h"
#include "queryapi/lvxcanceltoken.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class AppInfoWalkBudget;
class ISettings;
class Logger;
class ProjectInfo;
class ProjectScanLoad;
class QueryAPIErrorList;
class Runner;

// Sets the limit of one `make get_app_info` run in milliseconds, for builds
// whose make takes longer (or tests that cannot wait ten minutes).
inline constexpr char getAppInfoTimeLimitVariable[] = "LVX_MAKE_TIMEOUT";
// `configuredMs`, unless the variable holds a positive decimal number: a typing
// mistake never removes the limit.
int getAppInfoTimeLimit(int configuredMs);

// How many projects one load takes at most, over all the project lists it
// reads. Real applications hold a few dozen; each project costs a cache
// check or a make run, and its scan after the load.
inline constexpr qsizetype appProjectLimit = 256;

// True when `variables` are only inputs for make (at most two of
// LVX_TOOLCHAIN, LVX_TARGET and LVX_TOOLS_DIR) rather than complete data.
bool hasOnlyMakeInputs(const QMap<QString, QString> &variables);

// The arguments after "make" for one get_app_info run with these inputs.
QStringList getAppInfoMakeArguments(const QMap<QString, QString> &inputs);

// Reads an application's build-system data: runs `make get_app_info` through
// the tools' shell in the application folder (or takes its valid cache, or
// the caller's complete variables), then does the same for each project that
// a multi-project application lists, one after the other: each project once,
// where it is first named, at most appProjectLimit of them. A listed project
// is a folder directly in the application folder and answers as a project:
// the application folder never moves. The cache checks of the load share one
// walk budget (AppInfoWalkBudget). Ends with dataReady() or errorOccurred();
// cached and complete data end before start() returns, so connect first.
class AppEnvironment : public QObject
{
    Q_OBJECT

public:
    // `timeout` is kept; only setMakeTimeLimit limits the make runs. Without
    // a token the loader makes one that nothing else can cancel.
    AppEnvironment(Logger *log, QueryAPIErrorList *errors, int timeout, bool cancelable,
                   LvxCancelToken::ptr_t cancelToken, const QDir &toolsDir, std::shared_ptr<ISettings> settings);
    // Stops a make that still runs.
    ~AppEnvironment() override;

    AppEnvironment(const AppEnvironment &) = delete;
    AppEnvironment &operator=(const AppEnvironment &) = delete;

    // For the next runs: a make run that lasts longer than `milliseconds` is
    // ended with everything it started and fails, and so is one that would
    // take the make runs of the load together past as long; 0 (the default)
    // waits for ever. Make always runs in a process group of its own, which a loader
    // destroyed mid-run and a program ended by a signal end as a whole. A
    // folder whose make failed earlier in the run (FailedToolRuns) fails at
    // once without running it again.
    void setMakeTimeLimit(int milliseconds) { m_makeTimeLimitMs = milliseconds; }

    bool start(const QDir &dir, const QMap<QString, QString> &variables);

    const QDir &appDir() const { return m_appDir; }
    // By project name (the last component of its folder).
    const QMap<QString, AppProjectDataSet> &projects() const { return m_projects; }
    // 0 nothing processed, 1 untyped data, 2 typed data.
    int appType() const { return m_appType; }
    int flowVersion() const { return m_flowVersion; }
    const QString &appBuildSupport() const { return m_appBuildSupport; }
    int totalMakeMs() const { return m_totalMakeMs; }
    int timeout() const { return m_timeout; }
    const QStringList &pendingProjects() const { return m_pendingProjects; }

    // After dataReady (projectvariables.cpp):
    // Copies the project's variables into `project` (found by the name of
    // its canonical folder; an unknown one reads as empty data) and scans
    // it. The result of the scan.
    bool applyProjectVariables(ProjectInfo &project) const;
    // The one tools folder that every project names (relative ones taken
    // from the project folder); false, with the reason in the error list,
    // when one names none or two differ.
    bool checkProjectToolsDirs(QString &toolsDir) const;
    bool projectHasVariable(const QString &project, const QString &name) const;
    QString projectVariable(const QString &project, const QString &name) const;
    // The folder of a project of these data.
    QDir projectDir(const QString &project) const;

signals:
    void dataReady();
    void errorOccurred();
    void startStep(int level, const QString &msg);
    void finishStep(int level, const QString &msg, bool success);
    void verboseOutput(int level, const QString &msg);

private:
    using DoneCallback = std::function<void(bool ok, const QMap<QString, QString> &variables, bool fromMake)>;

    // The callback of every run that this loader starts itself.
    DoneCallback dataCallback();
    bool runGetAppInfo(const QDir &dir, DoneCallback callback, const QMap<QString, QString> &inputs);
    void runMake(const QString &makeProgram, const QStringList &arguments, const QDir &dir);
    void onMakeFinished(bool success);
    void emitMakeFinishedStep(bool success, qint64 elapsedMs);
    void onGetAppInfoData(bool ok, const QMap<QString, QString> &variables, bool fromMake);
    bool processData(const QDir &dir, const QMap<QString, QString> &variables);
    bool checkQueryVersion(const AppProjectDataSet &data);
    bool setApplicationData(const QDir &dir, const AppProjectDataSet &data);
    bool addProjectData(const QDir &dir, const AppProjectDataSet &data);
    void reportIncompleteData(const QString &prefix, const QStringList &missing);
    // Takes the pending projects in a loop: a cached answer arrives before
    // runGetAppInfo returns and asks for the next project from inside it.
    void runNextProject();
    // The milliseconds the make runs of this load may still take; 0 without a limit.
    qint64 remainingLoadMakeMs() const;
    std::optional<AppProjectDataSet> readValidCache(const QDir &dir, const QMap<QString, QString> &inputs) const;
    void reportError(const QString &message) const;

    Logger *m_log;
    QueryAPIErrorList *m_errors;
    QMap<QString, AppProjectDataSet> m_projects;
    int m_appType = 0;
    int m_flowVersion = 0;
    int m_timeout;
    int m_makeTimeLimitMs = 0;
    DoneCallback m_doneCallback;
    QStringList m_pendingProjects;
    // The folder (canonical path, or the clean one of a folder that does not
    // exist) of every project the load took into m_pendingProjects: a folder
    // named again, however spelled, is passed over.
    QSet<QString> m_namedProjects;
    bool m_takingProjects = false;
    bool m_nextProjectWanted = false;
    std::unique_ptr<AppInfoWalkBudget> m_walkBudget;
    // One for the project scans of the load, as the walk budget is for its
    // cache checks.
    std::shared_ptr<ProjectScanLoad> m_scanLoad;
    QDir m_appDir{QString()};
    // Set by the first answer of the load; the answers of the projects that
    // the application lists never move it.
    bool m_appDirKnown = false;
    QDir m_currentDir{QString()};
    bool m_isApplication = true;
    // The runner of the make run under way; each run gets a fresh one, as a
    // runner collects the output of all its runs.
    Runner *m_runner = nullptr;
    int m_totalMakeMs = 0;
    qint64 m_makeStartNs = 0;
    // The limit of the make run under way, and what the load's runs took.
    qint64 m_runMakeLimitMs = 0;
    qint64 m_loadMakeNs = 0;
    QMap<QString, QString> m_inputVariables;
    QString m_appBuildSupport;
    bool m_cancelable;
    LvxCancelToken::ptr_t m_cancelToken;
    QDir m_toolsDir;
    std::shared_ptr<ISettings> m_settings;
};

} // namespace varentek::lvx::lvxqueryapi
