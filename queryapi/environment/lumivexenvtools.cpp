// The environment's tools directory: where it is, its version, its tools
// database and its documentation.
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/toolsdirectory.h"
#include "queryapi/nativepath.h"

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

// Establishes the tools directory and answers what follows from it: its version, its documentation
// and the tools database. toolsDirInputs() gathers the candidates and ToolsDirLocator picks one;
// initToolsDir() then checks it and keeps path and version, while resolveToolsDir() only reports a
// path. An empty mToolsDir means none is established: toolsDir() throws then, but docsDir() looks
// one up for itself.
std::shared_ptr<IToolDb> LumivexEnv::toolDb()
{
    if (!mToolDb)
        throwMissing(LoadFlags::TOOLS, "The tools database was not loaded successfully",
                     "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()");
    return mToolDb;
}

const Version &LumivexEnv::toolsVersion()
{
    return mToolsVersion;
}

const QString &LumivexEnv::toolsDirOrEmpty()
{
    return mToolsDir;
}

QString LumivexEnv::docsDir()
{
    QString toolsDir = mToolsDir;
    Version version = mToolsVersion;
    if (toolsDir.isEmpty()) {
        // Resolved for this answer only; a load establishes the directory.
        QString source;
        if (!resolveToolsDir(toolsDir, source))
            return QString();
        ToolsDirLocator::parseToolsVersion(toolsDir, version);
    }
    // The documentation lies beside the tools: /opt/lvx/tools_3.2 leads to /opt/lvx/docs_3.2.
    // Without cleanPath() a trailing slash would make absolutePath() give the tools directory
    // itself instead of its parent.
    const QString docs = QStringLiteral("%1/docs_%2.%3")
                             .arg(QFileInfo(QDir::cleanPath(toolsDir)).absolutePath(),
                                  QString::number(version.major), QString::number(version.minor));
    return QFileInfo(docs).isDir() ? docs : QString();
}

QFileInfo LumivexEnv::docLandingPage()
{
    const QString docs = docsDir();
    if (docs.isEmpty())
        return QFileInfo();
    const QFileInfo page(QStringLiteral("%1/doc_landing.html").arg(docs));
    return page.exists() ? page : QFileInfo();
}

const QString &LumivexEnv::toolsDir()
{
    if (mToolsDir.isEmpty())
        throw std::runtime_error("the toolsDir() method is only valid after loading data");
    return mToolsDir;
}

ToolsDirInputs LumivexEnv::toolsDirInputs() const
{
    ToolsDirInputs inputs;
    inputs.testToolsDir = mTestToolsDir;
    inputs.responseToolsDir = mResponseToolsDir;
    inputs.testAppDir = mTestAppDir;
    // The application's directory is a candidate only while one is loaded, so the same lookup can
    // end differently before and after.
    if (mAppInfo)
        inputs.applicationToolsDir = mAppInfo->toolsDir();
    return inputs;
}

bool LumivexEnv::resolveToolsDir(QString &path, QString &source)
{
    return ToolsDirLocator(toolsDirInputs(), mErrors, mLogger).resolveToolsDir(path, source);
}

bool LumivexEnv::initToolsDir()
{
    // Once established, the directory is kept; a new lookup needs mToolsDir cleared first, as
    // flushApplicationData() does.
    if (!mToolsDir.isEmpty())
        return true;

    ToolsDirLocator locator(toolsDirInputs(), mErrors, mLogger);
    QString path;
    QString source;
    if (!locator.resolveToolsDir(path, source)) {
        mErrors.addLoggedError(mLogger, envText("A suitable tools directory could not be found."), LoggingLevels::ERROR,
                               LoggingLevels::ERROR);
        return false;
    }
    if (!mBypassToolsCheck && !locator.validateToolsDir(path))
        return false;
    // The bypass skips the folder check, never the naming check.
    if (!ToolsDirLocator::parseToolsVersion(path, mToolsVersion)) {
        mErrors.addLoggedError(mLogger,
                               envText("The tools directory was resolved to '%1'. This directory name doesn't follow the "
                                  "tools_x.y naming convention.")
                                   .arg(withLineBreaksShown(path)),
                               LoggingLevels::ERROR, LoggingLevels::ERROR);
        return false;
    }
    mErrors.append(QueryAPIError(LoggingLevels::DEBUG, envText("Using the %1 for the tools directory: %2")
                                                           .arg(source, withLineBreaksShown(path))));
    // Set only after the checks have passed, so a failure leaves it empty and the next call tries
    // again. The git job manager is given the same path here to stay in step.
    mToolsDir = path;
    mGitJobCmdMgr->setToolsDir(path);
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
