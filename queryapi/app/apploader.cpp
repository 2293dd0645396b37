/*
 * Checks that a folder holds a make file, starts an AppEnvironment on it and turns the data it
 * reads into one AppInfo. Control runs from load() through the environment's signals: dataReady
 * leads to createAppInfo(), errorOccurred straight to appLoadComplete(false). Both can happen
 * while load() is still on the stack, so nothing after start() may assume that the data are still
 * to come. m_loaded decides whether appInfo() hands the result out.
 */
#include "queryapi/app/apploader.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace varentek::lvx::lvxqueryapi {

// The AppInfo is made once, here, and createAppInfo() adds projects to it without clearing it, so
// a loader serves one load.
AppLoader::AppLoader(Logger *log, QueryAPIErrorList *errors, const QMap<QString, QString> &inputVariables,
                     int timeout, ILumivexEnv *environment, const QDir &toolsDir, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_errors(errors)
    , m_inputVariables(inputVariables)
    , m_appInfo(std::make_shared<AppInfo>(environment))
    , m_lumivexEnv(environment)
    , m_timeout(timeout)
    , m_toolsDir(toolsDir)
{
}

// Defined here because the unique_ptr member needs the complete AppEnvironment type to delete it;
// the header only declares that class.
AppLoader::~AppLoader() = default;

bool AppLoader::load(const QDir &appDir, bool cancelable, LvxCancelToken::ptr_t cancelToken)
{
    // Either spelling will do; with neither, load() fails before an environment exists and
    // appLoadComplete() is not emitted.
    if (!QFileInfo(appDir, QStringLiteral("Makefile")).exists()
        && !QFileInfo(appDir, QStringLiteral("makefile")).exists()) {
        reportError(QStringLiteral("the directory '%1' does not contain the file 'Makefile'").arg(appDir.absolutePath()));
        return false;
    }

    m_environment = std::make_unique<AppEnvironment>(m_log, m_errors, m_timeout, cancelable, std::move(cancelToken),
                                                     m_toolsDir,
                                                     m_lumivexEnv ? m_lumivexEnv->settings() : nullptr);
    AppEnvironment *environment = m_environment.get();
    environment->setMakeTimeLimit(m_timeout);
    // The connections stand before start(), which may emit dataReady itself; made later, they
    // would miss it and the load would never end.
    connect(environment, &AppEnvironment::dataReady, this, &AppLoader::createAppInfo, Qt::DirectConnection);
    connect(environment, &AppEnvironment::errorOccurred, this, [this] { emit appLoadComplete(false); },
            Qt::DirectConnection);
    connect(environment, &AppEnvironment::startStep, this, &AppLoader::startStep);
    connect(environment, &AppEnvironment::finishStep, this, &AppLoader::finishStep);
    connect(environment, &AppEnvironment::verboseOutput, this, &AppLoader::verboseOutput);

    if (!environment->start(appDir, m_inputVariables))
        return false;
    // While make still runs, this gives the AppInfo its folder early; createAppInfo() sets it
    // again with the rest.
    m_appInfo->setAppDir(environment->appDir());
    return true;
}

void AppLoader::createAppInfo()
{
    QElapsedTimer timer;
    timer.start();
    emit startStep(1, QStringLiteral("creating application information from 'get_app_info' data"));

    QString toolsDir;
    bool result = m_environment->checkProjectToolsDirs(toolsDir);
    if (result) {
        m_appInfo->setBuildSupport(m_environment->appBuildSupport());
        m_appInfo->setAppType(m_environment->appType());
        m_appInfo->setFlowVersion(m_environment->flowVersion());
        m_appInfo->setToolsDir(toolsDir);
        m_appInfo->setAppDir(m_environment->appDir());

        const QDir &appDir = m_environment->appDir();
        const QStringList names = m_environment->projects().keys();
        for (const QString &name : names) {
            const QString type = m_environment->projectVariable(name, QStringLiteral("LVX_TYPE"));
            // An application of type 1, or a COMBINED project, is its own project and lives in the
            // application folder itself; otherwise the project "cm4" of "/w/app" is looked for in
            // "/w/app/cm4".
            const bool isApplicationDir = m_appInfo->appType() == 1 || type == QLatin1String("COMBINED");
            const QDir projectDir = isApplicationDir ? appDir : QDir(pathInFolder(appDir, name));
            // Gone since its data were read: the design would build without
            // its libraries.
            if (!projectDir.exists()) {
                reportError(QStringLiteral("the project directory '%1' does not exist").arg(projectDir.absolutePath()));
                result = false;
                continue;
            }
            auto project =
                std::make_shared<ProjectInfo>(m_appInfo, projectDir, m_environment->appType(), isApplicationDir);
            // Added before its variables are applied, so a project that fails stays in the
            // AppInfo; appInfo() then gives null, and the half-filled object does not get out.
            m_appInfo->addProject(project);
            // Every project must load: a failed one would leave its device
            // libraries silently missing.
            result = m_environment->applyProjectVariables(*project) && result;
        }
    }

    emit finishStep(1,
                    QStringLiteral("finished creating application information from 'get_app_info' data (%1 ms)")
                        .arg(timer.elapsed()),
                    result);
    // Set before the signal, so that a directly connected receiver can already call appInfo().
    m_loaded = result;
    emit appLoadComplete(result);
}

std::shared_ptr<AppInfo> AppLoader::appInfo() const
{
    return m_loaded ? m_appInfo : nullptr;
}

// Zero until load() has made an environment.
int AppLoader::makeTimeMs() const
{
    return m_environment ? m_environment->totalMakeMs() : 0;
}

void AppLoader::reportError(const QString &message)
{
    m_errors->addLoggedError(*m_log, message, LoggingLevels::ERROR, LoggingLevels::ERROR);
}

} // namespace varentek::lvx::lvxqueryapi
