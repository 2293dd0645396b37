/*
 * Turns the props files found in or below a folder into tools and puts them into the tool
 * database. A scan first works out the candidate paths, then takes each one through the reader,
 * and touches the database only after the last file, so a failed scan can still be dropped whole.
 * The reader shares the scanner's logger and error list, so problems from both land in one place.
 */
#include "queryapi/tools/toolscanner.h"

#include "queryapi/logger.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"

#include <QDir>
#include <QFileInfo>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString propsFileName = QStringLiteral("props.json");
const QString propsListFileName = QStringLiteral("lvxprops.json");

} // namespace

ToolScanner::ToolScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ToolDb> toolDb,
                         const QString &executableSuffix)
    : m_logger(logger)
    , m_errors(errors)
    , m_toolDb(std::move(toolDb))
    , m_reader(logger, errors, executableSuffix)
{
}

// The suffix comes from a free function here; in the constructor above, the parameter of the same
// name hides it.
ToolScanner::ToolScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ToolDb> toolDb)
    : ToolScanner(logger, errors, std::move(toolDb), executableSuffix())
{
}

QStringList ToolScanner::descriptionFiles(const QDir &directory, ToolScanMode mode)
{
    const QString folder = directory.absolutePath();
    if (mode == ToolScanMode::ToolsRoot) {
        const QFileInfo list(directory, propsListFileName);
        // A list file replaces the folder's own props file instead of adding to it.
        if (list.exists())
            return m_reader.readPropFilesList(list.absoluteFilePath());
        return {folder + QLatin1Char('/') + propsFileName};
    }
    QStringList files;
    // In the order the file system gives them; hidden folders are no tools.
    for (const QFileInfo &sub : directory.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        files.append(sub.absoluteFilePath() + QLatin1Char('/') + propsFileName);
    return files;
}

bool ToolScanner::scan(const QDir &directory, const ToolOrigin &origin, bool addPartial, ToolScanMode mode)
{
    m_logger.writeMessage(LoggingLevels::INFO, 0,
                          QStringLiteral("ToolScanner: scanning tools directory '") + directory.absolutePath()
                              + QLatin1Char('\''));
    QList<std::shared_ptr<Tool>> tools;
    bool ok = true;
    // A bad file does not end the loop, so later files are still read and their problems reported.
    // With three tool folders, one of them malformed, two tools are collected: addPartial adds
    // both, otherwise none is added, and the result is false either way.
    for (const QString &path : descriptionFiles(directory, mode)) {
        if (!processTool(path, origin, tools))
            ok = false;
    }
    if (!ok && !addPartial)
        return false;
    for (const std::shared_ptr<Tool> &tool : std::as_const(tools))
        m_toolDb->addTool(tool);
    return ok;
}

bool ToolScanner::processTool(const QString &path, const ToolOrigin &origin, QList<std::shared_ptr<Tool>> &tools)
{
    const QFileInfo file(path);
    // Not every subfolder has to be a tool, so a missing file counts as success and leaves the
    // list unchanged.
    if (!file.exists()) {
        m_logger.writeMessage(LoggingLevels::INFO, 0,
                              QStringLiteral("ToolsScanner: directory '") + file.absolutePath()
                                  + QStringLiteral("' does not contain a 'props.json' file. It is not a tool and "
                                                   "has been skipped."));
        return true;
    }
    const QJsonObject document = m_reader.readPropsFile(path);
    // The reader returns an empty object when reading fails, so a file that holds just {} fails as
    // well.
    if (document.isEmpty())
        return false;
    m_logger.writeMessage(LoggingLevels::DEBUG, 0,
                          QStringLiteral("ToolScanner: processTool: directory '") + file.absolutePath()
                              + QStringLiteral("' - found props.json file"));
    const std::shared_ptr<Tool> tool = m_reader.readCore(document, path, origin);
    if (!tool)
        return false;
    const auto optIt = document.constFind(QLatin1String("opt"));
    if (optIt == document.constEnd()) {
        tools.append(tool);
        return true;
    }
    if (!optIt->isObject()) {
        m_errors.addLoggedError(m_logger,
                                QStringLiteral("ToolsScanner: props file '") + path
                                    + QStringLiteral("' contains the 'opt' entry, but it is not an object - "
                                                     "malformed property file"),
                                LoggingLevels::ERROR, LoggingLevels::ERROR);
        return false;
    }
    // The sections fill the tool in place and may stop halfway, so it joins the list only after
    // they all succeed.
    if (!m_reader.readOpt(path, *tool, optIt->toObject()))
        return false;
    tools.append(tool);
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
