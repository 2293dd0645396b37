/*
 * Builds an isolated home folder for a test by pointing environment variables into a temporary
 * directory and unsetting those that would lead outside it. The constructor gives the base state;
 * the other methods add a settings path, a cleared make environment or a tools folder on top. The
 * variable changes go through one shared m_environment, so a later call overrides an earlier one
 * for the same name.
 */
#include "support/queryapi/temporaryhome.h"

#include "queryapi/app/appprojectdataset.h"
#include "support/queryapi/toolsfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace lvxtest {

namespace {

const char *const variablesToClear[] = {
    "TEST_SETTINGS_FILE",     "LVX_USE_LOCAL_CONTENT",   "TEST_LCS_DIR",
    "LVX_LOCAL_CONTENT_PATH", "ZvRemoteManifestOverride", "LVX_ENABLE_EARLY_ACCESS",
    "ZV_GETLIBS_GLOBAL_PATH", "ZvManifestLocOverride",   "ZV_TOOLS_PATHS",
    "LVX_QUERY_API_LOG_FILE", "LVX_QUERY_API_LOG_LEVEL", "ALLUSERSPROFILE",
    "LOCALAPPDATA",           "XDG_DATA_HOME",           "XDG_DATA_DIRS",
    "LVX_DEVICE_LIBRARY_PATHS", "ZV_GETLIBS_OFFLINE_PATH", "LVX__GAI_CACHE_INVALID",
};

} // namespace

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so these must live as long as the
    // application; being static, they do.
    static int argc = 1;
    static char name[] = "lvx_queryapi_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TemporaryHome::TemporaryHome()
{
    ensureCoreApplication();
    m_environment.set("HOME", m_dir.path());
    for (const char *name : variablesToClear)
        m_environment.unset(name);
}

QString TemporaryHome::useSettingsFile(const QString &relative)
{
    const QString path = m_dir.filePath(relative);
    m_environment.set("TEST_SETTINGS_FILE", path);
    return path;
}

void TemporaryHome::clearMakeEnvironment(std::initializer_list<const char *> more)
{
    const QStringList legacyNames = varentek::lvx::lvxqueryapi::AppProjectDataSet::legacyNames().keys();
    for (const QString &name : legacyNames)
        m_environment.unset(name.toLatin1().constData());
    for (const char *name : {"MAKEFLAGS", "MFLAGS"})
        m_environment.unset(name);
    for (const char *name : more)
        m_environment.unset(name);
}

QString TemporaryHome::prepareMakeAndGitRuns()
{
    useSettingsFile();
    clearMakeEnvironment({"TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH", "LVX__GAI_CACHE_INVALID",
                          "LVX_GETLIBS_FORCE_UPDATE", "GIT_CONFIG_GLOBAL"});
    // The flags add up to 0x3 | 0x8 | 0x10 = 0x1b: everything but sleep (0x4).
    return makeToolsFolder(path(), QStringLiteral("tools_5.50"), AllShellPrograms | ShellGit | ShellGitScriptTools);
}

QString TemporaryHome::linkToolsFolder(const QString &toolsDir)
{
    const QString link = filePath(QFileInfo(toolsDir).fileName());
    // A repeated call finds the link already there, so QFile::link fails; that is accepted if the
    // link points to the same folder. Anything else ends the run, including a toolsDir directly in
    // the home, whose link would have its own path.
    if (!QFile::link(toolsDir, link) && QFileInfo(link).symLinkTarget() != QFileInfo(toolsDir).absoluteFilePath())
        qFatal("cannot link %s to the tools folder", qPrintable(link));
    return link;
}

} // namespace lvxtest
