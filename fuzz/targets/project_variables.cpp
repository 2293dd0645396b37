// A project's get_app_info variables transferred into its ProjectInfo as the
// application loader does it, with arbitrary values. Folder variables are
// kept inside the scratch project so that the scan only makes folders there;
// every other value is taken as given.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/getappinfooutput.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The project folder is a child of the app folder, so clearing appPath clears both. Both are set
// once in LLVMFuzzerInitialize and stay the same for every input.
QString appPath;
QString projectPath;

// The variables that name folders below the project.
const QStringList &folderVariables()
{
    static const QStringList names{"LVX_DEPS",           "LVX_LIBS",          "LVX_SEARCH",
                                   "LVX_IGNORE",         "LVX_WKS_SHARED_DIR", "LVX_WKS_SHARED_NAME",
                                   "LVX_BUILD_LOCATION", "LVX_APP_PATH",      "LVX_GLOBAL_DIR"};
    return names;
}

// Works on the text alone, without touching the disk. An empty value passes, while any ".." is
// refused, even inside a name such as "a..b".
bool staysBelowProject(const QString &value)
{
    return !value.startsWith(QLatin1Char('/')) && !value.contains(QLatin1String("..")) && !value.contains(QLatin1Char('\\'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    appPath = lvxfuzz::scratchFolder().filePath(QStringLiteral("app"));
    projectPath = appPath + QStringLiteral("/proj");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Folders made for the previous input would otherwise still be there and make the result
    // depend on the order of inputs.
    QDir(appPath).removeRecursively();
    if (!QDir().mkpath(projectPath))
        std::abort();

    QMap<QString, QString> variables =
        parseGetAppInfoOutput(QString::fromUtf8(lvxfuzz::bytes(data, size)).split(QLatin1Char('\n')));
    for (const QString &name : folderVariables()) {
        // "/tmp/x" or "../x" becomes "sub", while "libs/a" is kept. Variables the input leaves out
        // are not added here.
        if (variables.contains(name) && !staysBelowProject(variables.value(name)))
            variables.insert(name, QStringLiteral("sub"));
    }
    // What a project must print, unless the input gives it.
    for (const char *name : {"LVX_DEVICE", "LVX_SEARCH", "LVX_TARGET", "LVX_APP_NAME", "LVX_LIBS", "LVX_DEPS",
                             "LVX_WKS_SHARED_NAME", "LVX_WKS_SHARED_DIR", "LVX_TOOLS_DIR"})
        variables.insert(QString::fromLatin1(name), variables.value(QString::fromLatin1(name), QString()));
    // Unlike the names above, these two overwrite whatever the input gave.
    variables.insert(QStringLiteral("LVX_TYPE"), QStringLiteral("PROJECT"));
    variables.insert(QStringLiteral("LVX_QUERY"), QStringLiteral("1"));

    Logger logger;
    QueryAPIErrorList errors;
    AppEnvironment loader(&logger, &errors, 1000, false, nullptr, QDir(appPath), nullptr);
    // A refused start is a valid outcome, and the checks below apply only to a project that was
    // started.
    if (!loader.start(QDir(projectPath), variables))
        return 0;
    QString toolsDir;
    (void)loader.checkProjectToolsDirs(toolsDir);

    auto app = std::make_shared<AppInfo>(nullptr);
    ProjectInfo project(app, QDir(projectPath), loader.appType(), false);
    (void)loader.applyProjectVariables(project);

    // Empty parts are skipped, so "a  b" gives "a" and "b", and a missing variable gives an empty
    // list.
    const QStringList disabled =
        variables.value(QStringLiteral("LVX_DISABLED_COMPONENTS")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &component : project.components()) {
        LVX_FUZZ_CHECK(!component.isEmpty() && !component.contains(QLatin1Char(' ')));
        LVX_FUZZ_CHECK(!disabled.contains(component));
    }
    // The closing slash on both sides lets the project folder itself pass but not a sibling such
    // as "proj2", which shares the prefix "proj".
    const QString projectDir = QDir(projectPath).absolutePath() + QLatin1Char('/');
    for (const QDir &dir : {project.libsDir(), project.depsDir()})
        LVX_FUZZ_CHECK((dir.absolutePath() + QLatin1Char('/')).startsWith(projectDir));
    LVX_FUZZ_CHECK(!project.isBuildDirSet() || QDir::isAbsolutePath(project.buildDir().path()));
    // "proj" is the last part of projectPath and must change with it. The null test comes first,
    // so a missing data set fails the check instead of being dereferenced.
    LVX_FUZZ_CHECK(project.dataSet() && project.dataSet()->variables() == loader.projects().value("proj").variables());
    return 0;
}
