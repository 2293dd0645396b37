#pragma once

#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

class Logger;
class QueryAPIErrorList;
struct Version;

// The candidates for the suite's tools directory that only the environment
// knows; the others come from the process environment and the install folder.
struct ToolsDirInputs
{
    QString testToolsDir;     // TEST_TOOLS_DIR of a response file
    QString responseToolsDir; // LVX_TOOLS_DIR of a response file
    QString testAppDir;       // TEST_APP_DIR: stands in for the executable's folder
    // The tools directory that the loaded application asks for, when one is
    // loaded (may be empty).
    std::optional<QString> applicationToolsDir;
};

// Finds the tools directory ("tools_N.M" or "tools_N.M.P") by precedence,
// checks it and reads its version. Findings go to `errors` (and the errors
// to the log); the source of the choice is one of the texts of
// resolveToolsDir().
class ToolsDirLocator
{
public:
    ToolsDirLocator(const ToolsDirInputs &inputs, QueryAPIErrorList &errors, Logger &logger);

    // Picks the candidate: test override, response file, application,
    // executable, ZV_TOOLS_PATHS, common install location. False (with an
    // ERROR) when ZV_TOOLS_PATHS is set but lists no folder or is no UTF-8
    // text, when nothing is found, or when the choice is relative to a
    // current folder whose name is no text. A relative choice comes back
    // absolute.
    bool resolveToolsDir(QString &path, QString &source);
    // The folder exists and holds the suite's shell programs.
    bool validateToolsDir(const QString &path);
    // The nearest enclosing folder (the start folder included) whose name
    // holds a tools version, or empty.
    QString toolsDirFromExecutable() const;

    // The version in the last path component; `version` is left alone when
    // the name has none.
    static bool parseToolsVersion(const QString &path, Version &version);

private:
    // A relative `path` made absolute from the current folder; false (with
    // an ERROR, `path` cleared) when the current folder's name is no text.
    bool followedFromCurrentFolder(QString &path, const QString &source);

    ToolsDirInputs m_inputs;
    QueryAPIErrorList &m_errors;
    Logger &m_logger;
};

} // namespace varentek::lvx::lvxqueryapi
