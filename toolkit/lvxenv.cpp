#include "toolkit/lvxenv.h"

#include <atomic>
#include <limits>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;

namespace {

std::atomic_bool instantiated = false;

// DEBUG entries are recorded only when the level limit lets everything through.
constexpr int everyLevel = std::numeric_limits<int>::max();

bool isErrorEntry(const QueryAPIError &error)
{
    return error.isError();
}

bool isWarningEntry(const QueryAPIError &error)
{
    return error.level() == LoggingLevels::WARNING;
}

QueryAPIErrorList oneEntry(const QueryAPIError &error)
{
    QueryAPIErrorList list;
    list.append(error, true);
    return list;
}

} // namespace

LvxEnv::LvxEnv() = default;

LvxEnv *LvxEnv::instance()
{
    static LvxEnv bundle;
    instantiated = true;
    return &bundle;
}

bool LvxEnv::isInstantiated()
{
    return instantiated;
}

void LvxEnv::setEnvironmentOptions(bool verboseGit, LoggingLevels level)
{
    m_verboseGit = verboseGit;
    m_levelLimit = level;
}

void LvxEnv::setErrorSignalEnabled(bool enabled)
{
    m_consoleOptions.enabled = enabled;
}

const ConsoleErrorOptions &LvxEnv::noConsoleErrorOptions()
{
    static const ConsoleErrorOptions none;
    return none;
}

QueryAPIErrorList LvxEnv::filterErrors(const QueryAPIErrorList &errors) const
{
    const bool keepDebug = static_cast<int>(m_levelLimit) == everyLevel;
    QueryAPIErrorList kept;
    for (const QueryAPIError &error : errors) {
        if (error.level() != LoggingLevels::DEBUG || keepDebug)
            kept.append(error, true);
    }
    return kept;
}

void LvxEnv::announceErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                            const ConsoleErrorOptions &options)
{
    if (options.enabled) {
        // Receivers read the caller's options through consoleErrorOptions.
        const ConsoleErrorOptions saved = m_consoleOptions;
        m_consoleOptions = options;
        emit errorsOccurred(errors, name);
        m_consoleOptions = saved;
    } else if (m_consoleOptions.enabled) {
        emit errorsOccurred(errors, name);
    }
}

void LvxEnv::addErrors(const QueryAPIErrorList &errors, const ConsoleErrorOptions &options, bool allowDuplicates)
{
    const QueryAPIErrorList kept = filterErrors(errors);
    if (kept.isEmpty())
        return;
    m_newErrorList.append(kept, allowDuplicates);
    announceErrors(kept, std::nullopt, options);
}

void LvxEnv::addNamedErrors(const QueryAPIErrorList &errors, const QString &name, const ConsoleErrorOptions &options,
                            bool allowDuplicates)
{
    const QueryAPIErrorList kept = filterErrors(errors);
    if (kept.isEmpty())
        return;
    m_newErrorsByName[name].append(kept, allowDuplicates);
    announceErrors(kept, name, options);
}

void LvxEnv::addError(const QueryAPIError &error, const ConsoleErrorOptions &options, bool allowDuplicates)
{
    addErrors(oneEntry(error), options, allowDuplicates);
}

void LvxEnv::addNamedError(const QueryAPIError &error, const QString &name, const ConsoleErrorOptions &options,
                           bool allowDuplicates)
{
    addNamedErrors(oneEntry(error), name, options, allowDuplicates);
}

void LvxEnv::addPersistentErrors(const QueryAPIErrorList &errors, const ConsoleErrorOptions &options)
{
    if (errors.isEmpty())
        return;
    m_persistentErrorList.append(errors, false);
    m_seenErrorList.append(errors, false);
    m_newErrorList.append(errors, false);
    announceErrors(errors, std::nullopt, options);
}

void LvxEnv::addPersistentError(const QueryAPIError &error, const ConsoleErrorOptions &options)
{
    addPersistentErrors(oneEntry(error), options);
}

const QueryAPIErrorList &LvxEnv::newErrors(const std::optional<QString> &name)
{
    m_newErrorsScratch.clear();
    m_newErrorsScratch.append(m_newErrorList, true);
    if (name && !name->isEmpty()) {
        const auto found = m_newErrorsByName.find(*name);
        if (found != m_newErrorsByName.end())
            m_newErrorsScratch.append(found->second, true);
    } else {
        for (const auto &[listName, list] : m_newErrorsByName)
            m_newErrorsScratch.append(list, true);
    }
    return m_newErrorsScratch;
}

const QueryAPIErrorList &LvxEnv::seenErrorsFor(const QString &name) const
{
    static const QueryAPIErrorList empty;
    const auto found = m_seenErrorsByName.find(name);
    return found == m_seenErrorsByName.end() ? empty : found->second;
}

quint64 LvxEnv::countNew(bool (*counts)(const QueryAPIError &)) const
{
    quint64 total = 0;
    auto countList = [&](const QueryAPIErrorList &list) {
        for (const QueryAPIError &error : list) {
            if (counts(error))
                ++total;
        }
    };
    countList(m_newErrorList);
    for (const auto &[name, list] : m_newErrorsByName)
        countList(list);
    return total;
}

quint64 LvxEnv::errorCount() const
{
    return countNew(isErrorEntry);
}

quint64 LvxEnv::warningCount() const
{
    return countNew(isWarningEntry);
}

void LvxEnv::markErrorsSeen()
{
    m_seenErrorList.append(m_newErrorList, true);
    m_newErrorList.clear();
    for (const auto &[name, list] : m_newErrorsByName)
        m_seenErrorsByName[name].append(list, true);
    m_newErrorsByName.clear();
}

void LvxEnv::clearErrors()
{
    m_seenErrorList.clear();
    m_seenErrorsByName.clear();
    clearNewErrors();
}

void LvxEnv::clearNewErrors()
{
    m_newErrorList.clear();
    m_newErrorsByName.clear();
}

} // namespace varentek::lvx::shared_toolkit
