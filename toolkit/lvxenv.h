#pragma once

#include "queryapi/logginglevels.h"
#include "queryapi/queryapierror.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {
class ToolDb;
}

namespace varentek::lvx::shared_toolkit {

class EnvWrapper;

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

// The one process-wide bundle of the suite's graphical tools. It collects the
// errors that the tools and their wrapped objects report: new errors, errors
// the user has seen, and persistent ones that only the end of the process
// removes; it announces what it records through errorsOccurred.
//
// Used from the main thread only. References returned by newErrors and
// seenErrorsFor stay valid until the next call of the same operation.
class LvxEnv : public QObject
{
    Q_OBJECT

public:
    // The bundle, made on first use.
    static LvxEnv *instance();
    // Whether instance() was ever called.
    static bool isInstantiated();

    // Stored for the next reload and for wrappers made afterwards; `level`
    // also decides whether DEBUG entries are recorded (only at the largest
    // int).
    void setEnvironmentOptions(bool verboseGit, lvxqueryapi::LoggingLevels level);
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

    // The tool database the tools use. Without an environment wrapper the
    // bundle has none of its own: it is the one set with setToolDb.
    std::shared_ptr<lvxqueryapi::ToolDb> toolDb() const { return m_toolDbOverride; }
    void setToolDb(std::shared_ptr<lvxqueryapi::ToolDb> toolDb) { m_toolDbOverride = std::move(toolDb); }

    // The wrapper of the bundle's tools environment. The bundle does not make
    // one yet, so this is empty and settingsChanged is never emitted.
    std::shared_ptr<EnvWrapper> envWrapper() const { return {}; }

    void markErrorsSeen();
    // Drops the new and seen errors; persistent ones stay in persistentErrors.
    void clearErrors();
    void clearNewErrors();

signals:
    void errorsOccurred(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors,
                        std::optional<QString> appOrProjectName);
    // The suite's settings store changed.
    void settingsChanged();

private:
    LvxEnv();

    lvxqueryapi::QueryAPIErrorList filterErrors(const lvxqueryapi::QueryAPIErrorList &errors) const;
    void announceErrors(const lvxqueryapi::QueryAPIErrorList &errors, const std::optional<QString> &name,
                        const ConsoleErrorOptions &options);
    quint64 countNew(bool (*counts)(const lvxqueryapi::QueryAPIError &)) const;

    using NamedErrorLists = std::map<QString, lvxqueryapi::QueryAPIErrorList>;

    bool m_verboseGit = false;
    lvxqueryapi::LoggingLevels m_levelLimit = lvxqueryapi::LoggingLevels::WARNING;
    ConsoleErrorOptions m_consoleOptions;
    lvxqueryapi::QueryAPIErrorList m_newErrorList;
    NamedErrorLists m_newErrorsByName;
    lvxqueryapi::QueryAPIErrorList m_seenErrorList;
    NamedErrorLists m_seenErrorsByName;
    lvxqueryapi::QueryAPIErrorList m_persistentErrorList;
    lvxqueryapi::QueryAPIErrorList m_newErrorsScratch;
    std::shared_ptr<lvxqueryapi::ToolDb> m_toolDbOverride;
};

} // namespace varentek::lvx::shared_toolkit
