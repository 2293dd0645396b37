// The application loader end to end: make runs through the tools' shell,
// each project is filled and scanned, and appLoadComplete tells the outcome.
#include "queryapi/app/apploader.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <stdexcept>
#include <QRegularExpression>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The lines of a project's get_app_info, with `more` after them.
QList<QByteArray> projectLines(const QByteArray &name, const QString &toolsDir, const QString &globalDir,
                               const QList<QByteArray> &more = {})
{
    QList<QByteArray> lines{"LVX_TYPE=PROJECT",      "LVX_QUERY=1",         "LVX_DEVICE=dev",
                            "LVX_SEARCH=",           "LVX_TARGET=X",        "LVX_APP_NAME=" + name,
                            "LVX_LIBS=libs",         "LVX_WKS_SHARED_NAME=shared", "LVX_WKS_SHARED_DIR=..",
                            "LVX_TOOLS_DIR=" + toolsDir.toUtf8(), "LVX_GLOBAL_DIR=" + globalDir.toUtf8()};
    if (std::none_of(more.cbegin(), more.cend(), [](const QByteArray &l) { return l.startsWith("LVX_DEPS="); }))
        lines.append("LVX_DEPS=deps");
    lines.append(more);
    return lines;
}

struct LoadRun
{
    bool started = false;
    bool endedBeforeLoadReturned = false;
    QList<bool> completions;
    QStringList events;
};

class AppLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.clearMakeEnvironment({"TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH", "LVX_SEARCH_BACKWARD_COMPAT"});
        toolsDir = lvxtest::makeToolsFolder(home.path(), "tools_3.2");
    }

    QString path(const QString &relative) const { return QDir::cleanPath(home.filePath(relative)); }
    void write(const QString &relative, const QByteArray &text = {}) const
    {
        lvxtest::writeTextFile(path(relative), text);
    }

    // An application `folder` with projects A and B, each with a request
    // file and its library, and the board TARGET_X beside them.
    void writeApplication(const QString &folder, const QList<QByteArray> &moreA = {}) const
    {
        write(folder + "/Makefile",
              lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_PROJECTS=A B", "LVX_QUERY=1",
                                           "LVX_TOOLS_DIR=" + toolsDir.toUtf8(), "LVX_BUILD_SUPPORT=app-support"}));
        write(folder + "/A/Makefile", lvxtest::getAppInfoMakefile(projectLines("A", toolsDir, path("global"), moreA)));
        write(folder + "/B/Makefile", lvxtest::getAppInfoMakefile(projectLines("B", toolsDir, path("global"))));
        write(folder + "/A/deps/lib.lvx", "https://h/lib#release-v1.0.0#$$LOCAL$$/lib\n");
        write(folder + "/A/libs/lib/version.txt", "1.2.0\n");
        write(folder + "/B/deps/other.lvx", "https://h/other#release-v2.0.0#$$LOCAL$$/other\n");
        write(folder + "/B/libs/other/props.json", R"({"core": {"version": "2.0.0"}})");
        write(folder + "/bsps/TARGET_X/bsp.mk");
        write(folder + "/bsps/TARGET_X/props.json", R"({"name": "board"})");
    }

    std::unique_ptr<AppLoader> makeLoader()
    {
        return std::make_unique<AppLoader>(&logger, &errors, inputs, lvxtest::eventWaitLimitMs, nullptr, QDir(toolsDir),
                                           nullptr);
    }

    // `onStartStep` sees each start step as it is emitted.
    LoadRun run(AppLoader &loader, const QString &folder,
                const std::function<void(const QString &)> &onStartStep = {})
    {
        LoadRun result;
        QObject context;
        static const QRegularExpression ms(QStringLiteral("\\(\\d+ ms\\)$"));
        QObject::connect(&loader, &AppLoader::startStep, &context, [&](int level, const QString &msg) {
            result.events << QStringLiteral("start %1 %2").arg(level).arg(msg);
            if (onStartStep)
                onStartStep(msg);
        });
        QObject::connect(&loader, &AppLoader::finishStep, &context, [&](int level, QString msg, bool ok) {
            result.events << QStringLiteral("finish %1 %2 %3").arg(level).arg(msg.replace(ms, "(ms)")).arg(ok);
        });
        QObject::connect(&loader, &AppLoader::verboseOutput, &context, [&](int level, const QString &msg) {
            result.events << QStringLiteral("verbose %1 %2").arg(level).arg(msg);
        });
        QObject::connect(&loader, &AppLoader::appLoadComplete, &context, [&](bool ok) {
            result.completions << ok;
            result.events << QStringLiteral("complete %1").arg(ok);
        });
        result.started = loader.load(QDir(path(folder)), false, nullptr);
        result.endedBeforeLoadReturned = !result.completions.isEmpty();
        if (result.started) {
            EXPECT_TRUE(lvxtest::waitUntil([&] { return !result.completions.isEmpty(); }));
        }
        return result;
    }

    QString calling(const QString &folder) const
    {
        return "start 4 calling 'make get_app_info' in directory '" + path(folder) + "'";
    }

    lvxtest::TemporaryHome home;
    QString toolsDir;
    Logger logger;
    QueryAPIErrorList errors;
    QMap<QString, QString> inputs;
};

const QString creating = QStringLiteral("start 1 creating application information from 'get_app_info' data");
QString created(bool ok)
{
    return QStringLiteral("finish 1 finished creating application information from 'get_app_info' data (ms) %1")
        .arg(ok);
}

} // namespace

TEST_F(AppLoaderTest, LoadsBothProjectsThenFromTheCache)
{
    writeApplication("app");
    const auto loader = makeLoader();
    const LoadRun made = run(*loader, "app");
    ASSERT_TRUE(made.started);
    EXPECT_FALSE(made.endedBeforeLoadReturned);
    EXPECT_EQ(made.completions, QList<bool>{true});
    EXPECT_EQ(lvxtest::errorLines(errors), QStringList());
    // The data loader's steps come through, then the loader's own.
    EXPECT_EQ(made.events.filter("start 4 "), (QStringList{calling("app"), calling("app/A"), calling("app/B")}));
    EXPECT_EQ(made.events.mid(made.events.size() - 3), (QStringList{creating, created(true), "complete 1"}));
    EXPECT_GE(loader->makeTimeMs(), 0);

    const std::shared_ptr<AppInfo> app = loader->appInfo();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->appDir().absolutePath(), path("app"));
    EXPECT_EQ(app->appType(), 2);
    EXPECT_EQ(app->toolsDir(), toolsDir);
    EXPECT_EQ(app->buildSupport(), "app-support");
    ASSERT_EQ(app->projectNames(), (QStringList{"A", "B"}));
    struct Expected
    {
        const char *project;
        const char *request;
        const char *assetFolder;
    };
    for (const Expected &e : {Expected{"A", "lib", "app/A/libs/lib"}, Expected{"B", "other", "app/B/libs/other"}}) {
        SCOPED_TRACE(e.project);
        const auto project = app->projectByName(e.project);
        ASSERT_TRUE(project);
        EXPECT_FALSE(project->isApplicationDir());
        EXPECT_EQ(project->projectName(), e.project);
        EXPECT_EQ(project->globalDir().path(), path("global"));
        ASSERT_EQ(project->requests().size(), 1);
        EXPECT_EQ(project->requests().first()->repoName(), e.request);
        ASSERT_EQ(project->assetInstances().size(), 1);
        EXPECT_EQ(project->assetInstances().first()->directory().absolutePath(), path(e.assetFolder));
        ASSERT_EQ(project->bspInstances().size(), 1);
        ASSERT_TRUE(project->currentBspInstance());
        EXPECT_EQ(project->currentBspInstance()->name(), "X");
    }

    // From the caches: everything before load() returns, and no make time.
    const auto second = makeLoader();
    const LoadRun cached = run(*second, "app");
    ASSERT_TRUE(cached.started);
    EXPECT_TRUE(cached.endedBeforeLoadReturned);
    EXPECT_EQ(cached.completions, QList<bool>{true});
    EXPECT_EQ(cached.events.filter("verbose 0 using cached data").size(), 3);
    EXPECT_EQ(second->makeTimeMs(), 0);
    ASSERT_TRUE(second->appInfo());
    EXPECT_EQ(second->appInfo()->projectNames(), (QStringList{"A", "B"}));
}

TEST_F(AppLoaderTest, OutcomesOfTheLoad)
{
    // A deps folder below a regular file cannot be made.
    writeApplication("failing-first", {"LVX_DEPS=file/deps"});
    write("failing-first/A/file");
    // make reads a lower-case make file too.
    write("lower/makefile", lvxtest::getAppInfoMakefile(
                                {"LVX_DEVICE=dev", "LVX_SEARCH=", "LVX_TARGET=X", "LVX_APP_NAME=lower",
                                 "LVX_LIBS=libs", "LVX_DEPS=deps", "LVX_WKS_SHARED_NAME=shared",
                                 "LVX_WKS_SHARED_DIR=..", "LVX_TOOLS_DIR=" + toolsDir.toUtf8()}));
    write("no-makefile/GNUmakefile");

    struct Case
    {
        const char *folder;
        bool started;
        QList<bool> completions;
        QStringList projects; // of the AppInfo after success
        QString error;        // a line the errors must hold; empty: none
    };
    const Case cases[] = {
        {"failing-first", true, {false}, {}, "ERROR:"},
        {"lower", true, {true}, {"lower"}, ""},
        {"no-makefile", false, {}, {},
         "ERROR:the directory '" + path("no-makefile") + "' does not contain the file 'Makefile'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        errors.clear();
        const auto loader = makeLoader();
        const LoadRun r = run(*loader, c.folder);
        EXPECT_EQ(r.started, c.started);
        EXPECT_EQ(r.completions, c.completions);
        const QStringList lines = lvxtest::errorLines(errors);
        if (c.error.isEmpty()) {
            EXPECT_EQ(lines, QStringList());
        } else {
            EXPECT_FALSE(lines.filter(c.error).isEmpty()) << lines.join('\n').toStdString();
        }
        if (c.projects.isEmpty()) {
            EXPECT_FALSE(loader->appInfo());
        } else {
            ASSERT_TRUE(loader->appInfo());
            EXPECT_EQ(loader->appInfo()->projectNames(), c.projects);
            EXPECT_TRUE(loader->appInfo()->projects().first()->isApplicationDir());
            EXPECT_EQ(loader->appInfo()->projects().first()->bspsDir().absolutePath(), path(c.folder));
        }
    }
}

// The design of the project would build without its libraries: the load
// fails, naming the folder.
TEST_F(AppLoaderTest, AProjectFolderGoneAfterTheDataLoadFailsTheLoad)
{
    writeApplication("app");
    const auto loader = makeLoader();
    const LoadRun r = run(*loader, "app", [this](const QString &msg) {
        if (msg.startsWith("creating application information"))
            QDir(path("app/B")).removeRecursively();
    });
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.completions, QList<bool>{false});
    EXPECT_EQ(r.events.mid(r.events.size() - 2), (QStringList{created(false), "complete 0"}));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:the project directory '" + path("app/B") + "' does not exist"});
    EXPECT_FALSE(loader->appInfo());
}

// Project names come from make output: one starting with ':' is a folder of
// the application like any other, not a resource path.
TEST_F(AppLoaderTest, AProjectNamedWithAColonIsLoaded)
{
    write("app/Makefile", lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_PROJECTS=:A B", "LVX_QUERY=1",
                                                       "LVX_TOOLS_DIR=" + toolsDir.toUtf8()}));
    for (const QByteArray name : {":A", "B"}) {
        write("app/" + name + "/Makefile",
              lvxtest::getAppInfoMakefile(projectLines(name, toolsDir, path("global"))));
        write("app/" + name + "/deps/.keep");
    }
    const auto loader = makeLoader();
    const LoadRun r = run(*loader, "app");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.completions, QList<bool>{true});
    EXPECT_EQ(lvxtest::errorLines(errors), QStringList());
    EXPECT_EQ(r.events.filter("start 4 "), (QStringList{calling("app"), calling("app/:A"), calling("app/B")}));
    ASSERT_TRUE(loader->appInfo());
    EXPECT_EQ(loader->appInfo()->projectNames(), (QStringList{":A", "B"}));
    const auto project = loader->appInfo()->projectByName(":A");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->projectDir().absolutePath(), path("app/:A"));
}

TEST_F(AppLoaderTest, TheEnvironmentLoadsTheApplication)
{
    writeApplication("app");
    home.useSettingsFile();
    const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
    const char *argv[] = {"prog", toolsArgument.constData()};
    QueryAPIErrorList made;
    EnvironmentPtr env(createEnvironment(false, 2, argv, made));
    ASSERT_TRUE(env) << lvxtest::errorLines(made).join('\n').toStdString();
    static_cast<LumivexEnv &>(*env).setLoadClock([] { return qint64(0); });

    QStringList steps;
    QList<LoadFlags> ready;
    QObject::connect(env.get(), &ILumivexEnv::startStep, env.get(),
                     [&](int level, const QString &step) { steps << QStringLiteral("start %1 %2").arg(level).arg(step); });
    QObject::connect(env.get(), &ILumivexEnv::finishStep, env.get(), [&](int level, const QString &step, bool ok) {
        steps << QStringLiteral("finish %1 %2 %3").arg(level).arg(step).arg(ok);
    });
    QObject::connect(env.get(), &ILumivexEnv::dataReady, env.get(), [&](LoadFlags f) { ready << f; });

    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(path("app"))))
        << lvxtest::errorLines(env->errors()).join('\n').toStdString();
    EXPECT_EQ(ready, QList<LoadFlags>{LoadFlags::APP_INFO});
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps.first(), "start 0 Loading the application in directory '" + path("app") + "'");
    EXPECT_TRUE(steps.contains(calling("app/B")));
    EXPECT_TRUE(steps.contains(creating));
    EXPECT_TRUE(QRegularExpression("^finish 0 Finished loading the application data \\(0 ms total, \\d+ make\\) 1$")
                    .match(steps.last())
                    .hasMatch())
        << steps.last().toStdString();
    EXPECT_EQ(env->toolsDir(), toolsDir);

    const std::shared_ptr<AppInfo> app = env->appInfo();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->environment(), env.get());
    ASSERT_EQ(app->projectNames(), (QStringList{"A", "B"}));
    for (const auto &project : app->projects()) {
        SCOPED_TRACE(project->projectName().toStdString());
        EXPECT_EQ(project->requests().size(), 1);
        EXPECT_EQ(project->assetInstances().size(), 1);
        EXPECT_EQ(project->bspInstances().size(), 1);
    }

    // Flushing drops the application; the tools directory is established
    // anew without it.
    EXPECT_TRUE(env->flushApplicationData());
    EXPECT_FALSE(env->isDataLoaded(LoadFlags::APP_INFO));
    EXPECT_THROW(env->appInfo(), std::runtime_error);
    EXPECT_EQ(env->toolsDir(), toolsDir);
    EXPECT_TRUE(env->flushApplicationData()) << "nothing loaded, nothing to flush";

    // A folder without a make file ends the request with the loader's error.
    QueryAPIErrorList none;
    EnvironmentPtr other(createEnvironment(false, 2, argv, none));
    ASSERT_TRUE(other);
    QDir().mkpath(path("empty"));
    EXPECT_FALSE(other->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(path("empty"))));
    EXPECT_EQ(lvxtest::errorLines(other->errors()),
              QStringList{"ERROR:the directory '" + path("empty") + "' does not contain the file 'Makefile'"});
    EXPECT_FALSE(other->isDataLoaded(LoadFlags::APP_INFO));
}
