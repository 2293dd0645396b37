#pragma once

#include "queryapi/tools/toolpropsreader.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Logger;
class QueryAPIErrorList;
class Tool;
class ToolDb;
struct ToolOrigin;

// How a folder holds its tools.
enum class ToolScanMode : int {
    ToolsDirectory = 0, // one tool per immediate subfolder
    PackTools = 1,      // the same walk, in a pack's "tools" folder
    ToolsRoot = 2,      // the files an "lvxprops.json" lists, else the folder's own "props.json"
};

// Finds tools on disk and hands them to a tool database. Problems go to the
// error list; nothing is thrown.
class ToolScanner
{
public:
    ToolScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ToolDb> toolDb,
                const QString &executableSuffix);
    ToolScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ToolDb> toolDb);

    // True when every description file found was read without error. With
    // `addPartial` the good tools are added even then, else none of this scan.
    bool scan(const QDir &directory, const ToolOrigin &origin, bool addPartial, ToolScanMode mode);
    // Reads one description file into `tools`; a missing file is no error.
    bool processTool(const QString &path, const ToolOrigin &origin, QList<std::shared_ptr<Tool>> &tools);

private:
    QStringList descriptionFiles(const QDir &directory, ToolScanMode mode);

    Logger &m_logger;
    QueryAPIErrorList &m_errors;
    std::shared_ptr<ToolDb> m_toolDb;
    ToolPropsReader m_reader;
};

} // namespace varentek::lvx::lvxqueryapi
