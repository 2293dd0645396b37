#pragma once

#include "queryapi/logginglevels.h"

#include <QDir>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ISettings;
class Logger;
class LumivexPackDb;
class QueryAPIErrorList;

// Reads the pack registry files of a registry folder: content packs go to
// the pack database, other entries name tools-root folders. Problems drop
// the file they concern and are reported; nothing is thrown.
class PackScanner
{
public:
    PackScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<LumivexPackDb> packDb,
                QStringList &toolsRootDirs);

    // Always true. `settings` (may be null) tells the enabled early-access pack.
    bool scan(const QDir &folder, const std::shared_ptr<ISettings> &settings);

private:
    void readContentPack(const QDir &folder, const QString &fileName, const QJsonObject &object,
                         const QString &enabledEarlyAccess);
    void readExternalTools(const QDir &folder, const QString &fileName, const QJsonObject &object);
    bool readInteger(const QString &fileName, const QJsonObject &object, const char *key, int &out);
    bool readObject(const QString &fileName, const QJsonObject &object, const char *key, QJsonObject &out);
    void report(const QString &message, LoggingLevels errorLevel = LoggingLevels::WARNING,
                LoggingLevels logLevel = LoggingLevels::ERROR);
    void log(LoggingLevels level, const QString &text);

    Logger &m_logger;
    QueryAPIErrorList &m_errors;
    std::shared_ptr<LumivexPackDb> m_packDb;
    QStringList &m_toolsRootDirs;
};

// The number when it is a whole number within the int range, else 0.
int wholeNumberOrZero(double value);

} // namespace varentek::lvx::lvxqueryapi
