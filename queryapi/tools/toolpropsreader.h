#pragma once

#include "queryapi/logginglevels.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Logger;
class Program;
class QueryAPIErrorList;
class Tool;
struct ToolOrigin;

// Reads tool description files ("props.json") and list files
// ("lvxprops.json") into tools. Every problem is reported into the error
// list (and the log) and makes the read fail; nothing is thrown.
class ToolPropsReader
{
public:
    // `executableSuffix` is appended to program executables that lack it.
    ToolPropsReader(Logger &logger, QueryAPIErrorList &errors, const QString &executableSuffix);

    // The file's top-level object, or an empty one (reported unless the file
    // held an empty object).
    QJsonObject readPropsFile(const QString &path);
    // The tool that "core" describes, or null.
    std::shared_ptr<Tool> readCore(const QJsonObject &document, const QString &path, const ToolOrigin &origin);
    // Make variables, props, programs and documentation; stops at the first
    // section that fails.
    bool readOpt(const QString &path, Tool &tool, const QJsonObject &opt);
    // The absolute paths that a list file names.
    QStringList readPropFilesList(const QString &path);

    bool readToolMakeVars(const QString &path, Tool &tool, const QJsonObject &opt);
    bool readProps(const QString &path, Tool &tool, const QJsonObject &opt);
    bool readPrograms(const QString &path, Tool &tool, const QJsonObject &opt);
    bool readDocumentation(const QString &path, Tool &tool, const QJsonObject &opt);

    bool readProgram(const QString &path, Tool &tool, const QString &section, const QJsonObject &entry);
    bool readCodeGenerators(const QString &path, Program &program, const QString &section,
                            const QJsonObject &entry);
    bool readCompat(const QString &path, Program &program, const QString &section, const QJsonObject &entry);
    // Warns when the file that a program member names is missing or a folder.
    void checkReferencedFile(const QString &path, const QString &shortName, const QString &member,
                             const Tool &tool, const QString &value);

    bool readRequiredString(const QString &path, const QJsonObject &object, const QString &section,
                            const QString &key, QString &out);
    bool readStringArray(const QString &path, const QJsonObject &object, const QString &section,
                         const QString &key, QStringList &out);
    // One value for all platforms (stored under the empty name) or one per
    // named platform.
    bool readPlatformValue(const QString &path, const QJsonObject &object, const QString &section,
                           const QString &key, QMap<QString, QJsonValue> &out);

private:
    // "ToolsScanner: props file '<path>", the start of most reports.
    static QString propsPrefix(const QString &path);
    // Member names in ascending order of their UTF-16 code units.
    static QStringList sortedKeys(const QJsonObject &object);
    void report(const QString &message, LoggingLevels level = LoggingLevels::ERROR);

    Logger &m_logger;
    QueryAPIErrorList &m_errors;
    QString m_executableSuffix;
};

} // namespace varentek::lvx::lvxqueryapi
