#pragma once

#include "queryapi/lvxcanceltoken.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppEnvironment;
class AppInfo;
class ILumivexEnv;
class Logger;
class QueryAPIErrorList;

// Turns an application folder into its AppInfo with one ProjectInfo per
// project: reads the get_app_info data, fills the application and each
// project, and ends with appLoadComplete(). Data from a cache end before
// load() returns, so connect first.
class AppLoader : public QObject
{
    Q_OBJECT

public:
    // `log`, `errors` and `inputVariables` belong to the caller and outlive
    // the loader; `environment` is handed to the AppInfo.
    AppLoader(Logger *log, QueryAPIErrorList *errors, const QMap<QString, QString> &inputVariables, int timeout,
              ILumivexEnv *environment, const QDir &toolsDir, QObject *parent);
    ~AppLoader() override;

    // True when the load runs or is done; false when it failed at once
    // (appLoadComplete() then need not come).
    bool load(const QDir &appDir, bool cancelable, LvxCancelToken::ptr_t cancelToken);

    // The filled application after a successful load, else null.
    std::shared_ptr<AppInfo> appInfo() const;
    // Milliseconds that make ran for this load.
    int makeTimeMs() const;

signals:
    void appLoadComplete(bool success);
    void startStep(int level, const QString &msg);
    void finishStep(int level, const QString &msg, bool success);
    void verboseOutput(int level, const QString &msg);

private:
    void createAppInfo();
    void reportError(const QString &message);

    Logger *m_log;
    QueryAPIErrorList *m_errors;
    const QMap<QString, QString> &m_inputVariables;
    std::unique_ptr<AppEnvironment> m_environment;
    std::shared_ptr<AppInfo> m_appInfo;
    ILumivexEnv *m_lumivexEnv;
    int m_timeout;
    QDir m_toolsDir;
    bool m_loaded = false;
};

} // namespace varentek::lvx::lvxqueryapi
