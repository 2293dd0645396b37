/*
 * Builds an application on disk and in memory for a test. The constructor sets the variables,
 * makes the "app" folder, creates the environment and hands it to an AppInfo; addProject() then
 * adds ProjectInfo objects to that AppInfo. The file helpers resolve their argument through
 * path(), so written files and project folders share one root.
 */
#include "support/queryapi/projectfixture.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace lvxtest {

using namespace varentek::lvx::lvxqueryapi;

ProjectFixture::ProjectFixture(const QStringList &args, const QMap<QByteArray, QString> &variables)
{
    m_home.useSettingsFile();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        m_home.environment().set(it.key().constData(), QString(it.value()).replace(QStringLiteral("%H"), m_home.path()));
    QDir().mkpath(path());
    std::vector<QByteArray> bytes;
    // arg is a copy because replace() changes it in place. bytes owns the converted text that argv
    // points into, so it has to outlive the createEnvironment() call.
    for (QString arg : args)
        bytes.push_back(arg.replace(QStringLiteral("%H"), m_home.path()).toLocal8Bit());
    std::vector<const char *> argv;
    for (const QByteArray &arg : bytes)
        argv.push_back(arg.constData());
    QueryAPIErrorList errors;
    m_environment.reset(createEnvironment(false, static_cast<int>(argv.size()), argv.data(), errors));
    m_app = std::make_shared<AppInfo>(m_environment.get());
    m_app->setAppDir(QDir(path()));
    m_app->setAppType(2);
    m_app->setFlowVersion(2);
}

// Members are released in reverse order: the application first, then the environment it got as a
// raw pointer, then the home.
ProjectFixture::~ProjectFixture() = default;

QString ProjectFixture::path(const QString &relative) const
{
    const QString app = m_home.filePath(QStringLiteral("app"));
    // cleanPath() folds dots, so "a/../b" gives "app/b" under the home and "../b" lands beside the
    // application folder.
    return relative.isEmpty() ? app : QDir::cleanPath(app + QLatin1Char('/') + relative);
}

QString ProjectFixture::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString file = path(relative);
    writeTextFile(file, content);
    return file;
}

QString ProjectFixture::makeDir(const QString &relative) const
{
    const QString dir = path(relative);
    QDir().mkpath(dir);
    return dir;
}

QString ProjectFixture::makeLink(const QString &relative, const QString &target) const
{
    const QString link = path(relative);
    QDir().mkpath(QFileInfo(link).absolutePath());
    QFile::link(target, link);
    return link;
}

std::shared_ptr<ProjectInfo> ProjectFixture::addProject(const QString &relative, int applicationKind,
                                                        bool isApplicationDir)
{
    const QDir projectDir(makeDir(relative));
    auto project = std::make_shared<ProjectInfo>(m_app, projectDir, applicationKind, isApplicationDir);
    project->setLibsDir(QDir(projectDir.filePath(QStringLiteral("libs"))));
    project->setDepsDir(QDir(projectDir.filePath(QStringLiteral("deps"))));
    // Taken from the application folder, not projectDir, so projects share one boards folder.
    project->setBspsDir(QDir(path(QStringLiteral("bsps"))));
    project->setGlobalDir(QDir(m_home.filePath(QStringLiteral("global"))));
    project->setSharedDir(QDir(m_home.filePath(QStringLiteral("shared"))));
    project->setTarget(QStringLiteral("KIT_A"));
    m_app->addProject(project);
    return project;
}

QByteArray ProjectFixture::localRequest(const QString &name, const QString &commit)
{
    // The two-argument arg() fills its places in one pass, so a "%2" inside name stays as it is;
    // for "lib" the line ends in "$$LOCAL$$/lib".
    return QStringLiteral("https://h/%1#%2#$$LOCAL$$/%1\n").arg(name, commit).toUtf8();
}

} // namespace lvxtest
