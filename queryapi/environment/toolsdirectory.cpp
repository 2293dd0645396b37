/*
 * Chooses the tools directory, makes it absolute, checks its content and reads a version from its
 * name. resolveToolsDir() gathers the candidates and lets the first source that applies decide,
 * even when its folder turns out unusable; there is no falling back to the next. Whether a folder
 * named by a setting exists is left to validateToolsDir(), which therefore wants the resolved
 * path. parseToolsVersion() needs no object and reads only the last component of the path it is
 * given.
 */
#include "queryapi/environment/toolsdirectory.h"

#include "queryapi/contentlocations.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Unanchored on purpose: "mytools_3.4_old" names a tools folder too.
const QRegularExpression &twoPartName()
{
    static const QRegularExpression expression(QStringLiteral("tools_([0-9]+)\\.([0-9]+)"));
    return expression;
}

const QRegularExpression &threePartName()
{
    static const QRegularExpression expression(QStringLiteral("tools_([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    return expression;
}

bool holdsToolsVersion(const QString &name)
{
    return twoPartName().match(name).hasMatch() || threePartName().match(name).hasMatch();
}

QString withoutTrailingSeparators(QString path)
{
    // QFileInfo finds no file name in "/opt/tools_3.4/", so no version could be read from a path
    // that kept its last separator.
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

} // namespace

ToolsDirLocator::ToolsDirLocator(const ToolsDirInputs &inputs, QueryAPIErrorList &errors, Logger &logger)
    : m_inputs(inputs)
    , m_errors(errors)
    , m_logger(logger)
{
}

QString ToolsDirLocator::toolsDirFromExecutable() const
{
    const QString start = m_inputs.testAppDir.isEmpty()
                              ? applicationFolder().text().value_or(QString())
                              : m_inputs.testAppDir;
    if (start.isEmpty())
        return QString();
    // Walks the path text, so that a start folder that does not exist is
    // still walked; the root is never a tools folder.
    QString folder = QDir::cleanPath(absolutePathFromCurrentFolder(start));
    // From "/opt/tools_3.4/bin", "bin" does not match and "tools_3.4" does, so "/opt/tools_3.4" is
    // returned.
    while (!QDir(folder).isRoot()) {
        const QFileInfo info(folder);
        if (holdsToolsVersion(info.fileName()))
            return folder;
        const QString parent = info.path();
        // A start that stayed relative, as happens when the current folder has no text form, ends
        // at ".", which is its own parent and would loop for ever.
        if (parent == folder)
            break;
        folder = parent;
    }
    return QString();
}

bool ToolsDirLocator::resolveToolsDir(QString &path, QString &source)
{
    // All candidates are gathered first, as the warnings below compare the chosen folder with one
    // that ranks lower.
    const QString executableDir = toolsDirFromExecutable();
    const QString environmentDir = toolsDirFromEnvironment();
    const QString installedDir = newestToolsDir();
    const NativeFolder program = applicationFolder();
    // Its text would name another folder, which another user could make.
    const bool programFolderIsNoText = m_inputs.testAppDir.isEmpty() && program.isKnown() && !program.text();
    bool found = true;

    if (!m_inputs.testToolsDir.isEmpty()) {
        path = m_inputs.testToolsDir;
        source = QStringLiteral("TEST_TOOLS_DIR variable");
    } else if (!m_inputs.responseToolsDir.isEmpty()) {
        path = m_inputs.responseToolsDir;
        source = QStringLiteral("LVX_TOOLS_DIR variable");
    } else if (m_inputs.applicationToolsDir) {
        // A loaded application decides even with an empty text: the path then comes back empty
        // with a true result, and validateToolsDir() is what refuses it.
        path = *m_inputs.applicationToolsDir;
        source = QStringLiteral("application settings");
        // isSamePath() compares device and inode when both folders exist, so a link or another
        // spelling of the same folder raises no warning.
        if (!executableDir.isEmpty() && !isSamePath(path, executableDir))
            m_errors.append(QueryAPIError(
                LoggingLevels::WARNING,
                envText("The application requested the tool directory '%1' but the executable was run from the '%2' "
                   "directory. Using the directory requested by the application.")
                    .arg(withLineBreaksShown(path), withLineBreaksShown(executableDir))));
    } else if (programFolderIsNoText) {
        // An error here ends the search: ZV_TOOLS_PATHS and the common install location are not
        // tried, while the three explicit settings above would have won already.
        m_errors.append(QueryAPIError(
            LoggingLevels::ERROR,
            envText("The program's folder '%1' is not named in UTF-8 text: no tools folder is taken from it. "
                    "Install the tools in a folder named in UTF-8.")
                .arg(program.shown())));
        found = false;
    } else if (!executableDir.isEmpty()) {
        path = executableDir;
        source = QStringLiteral("executable path");
        if (!environmentDir.isEmpty() && !isSamePath(environmentDir, executableDir))
            m_errors.append(QueryAPIError(
                LoggingLevels::WARNING,
                envText("The executable was a run from the tool directory '%1' but the ZV_TOOLS_PATHS  variable is set "
                   "to use '%2'. Using the directory from the executable path.")
                    .arg(withLineBreaksShown(path), withLineBreaksShown(environmentDir))));
    } else if (!qEnvironmentVariableIsEmpty("ZV_TOOLS_PATHS")) {
        // An unset and an empty variable both skip this branch. Once it holds something, a bad
        // value is an error and the common install location is not used in its place.
        if (const QByteArray named = qgetenv("ZV_TOOLS_PATHS"); !isTextName(named)) {
            m_errors.append(QueryAPIError(
                LoggingLevels::ERROR,
                envText("ZV_TOOLS_PATHS is not UTF-8 text: '%1'; give its folders in UTF-8.")
                    .arg(shownNativeName(named))));
            found = false;
        } else if (environmentDir.isEmpty()) {
            m_errors.append(QueryAPIError(
                LoggingLevels::ERROR,
                envText("The ZV_TOOLS_PATHS variable was set but none of the directories on that path exist.")));
            found = false;
        } else {
            path = environmentDir;
            source = QStringLiteral("ZV_TOOLS_PATHS variable");
        }
    } else if (!installedDir.isEmpty()) {
        path = installedDir;
        source = QStringLiteral("common install location");
    } else {
        m_errors.append(
            QueryAPIError(LoggingLevels::ERROR, envText("Unable to find a tools directory in any location.")));
        found = false;
    }

    path = withoutTrailingSeparators(path);
    // When nothing was found, the path is still the caller's own text, so the result has to be
    // tested first; the second check is then not run and adds no further error.
    return found && followedFromCurrentFolder(path, source);
}

bool ToolsDirLocator::followedFromCurrentFolder(QString &path, const QString &source)
{
    // An empty path must pass unchanged: joined to the current folder, it would become the current
    // folder itself.
    if (path.isEmpty() || toNativePath(path).is_absolute())
        return true;
    // Made absolute once, here: a relative folder handed to programs that
    // run elsewhere (make, git) would name another; and from a current
    // folder named in other bytes its text would name another folder too.
    const NativeFolder current = currentFolder();
    if (!current.text()) {
        m_errors.append(QueryAPIError(
            LoggingLevels::ERROR,
            envText("%1, so the tools directory '%2' from the %3 "
                    "cannot be followed from it: give the tools directory's absolute path.")
                .arg(currentFolderProblem(current), withLineBreaksShown(path), source)));
        path.clear();
        return false;
    }
    path = absolutePathFromCurrentFolder(path);
    return true;
}

bool ToolsDirLocator::validateToolsDir(const QString &path)
{
    // A plain file of that name fails as well. Returning here keeps the missing programs from
    // being reported on top.
    if (!QFileInfo(path).isDir()) {
        m_errors.addLoggedError(m_logger,
                                envText("The tools directory was resolved to '%1' which does not exist")
                                    .arg(withLineBreaksShown(path)),
                                LoggingLevels::ERROR, LoggingLevels::ERROR);
        return false;
    }
    bool complete = true;
    const QDir tools(path);
    for (const QString &program : {QStringLiteral("make"), QStringLiteral("bash")}) {
        // Both programs are looked for before returning, so one call reports each that is missing.
        // The platform's suffix is part of the search but not of the message.
        if (tools.exists(QStringLiteral("norda-shell/bin/") + program + executableSuffix()))
            continue;
        m_errors.addLoggedError(
            m_logger,
            envText("The tools directory was resolved to '%1' which does not contain 'norda-shell/bin/%2'")
                .arg(withLineBreaksShown(path), program),
            LoggingLevels::ERROR, LoggingLevels::ERROR);
        complete = false;
    }
    return complete;
}

bool ToolsDirLocator::parseToolsVersion(const QString &path, Version &version)
{
    const QString name = QFileInfo(path).fileName();
    // The longer pattern goes first: the shorter one also matches "tools_3.4.1" and would read it
    // as 3.4, losing the 1.
    QRegularExpressionMatch match = threePartName().match(name);
    const bool threeParts = match.hasMatch();
    if (!threeParts) {
        match = twoPartName().match(name);
        if (!match.hasMatch())
            return false;
    }
    Version parsed;
    // The captures are digits only, so a conversion can fail only by overflow, which gives 0 for
    // that part.
    parsed.major = match.captured(1).toLongLong();
    parsed.minor = match.captured(2).toLongLong();
    parsed.patch = threeParts ? match.captured(3).toLongLong() : 0;
    parsed.build = 0;
    version = parsed;
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
