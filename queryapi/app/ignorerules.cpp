/*
 * Turns the paths that ignore files and "opt" objects name into UniqueFileLists. The work has two
 * steps, so that one read can serve several projects: IgnoreFileRules::read() with resolvePaths(),
 * or OptPaths::read(), looks paths up from the folder name first met, then addTo() or from() gives
 * them out under the name a project uses. Both second steps go through pathFrom(), which reuses
 * the first lookup where it can. For an ignore file the order read(), resolvePaths(), addTo() is
 * needed, as readIgnoreFile() shows.
 */
#include "queryapi/app/ignorerules.h"

#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectsearch.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString ignoreRuleText(const char *text)
{
    return QCoreApplication::translate("", text);
}

std::optional<QFileInfo> existingPath(const QString &text, const QString &folder)
{
    QFileInfo entry(resolveProjectPath(text, QDir(folder)));
    if (!entry.exists())
        return std::nullopt;
    return entry;
}

// `path` as the folder named `folder` gives it, `path` having been looked
// up from `resolvedFrom`, another name of that folder.
std::optional<QFileInfo> pathFrom(const RulePath &path, const QString &folder, const QString &resolvedFrom)
{
    // The first lookup already has the right spelling: the folder name is the same, or the path is
    // absolute and does not depend on it.
    if (folder == resolvedFrom || path.text.startsWith(QLatin1Char('/')))
        return path.entry;
    // Cleaned first, so that a climb hidden inside the path shows at its front: "a/../../b"
    // becomes "../b".
    const QString below = QDir::cleanPath(path.text);
    // The slash matters: a plain name such as "..cache" starts with two dots but stays below the
    // folder.
    if (below == QLatin1String("..") || below.startsWith(QLatin1String("../")))
        return existingPath(path.text, folder);
    // Needs no existence check, as the entry was found through another name of this folder:
    // "lib/y" found as "/a/x/lib/y" is given as "/b/x/lib/y" when `folder` is "/b/x".
    return QFileInfo(resolveProjectPath(path.text, QDir(folder)));
}

// An `opt` that is no object, a missing member and a member that is no array all give an empty
// list, since Qt's JSON conversions fall back to empty values.
QList<RulePath> optRulePaths(const QJsonValue &opt, const QString &member, const QString &folder)
{
    QList<RulePath> paths;
    const QJsonArray array = opt.toObject().value(member).toArray();
    for (const QJsonValue &element : array) {
        if (!element.isString())
            continue;
        const QString text = element.toString();
        if (const std::optional<QFileInfo> entry = existingPath(text, folder))
            paths.append({text, *entry});
    }
    return paths;
}

const QString &optIgnore()
{
    static const QString member = QStringLiteral("ignore");
    return member;
}

const QString &optAddme()
{
    static const QString member = QStringLiteral("addme");
    return member;
}

const QString &optStopAt()
{
    static const QString member = QStringLiteral("stop-at");
    return member;
}

} // namespace

IgnoreFileRules IgnoreFileRules::read(const QString &path, qsizetype mostLines)
{
    IgnoreFileRules rules;
    rules.m_path = path;
    const WholeFileRead read = readWholeFile(path, readcaps::argumentText);
    if (!read.ok()) {
        // No project is at hand to report to, so the message is kept for addTo().
        rules.m_readFailure = read.failure == WholeFileRead::Failure::Open
                                  ? ignoreRuleText("cannot open file '%1' for reading").arg(path)
                                  : read.describe(path);
        return rules;
    }
    rules.m_lineCount = textLineCount(read.bytes);
    // The count is set before this return, so a caller can compare it with its limit: with
    // `mostLines` 100, a file of 100 lines goes on and one of 101 stops here.
    if (rules.m_lineCount > mostLines)
        return rules;
    static const QString searchReference = QStringLiteral("$(SEARCH_");
    const QStringList lines = textLines(read.bytes);
    for (const QString &text : lines) {
        const QString line = text.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            rules.m_rules.append({{line, QFileInfo()}, line.contains(searchReference)});
    }
    return rules;
}

// Drops missing plain paths for good: a file made after the first call is not picked up by a later
// one. Lines with a search reference stay, since addTo() expands them per project.
void IgnoreFileRules::resolvePaths()
{
    if (m_resolved)
        return;
    m_resolved = true;
    const QString folder = QFileInfo(m_path).absolutePath();
    QList<Rule> kept;
    for (Rule &rule : m_rules) {
        if (!rule.searchReference) {
            const std::optional<QFileInfo> entry = existingPath(rule.path.text, folder);
            if (!entry)
                continue;
            rule.path.entry = *entry;
        }
        kept.append(std::move(rule));
    }
    m_rules = std::move(kept);
}

void IgnoreFileRules::addTo(const ProjectInfo &project, const QString &path, UniqueFileList &ignore,
                            QueryAPIErrorList &errors) const
{
    if (!m_readFailure.isEmpty()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR, m_readFailure));
        return;
    }
    // `folder` is the taking project's name for the folder, `resolvedFrom` the one resolvePaths()
    // used; pathFrom() needs both to see whether the entries can be given as they are.
    const QString folder = QFileInfo(path).absolutePath();
    const QString resolvedFrom = QFileInfo(m_path).absolutePath();
    for (const Rule &rule : m_rules) {
        if (!rule.searchReference) {
            if (const std::optional<QFileInfo> entry = pathFrom(rule.path, folder, resolvedFrom))
                ignore.add(*entry);
            continue;
        }
        QString text;
        if (!project.expandSearchReference(rule.path.text, text)) {
            errors.append(QueryAPIError(LoggingLevels::ERROR,
                                        ignoreRuleText("the zvignore file '%1' contains a line '%2' that is invalid")
                                            .arg(path, rule.path.text)));
            continue;
        }
        // An expansion can succeed with no text; that line adds nothing and is no error.
        if (text.isEmpty())
            continue;
        // Looked up on each call, unlike the plain lines, because the expanded path differs
        // between projects.
        if (const std::optional<QFileInfo> entry = existingPath(text, folder))
            ignore.add(*entry);
    }
}

void readIgnoreFile(const ProjectInfo &project, const QString &path, UniqueFileList &ignore,
                    QueryAPIErrorList &errors)
{
    IgnoreFileRules rules = IgnoreFileRules::read(path);
    rules.resolvePaths();
    rules.addTo(project, path, ignore, errors);
}

UniqueFileList readOptPaths(const QJsonValue &opt, const QString &member, const QDir &directory)
{
    UniqueFileList paths;
    for (const RulePath &path : optRulePaths(opt, member, directory.path()))
        paths.add(path.entry);
    return paths;
}

UniqueFileList readOptIgnore(const QJsonValue &opt, const QDir &directory)
{
    return readOptPaths(opt, optIgnore(), directory);
}

UniqueFileList readOptAddme(const QJsonValue &opt, const QDir &directory)
{
    return readOptPaths(opt, optAddme(), directory);
}

UniqueFileList readOptStopAt(const QJsonValue &opt, const QDir &directory)
{
    return readOptPaths(opt, optStopAt(), directory);
}

OptPaths OptPaths::read(const QJsonValue &opt, const QDir &directory)
{
    OptPaths paths;
    paths.m_folder = directory.absolutePath();
    // The order here, in `lists` below and in from() must follow the enum List, as the index alone
    // ties a path list to its target.
    paths.m_paths = {optRulePaths(opt, optIgnore(), paths.m_folder), optRulePaths(opt, optAddme(), paths.m_folder),
                     optRulePaths(opt, optStopAt(), paths.m_folder)};
    UniqueFileList *lists[] = {&paths.m_lists.ignore, &paths.m_lists.addme, &paths.m_lists.stopAt};
    for (int list = 0; list < ListCount; ++list) {
        for (const RulePath &path : paths.m_paths[list])
            lists[list]->add(path.entry);
    }
    return paths;
}

// Counts the raw elements, so strings naming missing files and elements that are no strings count
// too; the sum can exceed what read() keeps.
qsizetype OptPaths::entryCount(const QJsonValue &opt)
{
    const QJsonObject object = opt.toObject();
    qsizetype count = 0;
    for (const QString *member : {&optIgnore(), &optAddme(), &optStopAt()})
        count += object.value(*member).toArray().size();
    return count;
}

OptLists OptPaths::from(const QDir &folder) const
{
    // Compared as absolute text without resolving links, so a linked name of the same folder takes
    // the longer way below and gets paths spelled its own way.
    const QString name = folder.absolutePath();
    if (name == m_folder)
        return m_lists;
    OptLists lists;
    UniqueFileList *named[] = {&lists.ignore, &lists.addme, &lists.stopAt};
    for (int list = 0; list < ListCount; ++list) {
        for (const RulePath &path : m_paths[list]) {
            if (const std::optional<QFileInfo> entry = pathFrom(path, name, m_folder))
                named[list]->add(*entry);
        }
    }
    return lists;
}

} // namespace varentek::lvx::lvxqueryapi
