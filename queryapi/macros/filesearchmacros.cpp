// The handlers of the pseudo-variables that find a file of the project by a
// regular expression on file names: FINDFILE, FINDDIR and CFGARGS.
#include "queryapi/macros/macroevaluator.h"

#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectsearch.h"
#include "queryapi/queryapierror.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The files of `scope` whose names `regexp` matches anywhere, in the order
// found. The pattern is case-sensitive and built without options.
QList<QFileInfo> searchProjectFiles(const ProjectInfo &project, const QString &regexp, const QString &scope,
                                    QueryAPIErrorList &errors)
{
    const QRegularExpression pattern(regexp);
    // Callers have passed checkSearchScope(), so `scope` is one of four words; another word would
    // find nothing and report no error.
    if (scope == QLatin1String("all"))
        return project.searchEntries(true, ProjectInfo::AllRoots, pattern, true, QString(), errors);
    // For 'bsp_project' both tests below hold, so the board's files come before the project's.
    QList<QFileInfo> found;
    if (scope == QLatin1String("bsp") || scope == QLatin1String("bsp_project"))
        found << project.findBspFiles(pattern, errors);
    // The project search leaves the board's folder out, so nothing is found twice.
    if (scope == QLatin1String("project") || scope == QLatin1String("bsp_project"))
        found << project.findProjectFiles(pattern, errors);
    return found;
}

// Starts each error on a new line under the heading. The callers' headings end in a newline and
// one more precedes each error, so a blank line follows the heading.
QString searchErrorsText(const QString &heading, const QueryAPIErrorList &errors)
{
    QString text = heading;
    for (const QueryAPIError &error : errors)
        text += QLatin1Char('\n') + error.messageLines().join(QLatin1Char('\n'));
    return text;
}

// The heading takes the pattern in its %1 before the paths are appended, so a '%' in a path is not
// read as a placeholder.
QString matchListText(const QString &heading, const QString &regexp, const QList<QFileInfo> &matches)
{
    QString text = heading.arg(regexp);
    for (const QFileInfo &match : matches)
        text += QLatin1Char('\n') + match.absoluteFilePath();
    return text;
}

} // namespace

// Answers with the path of the one file whose name matches. No match is NOT_FOUND, and several
// matches are FAILED with all of them listed, so no file is picked by search order.
MacroEvaluator::EvalStatus MacroEvaluator::findFile(const std::shared_ptr<const Tool> &tool,
                                                    const QStringList &parts, Value &result, QString &failure)
{
    const QString name = QStringLiteral("FINDFILE");
    QStringList errors;
    // A wrong count skips the argument checks, which read `parts` up to index 3. With the right
    // count all four checks run, and validation() joins their messages.
    if (checkArgumentCount(name, parts.size() - 1, {"regexp", "search_scope", "return_type"}, errors)) {
        checkContext(name, ContextKind::Project, tool, errors);
        checkRegexp(name, parts.at(1), errors);
        checkSearchScope(name, parts.at(2), errors);
        checkReturnType(name, parts.at(3), errors);
    }
    const EvalStatus status = validation(errors, failure);
    if (status != SUCCESS)
        return status;

    const QString &regexp = parts.at(1);
    QueryAPIErrorList searchErrors;
    const QList<QFileInfo> matches = searchProjectFiles(*m_project, regexp, parts.at(2), searchErrors);
    // Errors are looked at before the matches, so a partial result is not taken for the full one.
    if (searchErrors.errorCount() > 0) {
        failure = searchErrorsText(QStringLiteral("Encountered errors while searching for files:\n"), searchErrors);
        return FAILED;
    }
    if (matches.isEmpty()) {
        failure = QStringLiteral("No files found that match the expression given");
        return NOT_FOUND;
    }
    if (matches.size() > 1) {
        failure = matchListText(QStringLiteral("found multiple files matching '%1':\n"), regexp, matches);
        return FAILED;
    }
    const QString path = matches.first().absoluteFilePath();
    // 'absolute' and 'full' give the same path. 'relative' counts from the project folder:
    // '/p/src/a.c' in the project '/p' becomes 'src/a.c'.
    result.text = parts.at(3) == QLatin1String("relative") ? m_project->projectDir().relativeFilePath(path) : path;
    return SUCCESS;
}

// Answers with the folder that holds the one matching file; the pattern is tested against file
// names, not folder names. fail_type decides only the case of no match: 'error' fails, 'ignore'
// gives NOT_FOUND, and 'project' falls back to the project folder.
MacroEvaluator::EvalStatus MacroEvaluator::findDir(const std::shared_ptr<const Tool> &tool,
                                                   const QStringList &parts, Value &result, QString &failure)
{
    const QString name = QStringLiteral("FINDDIR");
    QStringList errors;
    if (checkArgumentCount(name, parts.size() - 1, {"regexp", "search_scope", "return_type", "fail_type"},
                           errors)) {
        checkContext(name, ContextKind::Project, tool, errors);
        checkRegexp(name, parts.at(1), errors);
        checkSearchScope(name, parts.at(2), errors);
        checkReturnType(name, parts.at(3), errors);
        checkFailType(name, parts.at(4), errors);
    }
    const EvalStatus status = validation(errors, failure);
    if (status != SUCCESS)
        return status;

    const QString &regexp = parts.at(1);
    const QString &failType = parts.at(4);
    QueryAPIErrorList searchErrors;
    const QList<QFileInfo> matches = searchProjectFiles(*m_project, regexp, parts.at(2), searchErrors);
    if (searchErrors.errorCount() > 0) {
        failure = searchErrorsText(QStringLiteral("Encountered errors while searching for directories:\n"),
                                   searchErrors);
        return FAILED;
    }
    QString folder;
    if (matches.isEmpty()) {
        if (failType == QLatin1String("error")) {
            failure = QStringLiteral("did not found a directory that matched the expressions '%1'.").arg(regexp);
            return FAILED;
        }
        // No message is set: validation() left `failure` empty, so the caller sees NOT_FOUND
        // alone. expand() still stops and returns that status.
        if (failType == QLatin1String("ignore"))
            return NOT_FOUND;
        // checkFailType() lets three words through, so what remains here is 'project'.
        folder = m_project->projectDir().absolutePath();
    } else if (matches.size() > 1) {
        // Names the matching files, not their folders.
        failure = matchListText(QStringLiteral("found multiple directories matching '%1':\n"), regexp, matches);
        return FAILED;
    } else {
        folder = matches.first().absolutePath();
    }
    // With 'relative', the project folder itself becomes '.'.
    result.text =
        parts.at(3) == QLatin1String("relative") ? m_project->projectDir().relativeFilePath(folder) : folder;
    return SUCCESS;
}

// Builds the design and configuration arguments. Both paths are resolved from the folder of the
// one matching file, or from the project folder without a match. The design flag and path are left
// out when the design file does not exist.
MacroEvaluator::EvalStatus MacroEvaluator::cfgArgs(const std::shared_ptr<const Tool> &tool,
                                                   const QStringList &parts, Value &result, QString &failure)
{
    const QString name = QStringLiteral("CFGARGS");
    QStringList errors;
    // search_scope is the last of six arguments here, so it is read at index 6, not at 2 as in
    // findFile() and findDir().
    if (checkArgumentCount(name, parts.size() - 1,
                           {"regexp", "design_file", "config_file", "design_flag", "config_flag", "search_scope"},
                           errors)) {
        checkContext(name, ContextKind::Project, tool, errors);
        checkRegexp(name, parts.at(1), errors);
        checkSearchScope(name, parts.at(6), errors);
    }
    const EvalStatus status = validation(errors, failure);
    if (status != SUCCESS)
        return status;

    const QString &regexp = parts.at(1);
    // Search errors do not matter here: without a match the project folder
    // serves. A search stopped at its bound is another matter: the match may
    // lie past it, and the project folder would name another design.
    QueryAPIErrorList searchErrors;
    const QList<QFileInfo> matches = searchProjectFiles(*m_project, regexp, parts.at(6), searchErrors);
    if (m_project->searchStoppedAtEntryLimit(searchErrors)) {
        failure = searchErrorsText(QStringLiteral("Encountered errors while searching for files:\n"), searchErrors);
        return FAILED;
    }
    if (matches.size() > 1) {
        failure = matchListText(QStringLiteral("found multiple files matching '%1':\n"), regexp, matches);
        return FAILED;
    }
    const QDir base(matches.isEmpty() ? m_project->projectDir().absolutePath() : matches.first().absolutePath());
    const QString design = resolveProjectPath(parts.at(2), base);
    const QString config = resolveProjectPath(parts.at(3), base);
    const QString &designFlag = parts.at(4);
    const QString &configFlag = parts.at(5);
    // One pass: a '%' in a path or flag is copied as it is.
    if (QFileInfo::exists(design)) {
        result.text = QStringLiteral("%1 %2 %3 %4").arg(designFlag, design, configFlag, config);
        result.items = QStringList{designFlag, design, configFlag, config};
    } else {
        result.text = QStringLiteral("%1 %2").arg(configFlag, config);
        result.items = QStringList{configFlag, config};
    }
    return SUCCESS;
}

} // namespace varentek::lvx::lvxqueryapi
