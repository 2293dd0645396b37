#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfocache.h"
#include "queryapi/app/getappinfooutput.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/failedtoolruns.h"
#include "queryapi/tools/processgroup.h"
#include "server_client/processliveness.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/hangwatchdog.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <limits>
#include <optional>

#include <signal.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

using Variables = QMap<QString, QString>;

// The lines a project's make file prints; LVX_TARGET and LVX_TOOLCHAIN show
// what make was given.
const QList<QByteArray> projectMakeLines = {
    "LVX_DEVICE=dev",
    "LVX_SEARCH=search",
    "LVX_TARGET=$(value TARGET)",
    "LVX_TOOLCHAIN=[$(origin TOOLCHAIN)]$(value TOOLCHAIN)",
    "LVX_APP_NAME=name",
    "LVX_LIBS=libs",
    "LVX_DEPS=deps",
    "LVX_WKS_SHARED_NAME=shared",
    "LVX_WKS_SHARED_DIR=shareddir",
    "LVX_TOOLS_DIR=$(ZV_TOOLS_PATHS)",
};

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The process id a recipe wrote to `path` with echo; 0 until its line is
// whole, as the file is read while the shell may still be writing it.
pid_t writtenPid(const QString &path)
{
    const QString line = readFile(path);
    return line.endsWith(QLatin1Char('\n')) ? pid_t(line.trimmed().toInt()) : 0;
}

QList<QByteArray> withMoreLines(QList<QByteArray> lines, const QList<QByteArray> &more)
{
    lines.append(more);
    return lines;
}

// Runs the loader to its end and records its signals in order.
struct LoaderRun
{
    bool started = false;
    bool ended = false;
    bool endedBeforeStartReturned = false;
    QStringList events;
};

QString withoutMilliseconds(QString text)
{
    static const QRegularExpression ms(QStringLiteral("\\(\\d+\\)$"));
    return text.replace(ms, QStringLiteral("(ms)"));
}

class AppEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Legacy names in the environment would invalidate every cache.
        home.clearMakeEnvironment();
        toolsDir = lvxtest::makeToolsFolder(home.path(), "tools_3.2", lvxtest::AllShellPrograms | lvxtest::ShellSleep);
    }

    QString path(const QString &relative) const { return home.filePath(relative); }

    void writeMakefile(const QString &folder, const QList<QByteArray> &lines, const QByteArray &tail = {}) const
    {
        lvxtest::writeTextFile(path(folder + "/Makefile"), lvxtest::getAppInfoMakefile(lines, tail));
    }

    // An application "app" listing `projects`, each with the project lines.
    void writeApplication(const QByteArray &projects, const QStringList &folders) const
    {
        writeMakefile("app", {"LVX_TYPE=APPLICATION", "LVX_PROJECTS=" + projects, "LVX_QUERY=1",
                              "LVX_TOOLS_DIR=$(ZV_TOOLS_PATHS)", "LVX_BUILD_SUPPORT=app-support"});
        for (const QString &folder : folders)
            writeMakefile("app/" + folder, withMoreLines(projectMakeLines, {"LVX_TYPE=PROJECT", "LVX_QUERY=1",
                                                                            "LVX_APP_NAME=" + folder.toUtf8()}));
    }

    std::unique_ptr<AppEnvironment> makeLoader(bool cancelable = false, LvxCancelToken::ptr_t token = {},
                                               const QString &tools = QString())
    {
        return std::make_unique<AppEnvironment>(&logger, &errors, 1000, cancelable, std::move(token),
                                                QDir(tools.isEmpty() ? toolsDir : tools), nullptr);
    }

    LoaderRun run(AppEnvironment &loader, const QString &folder, const Variables &inputs = {})
    {
        LoaderRun result;
        QObject context;
        QObject::connect(&loader, &AppEnvironment::startStep, &context, [&](int level, const QString &msg) {
            result.events << QStringLiteral("start %1 %2").arg(QString::number(level), msg);
        });
        QObject::connect(&loader, &AppEnvironment::finishStep, &context, [&](int level, const QString &msg, bool ok) {
            result.events << QStringLiteral("finish %1 %2 %3")
                                 .arg(QString::number(level), withoutMilliseconds(msg), QString::number(ok));
        });
        QObject::connect(&loader, &AppEnvironment::verboseOutput, &context, [&](int level, const QString &msg) {
            // The runner's error text names the whole command; its level is what counts.
            result.events << (level == 5 ? QStringLiteral("verbose 5")
                                         : QStringLiteral("verbose %1 %2").arg(QString::number(level), msg));
        });
        QObject::connect(&loader, &AppEnvironment::dataReady, &context, [&] {
            result.events << QStringLiteral("dataReady");
            result.ended = true;
        });
        QObject::connect(&loader, &AppEnvironment::errorOccurred, &context, [&] {
            result.events << QStringLiteral("errorOccurred");
            result.ended = true;
        });
        result.started = loader.start(QDir(path(folder)), inputs);
        result.endedBeforeStartReturned = result.ended;
        if (result.started) {
            EXPECT_TRUE(lvxtest::waitUntil([&] { return result.ended; }));
        }
        return result;
    }

    QString calling(const QString &folder) const
    {
        return "start 4 calling 'make get_app_info' in directory '" + path(folder) + "'";
    }
    QString finished(const QString &folder, bool ok) const
    {
        return "finish 4 finished calling 'make get_app_info' in directory '" + path(folder) + "' (ms) " +
               (ok ? "1" : "0");
    }
    QString cached(const QString &folder) const
    {
        return "verbose 0 using cached data from file '" + path(folder + "/.lvxqueryapi") + "'";
    }

    lvxtest::TemporaryHome home;
    QString toolsDir;
    Logger logger;
    QueryAPIErrorList errors;
};

} // namespace

TEST(GetAppInfoOutput, ReadsTheFirstAssignmentOfEachLine)
{
    struct Case
    {
        const char *name;
        QStringList lines;
        Variables variables;
    };
    const Case cases[] = {
        {"plain", {"LVX_DEVICE=dev"}, {{"LVX_DEVICE", "dev"}}},
        {"text before the name", {"x FOO=a=b"}, {{"FOO", "a=b"}}},
        {"blank before the equals sign", {"FOO =a"}, {}},
        {"value trimmed", {"FOO=  a b \r"}, {{"FOO", "a b"}}},
        {"empty value", {"FOO="}, {{"FOO", ""}}},
        {"last line wins", {"FOO=1", "noise", "FOO=2"}, {{"FOO", "2"}}},
        {"make's own lines", {"make[1]: Entering directory '/x'", "make: Nothing to be done"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseGetAppInfoOutput(c.lines), c.variables);
    }
}

TEST(GetAppInfoOutput, MakeInputsAndArguments)
{
    struct Case
    {
        Variables variables;
        bool onlyInputs;
        QStringList arguments;
    };
    const QStringList base{"get_app_info", "ZV_PROTOCOL=2", "LVX_QUERY=1"};
    const Case cases[] = {
        {{}, true, base},
        {{{"LVX_TOOLCHAIN", ""}}, true, base + QStringList{"TOOLCHAIN="}},
        {{{"LVX_TOOLCHAIN", "gcc"}, {"LVX_TARGET", "b"}}, true, base + QStringList{"TOOLCHAIN=gcc", "TARGET=b"}},
        {{{"LVX_TOOLS_DIR", "/t"}, {"LVX_TARGET", "b"}}, true, base + QStringList{"TARGET=b"}},
        // Three keys are the complete data of a run, not inputs.
        {{{"LVX_TOOLCHAIN", "g"}, {"LVX_TARGET", "b"}, {"LVX_TOOLS_DIR", "/t"}}, false,
         base + QStringList{"TOOLCHAIN=g", "TARGET=b"}},
        {{{"LVX_DEVICE", "d"}}, false, base},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringList(c.variables.keys()).join(',').toStdString());
        EXPECT_EQ(hasOnlyMakeInputs(c.variables), c.onlyInputs);
        EXPECT_EQ(getAppInfoMakeArguments(c.variables), c.arguments);
    }
}

TEST_F(AppEnvironmentTest, SingleDirectoryCourses)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> lines;
        QByteArray tail;
        Variables inputs;
        bool ok;
        QStringList errors;
        int appType;
        // Expected values of the stored project.
        Variables values;
    };
    const QString dir = path("proj");
    const Case cases[] = {
        {"untyped", projectMakeLines, {}, {}, true, {}, 1,
         {{"LVX_TARGET", ""},
          {"LVX_TOOLCHAIN", "[undefined]"},
          {"LVX_TOOLS_DIR", toolsDir},
          {"LVX_FLOW_VERSION", "1"}}},
        {"combined", withMoreLines(projectMakeLines, {"LVX_TYPE=COMBINED", "LVX_QUERY=1", "LVX_FLOW_VERSION=2"}), {},
         {}, true,
         {}, 2, {{"LVX_TYPE", "COMBINED"}, {"LVX_FLOW_VERSION", "2"}}},
        {"toolchain given empty", projectMakeLines, {}, {{"LVX_TOOLCHAIN", ""}}, true, {}, 1,
         {{"LVX_TOOLCHAIN", "[command line]"}}},
        {"toolchain and target given", projectMakeLines, {}, {{"LVX_TOOLCHAIN", "gcc"}, {"LVX_TARGET", "board"}}, true,
         {},
         1, {{"LVX_TOOLCHAIN", "[command line]gcc"}, {"LVX_TARGET", "board"}}},
        {"invalid type", withMoreLines(projectMakeLines, {"LVX_TYPE=WRONG", "LVX_QUERY=1"}), {}, {}, false,
         {"ERROR:The LVX_TYPE is included with the project data but it is set to an invalid value: WRONG."}, 0, {}},
        {"query 1.0", withMoreLines(projectMakeLines, {"LVX_TYPE=PROJECT", "LVX_QUERY=1.0"}), {}, {}, false,
         {"ERROR:project data set includes LVX_QUERY but it is not an integer values - this is invalid"}, 2, {}},
        {"query 2", withMoreLines(projectMakeLines, {"LVX_TYPE=PROJECT", "LVX_QUERY=2"}), {}, {}, false,
         {"ERROR:project data set includes LVX_QUERY version 2 which is not supported"}, 2, {}},
        {"query missing", withMoreLines(projectMakeLines, {"LVX_TYPE=COMBINED"}), {}, {}, false,
         {"ERROR:project data set does not include LVX_QUERY which is a required value for version 3.0 and beyond "
          "projects."},
         2, {}},
        {"incomplete", {"LVX_DEVICE=dev", "LVX_TARGET=t"}, {}, {}, false,
         {"ERROR:project data set is not complete, Directory '" + dir +
          "' - application, missing: LVX_SEARCH LVX_APP_NAME LVX_LIBS LVX_DEPS LVX_WKS_SHARED_NAME "
          "LVX_WKS_SHARED_DIR LVX_TOOLS_DIR"},
         1, {}},
        {"make fails with an error text", projectMakeLines, "\t@echo 'it broke' >&2; exit 3\n", {}, false, {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        QDir(dir).removeRecursively();
        writeMakefile("proj", c.lines, c.tail);
        const auto loader = makeLoader();
        const LoaderRun result = run(*loader, "proj", c.inputs);
        ASSERT_TRUE(result.started);
        const bool madeData = c.tail.isEmpty();
        EXPECT_EQ(result.events, (QStringList{calling("proj"), madeData ? finished("proj", true) : "verbose 5",
                                              madeData ? QString() : finished("proj", false),
                                              c.ok ? "dataReady" : "errorOccurred"}
                                      .filter(QRegularExpression(".+"))));
        EXPECT_EQ(loader->appType(), c.appType);
        if (madeData) {
            EXPECT_EQ(lvxtest::errorLines(errors), c.errors);
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(QString(errors.first().what()).startsWith("it broke\n")) << errors.first().what();
        }
        if (c.ok) {
            EXPECT_EQ(loader->appDir().absolutePath(), dir);
            ASSERT_EQ(loader->projects().keys(), QStringList{"proj"});
            const AppProjectDataSet &data = loader->projects().first();
            for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
                EXPECT_EQ(data.value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(loader->flowVersion(), data.value("LVX_FLOW_VERSION") == "2" ? 2 : 1);
            EXPECT_TRUE(QFileInfo::exists(dir + "/.lvxqueryapi"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(dir + "/.lvxqueryapi"));
        }
    }
}

// A folder's name is quoted as written: a "%2" in it is not where the make
// time goes.
TEST_F(AppEnvironmentTest, StepMessagesQuoteTheFolderAsWritten)
{
    for (const char *folder : {"p%1", "p%2", "p%2%1"}) {
        SCOPED_TRACE(folder);
        errors.clear();
        writeMakefile(folder, projectMakeLines);
        const auto loader = makeLoader();
        const LoaderRun result = run(*loader, folder);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.events, (QStringList{calling(folder), finished(folder, true), "dataReady"}));
        EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
    }
}

TEST_F(AppEnvironmentTest, LoadsWithoutMakeOrFailsAtOnce)
{
    writeMakefile("proj", projectMakeLines);
    struct Case
    {
        const char *name;
        const char *folder;
        Variables inputs;
        QString tools;
        bool started;
        QStringList events;
        QStringList errors;
        QStringList pending;
    };
    const Case cases[] = {
        {"three input keys are complete data",
         "proj",
         {{"LVX_TOOLCHAIN", "g"}, {"LVX_TARGET", "b"}, {"LVX_TOOLS_DIR", "/t"}},
         {},
         false,
         {"errorOccurred"},
         {"ERROR:project data set is not complete, Directory '" + path("proj") +
          "' - application, missing: LVX_DEVICE LVX_SEARCH LVX_APP_NAME LVX_LIBS LVX_DEPS LVX_WKS_SHARED_NAME "
          "LVX_WKS_SHARED_DIR"},
         {}},
        {"complete data",
         "proj",
         {{"LVX_TYPE", "COMBINED"}, {"LVX_QUERY", "1"}, {"LVX_DEVICE", "d"}, {"LVX_SEARCH", "s"}, {"LVX_TARGET", "t"},
          {"LVX_APP_NAME", "n"}, {"LVX_LIBS", "l"}, {"LVX_DEPS", "d"}, {"LVX_WKS_SHARED_NAME", "w"},
          {"LVX_WKS_SHARED_DIR", "w"}, {"LVX_TOOLS_DIR", "/t"}},
         {},
         true,
         {"dataReady"},
         {},
         {}},
        // Complete application data: its projects are queued, not loaded.
        {"complete application data",
         "proj",
         {{"LVX_TYPE", "APPLICATION"}, {"LVX_PROJECTS", "a b"}, {"LVX_QUERY", "1"}, {"LVX_TOOLS_DIR", "/t"}},
         {},
         true,
         {"dataReady"},
         {},
         {"a", "b"}},
        {"missing directory", "none", {}, {}, false, {},
         {"ERROR:the directory '" + path("none") + "' does not exist"}, {}},
        {"missing tools folder",
         "proj",
         {},
         path("no-tools"),
         false,
         {calling("proj"), "finish 2 finished calling 'make get_app_info' in directory '" + path("proj") + "' 0"},
         {"ERROR:the tools directory '" + path("no-tools") + "' does not exist"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const auto loader = makeLoader(false, {}, c.tools);
        const LoaderRun result = run(*loader, c.folder, c.inputs);
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.events, c.events);
        EXPECT_EQ(lvxtest::errorLines(errors), c.errors);
        EXPECT_EQ(loader->pendingProjects(), c.pending);
        EXPECT_FALSE(QFileInfo::exists(path("proj/.lvxqueryapi")));
    }
}

// Each project's variables come from its own make run only, and the second
// load is served from the caches that the first one wrote.
TEST_F(AppEnvironmentTest, MultiProjectApplicationThenFromTheCache)
{
    writeApplication("a  b ", {"a", "b"});
    writeMakefile("app/a", withMoreLines(projectMakeLines, {"LVX_TYPE=PROJECT", "LVX_QUERY=1", "LVX_COMPONENTS=only-a",
                                                    "LVX_FLOW_VERSION=2"}));

    const auto first = makeLoader();
    const LoaderRun made = run(*first, "app");
    ASSERT_TRUE(made.started);
    EXPECT_FALSE(made.endedBeforeStartReturned);
    EXPECT_EQ(made.events, (QStringList{calling("app"), finished("app", true), calling("app/a"),
                                        finished("app/a", true), calling("app/b"), finished("app/b", true),
                                        "dataReady"}));
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(first->appDir().absolutePath(), path("app"));
    EXPECT_EQ(first->appType(), 2);
    EXPECT_EQ(first->appBuildSupport(), "app-support");
    ASSERT_EQ(first->projects().keys(), (QStringList{"a", "b"}));
    const AppProjectDataSet a = first->projects().value("a");
    const AppProjectDataSet b = first->projects().value("b");
    EXPECT_EQ(a.value("LVX_COMPONENTS"), "only-a");
    EXPECT_FALSE(b.contains("LVX_COMPONENTS"));
    EXPECT_EQ(b.value("LVX_APP_NAME"), "b");
    EXPECT_FALSE(b.contains("LVX_PROJECTS"));
    EXPECT_EQ(first->flowVersion(), 1);
    EXPECT_GE(first->totalMakeMs(), 0);

    QMap<QString, QPair<QByteArray, QDateTime>> caches;
    for (const char *folder : {"app", "app/a", "app/b"}) {
        QFile file(path(QString(folder) + "/.lvxqueryapi"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << folder;
        caches.insert(folder, {file.readAll(), QFileInfo(file).lastModified()});
    }
    EXPECT_EQ(caches.value("app").first, "LVX_CACHE_FULLPATH=" + path("app/.lvxqueryapi").toUtf8() +
                                             "\nLVX_BUILD_SUPPORT=app-support\nLVX_PROJECTS=a  b\nLVX_QUERY=1\n"
                                             "LVX_TOOLS_DIR=" + toolsDir.toUtf8() + "\nLVX_TYPE=APPLICATION\n");

    const auto second = makeLoader();
    const LoaderRun fromCache = run(*second, "app");
    ASSERT_TRUE(fromCache.started);
    EXPECT_TRUE(fromCache.endedBeforeStartReturned);
    EXPECT_EQ(fromCache.events, (QStringList{calling("app"), cached("app"), calling("app/a"), cached("app/a"),
                                             calling("app/b"), cached("app/b"), "dataReady"}));
    EXPECT_EQ(second->projects(), first->projects());
    EXPECT_EQ(second->appDir().absolutePath(), path("app"));
    EXPECT_EQ(second->totalMakeMs(), 0);
    for (auto it = caches.cbegin(); it != caches.cend(); ++it) {
        QFile file(path(it.key() + "/.lvxqueryapi"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), it.value().first) << it.key().toStdString();
        EXPECT_EQ(QFileInfo(file).lastModified(), it.value().second) << it.key().toStdString();
    }
}

// Cached answers arrive before the run that asked for them returns; the
// projects are still taken one after the other in a loop, so the stack a
// load uses stays the same however many projects it takes (one call level
// per project overflowed it at a few thousand). A project named again is
// loaded once, where first named, however its folder is spelled; a list of
// more than appProjectLimit projects is refused, naming the application and
// the limit.
TEST_F(AppEnvironmentTest, CachedProjectsAreTakenInALoopEachOnce)
{
    // Make files and caches of the application and of projects p0 ... pN-1,
    // the caches written as the loader writes them.
    const auto writeCachedApplication = [&](const QByteArray &projects, int folders) {
        QDir(path("app")).removeRecursively();
        QStringList names;
        for (int i = 0; i < folders; ++i)
            names.append(QStringLiteral("p%1").arg(i));
        writeApplication(projects, names);
        ASSERT_TRUE(AppProjectDataSet::fromRawVariables({{"LVX_TYPE", "APPLICATION"}, {"LVX_PROJECTS", projects},
                                                         {"LVX_QUERY", "1"}, {"LVX_TOOLS_DIR", toolsDir},
                                                         {"LVX_BUILD_SUPPORT", "app-support"}})
                        .writeCache(path("app/.lvxqueryapi")).ok());
        for (const QString &name : std::as_const(names)) {
            Variables variables{{"LVX_TYPE", "PROJECT"}, {"LVX_QUERY", "1"}, {"LVX_APP_NAME", name},
                                {"LVX_TOOLS_DIR", toolsDir}};
            for (const char *variable : {"LVX_DEVICE", "LVX_SEARCH", "LVX_TARGET", "LVX_TOOLCHAIN", "LVX_LIBS",
                                         "LVX_DEPS", "LVX_WKS_SHARED_NAME", "LVX_WKS_SHARED_DIR"})
                variables.insert(variable, "v");
            AppProjectDataSet set = AppProjectDataSet::fromMakeOutput(variables);
            set.applyDefaults();
            ASSERT_TRUE(set.writeCache(path("app/" + name + "/.lvxqueryapi")).ok());
        }
    };
    const auto names = [](int from, int count) {
        QByteArrayList list;
        for (int i = from; i < from + count; ++i)
            list.append("p" + QByteArray::number(i));
        return list.join(' ');
    };
    // The stack's extent over the cached answers of one load.
    const auto loadStack = [&](AppEnvironment &loader, LoaderRun &result) {
        quintptr low = std::numeric_limits<quintptr>::max();
        quintptr high = 0;
        QObject context;
        QObject::connect(&loader, &AppEnvironment::verboseOutput, &context, [&] {
            const auto frame = quintptr(__builtin_frame_address(0));
            low = std::min(low, frame);
            high = std::max(high, frame);
        });
        result = run(loader, "app");
        return high - low;
    };
    struct Case
    {
        const char *name;
        QByteArray projects;
        int folders;
        QStringList loaded; // in order; empty: refused
    };
    const QString refused = "ERROR:the application in directory '" + path("app")
                            + "' names more than 256 projects, the most that one load takes";
    const Case cases[] = {
        {"named again and again, first where first named", "p1 " + (QByteArray("p0 ") + "p1 ").repeated(15000), 2,
         {"p1", "p0"}},
        // l0 is a link to p0: the folder is taken under its own name.
        {"one folder under several spellings", "l0 ./p0 p0 p0/ p0/. p1/../p0 p1 p1// l0/", 2,
         {"p0", "p1"}},
        // The limit as set: a limit raised takes the one more too.
        {"as many as a load takes", names(0, 256), 256, {}},
        {"one more", names(0, 257), 257, {}},
    };
    qptrdiff fewStack = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        writeCachedApplication(c.projects, c.folders);
        ASSERT_TRUE(QFile::link(path("app/p0"), path("app/l0")));
        const auto loader = makeLoader();
        LoaderRun result;
        const qptrdiff stack = qptrdiff(loadStack(*loader, result));
        ASSERT_TRUE(result.started);
        EXPECT_TRUE(result.endedBeforeStartReturned);
        const bool accepted = c.folders <= 256;
        EXPECT_EQ(result.events.last(), accepted ? "dataReady" : "errorOccurred");
        EXPECT_EQ(lvxtest::errorLines(errors), accepted ? QStringList{} : QStringList{refused});
        if (!accepted)
            continue;
        QStringList taken;
        for (const QString &event : std::as_const(result.events)) {
            if (event.startsWith("verbose 0 using cached data from file '" + path("app/")) && event != cached("app"))
                taken.append(event.section(QLatin1Char('/'), -2, -2));
        }
        EXPECT_EQ(loader->projects().size(), c.folders);
        if (!c.loaded.isEmpty())
            EXPECT_EQ(taken, c.loaded);
        else
            EXPECT_EQ(taken.size(), c.folders);
        // Two projects against as many as a load takes: the same frames.
        if (c.folders == 2)
            fewStack = stack;
        else
            EXPECT_LE(stack, fewStack + 4096) << fewStack << " bytes of stack for two projects";
    }
}

// A project is a folder directly in the application folder, however the
// list spells it: a name leading anywhere else would run make there and
// take its answer for the project's (p0/p1 made p0 the application folder),
// and a name without a folder fails the load, each naming the project.
TEST_F(AppEnvironmentTest, ProjectNamesAreFoldersDirectlyInTheApplication)
{
    const auto canonical = [this](const QString &relative) { return QFileInfo(path(relative)).canonicalFilePath(); };
    const auto outside = [&](const QString &name, const QString &folder) {
        return "ERROR:the application in directory '" + path("app") + "' names the project '" + name + "' at '" +
               canonical(folder) + "', which is not a folder directly in the application directory";
    };
    const auto noFolder = [&](const QString &name, const QString &folder) {
        return "ERROR:the application in directory '" + path("app") + "' names the project '" + name +
               "', but there is no folder '" + path(folder) + "'";
    };
    writeMakefile("elsewhere", withMoreLines(projectMakeLines, {"LVX_TYPE=PROJECT", "LVX_QUERY=1"}));
    const auto writeTree = [this](const QByteArray &projects) {
        QDir(path("app")).removeRecursively();
        writeApplication(projects, {"p0", "p0/p1", "p1"});
        lvxtest::writeTextFile(path("app/notes"), "not a project\n");
        ASSERT_TRUE(QFile::link(path("app/p0"), path("app/l0")));
        ASSERT_TRUE(QFile::link(path("elsewhere"), path("app/out")));
    };
    // The folders the messages name, resolved.
    writeTree({});
    struct Case
    {
        const char *name;
        QByteArray projects;
        QStringList loaded; // in order
        QString error;      // empty: loaded
    };
    const Case cases[] = {
        {"a folder inside a project", "p0 p0/p1", {}, outside("p0/p1", "app/p0/p1")},
        {"the folder above", "p0 ..", {}, outside("..", ".")},
        {"an absolute path elsewhere", "p0 " + path("elsewhere").toUtf8(), {},
         outside(path("elsewhere"), "elsewhere")},
        {"the application folder", ".", {}, outside(".", "app")},
        {"a link out of the application", "out", {}, outside("out", "elsewhere")},
        {"no folder", "p0 ./gone", {"p0"}, noFolder("gone", "app/gone")},
        {"a file", "notes p0", {}, noFolder("notes", "app/notes")},
        {"with a dot", "./p0", {"p0"}, {}},
        {"with a slash", "p0/", {"p0"}, {}},
        {"a link to a folder of the application, and the folder", "l0 p0", {"p0"}, {}},
        {"the absolute path of a folder of the application", path("app/p0").toUtf8() + " p1", {"p0", "p1"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        writeTree(c.projects);
        const auto loader = makeLoader();
        const LoaderRun result = run(*loader, "app");
        ASSERT_TRUE(result.started);
        QStringList events{calling("app"), finished("app", true)};
        for (const QString &project : c.loaded)
            events << calling("app/" + project) << finished("app/" + project, true);
        events << (c.error.isEmpty() ? "dataReady" : "errorOccurred");
        EXPECT_EQ(result.events, events);
        EXPECT_EQ(lvxtest::errorLines(errors), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_EQ(loader->projects().keys(), c.loaded);
        EXPECT_EQ(loader->appDir().absolutePath(), path("app"));
    }
}

// The application's answer places the application folder; a folder it lists
// answers as one of its projects, never as an application or a folder of
// its own, which would move the application folder under the projects read
// before. A load that starts in a project folder is placed by the project.
TEST_F(AppEnvironmentTest, AProjectsAnswerNeverMovesTheApplicationFolder)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> p1Lines; // besides the project lines
        const char *start;
        QStringList projects;
        const char *refusedType; // p1's LVX_TYPE when its answer is refused, else null
    };
    const Case cases[] = {
        {"a project", {"LVX_TYPE=PROJECT", "LVX_QUERY=1"}, "app", {"p0", "p1"}, nullptr},
        {"combined", {"LVX_TYPE=COMBINED", "LVX_QUERY=1"}, "app", {"p0"}, "COMBINED"},
        {"an application", {"LVX_TYPE=APPLICATION", "LVX_QUERY=1", "LVX_PROJECTS=p2"}, "app", {"p0"}, "APPLICATION"},
        {"untyped", {}, "app", {"p0"}, ""},
        {"a load started in a project folder", {"LVX_TYPE=PROJECT", "LVX_QUERY=1"}, "app/p1", {"p1"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        QDir(path("app")).removeRecursively();
        writeApplication("p0 p1", {"p0", "p1/p2"});
        writeMakefile("app/p1", withMoreLines(projectMakeLines, c.p1Lines));
        const auto loader = makeLoader();
        const LoaderRun result = run(*loader, c.start);
        ASSERT_TRUE(result.started);
        const bool refused = c.refusedType != nullptr;
        EXPECT_EQ(result.events.last(), QString(refused ? "errorOccurred" : "dataReady"));
        EXPECT_EQ(lvxtest::errorLines(errors),
                  refused ? QStringList{"ERROR:the project directory '" + path("app/p1") +
                                        "' of the application in directory '" + path("app") + "' answers LVX_TYPE '" +
                                        QString(c.refusedType) + "', not 'PROJECT'"}
                          : QStringList());
        EXPECT_EQ(loader->appDir().absolutePath(), path("app"));
        EXPECT_EQ(loader->appType(), 2);
        EXPECT_EQ(loader->projects().keys(), c.projects);
        EXPECT_EQ(QFileInfo::exists(path("app/p1/.lvxqueryapi")), !refused);
    }
}

// Make files that reach themselves through two links to their own folder,
// in a branch make never takes: the first load runs make and writes the
// caches, the second is served from them, and each cache depends on its one
// make file. A walk that followed names would read 2^40 of them.
TEST_F(AppEnvironmentTest, SelfLinkedMakeFilesLoadThenComeFromTheCache)
{
    writeApplication("a", {"a"});
    for (const QString folder : {"app", "app/a"}) {
        QFile makefile(path(folder + "/Makefile"));
        ASSERT_TRUE(makefile.open(QIODevice::Append));
        makefile.write("ifeq (a,b)\n-include l/Makefile\n-include m/Makefile\nendif\n");
        makefile.close();
        for (const char *link : {"/l", "/m"})
            ASSERT_EQ(::symlink(".", QFile::encodeName(path(folder + link)).constData()), 0);
    }
    // A walk that never ends blocks this thread: nothing but ending the test frees it.
    const lvxtest::HangWatchdog watchdog("self-linked make files", lvxtest::eventWaitLimitMs, [] { return false; });

    const LoaderRun made = run(*makeLoader(), "app");
    EXPECT_EQ(made.events, (QStringList{calling("app"), finished("app", true), calling("app/a"),
                                        finished("app/a", true), "dataReady"}));
    const LoaderRun fromCache = run(*makeLoader(), "app");
    EXPECT_EQ(fromCache.events,
              (QStringList{calling("app"), cached("app"), calling("app/a"), cached("app/a"), "dataReady"}));
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
    for (const QString folder : {"app", "app/a"}) {
        const AppInfoDependencies walked = appInfoDependencyFiles(path(folder + "/.lvxqueryapi"));
        EXPECT_EQ(walked.files, QStringList{path(folder + "/Makefile")}) << folder.toStdString();
        EXPECT_TRUE(walked.complete);
    }
}

TEST_F(AppEnvironmentTest, ProjectRunsThatCannotFinish)
{
    struct Case
    {
        const char *name;
        QByteArray projects;
        bool cancelBeforeStart;
        QStringList events;
        QStringList errors;
    };
    const Case cases[] = {
        // No folder for the project: the load ends there, naming it.
        {"missing project folder", "a gone", false,
         {calling("app"), finished("app", true), calling("app/a"), finished("app/a", true), "errorOccurred"},
         {"ERROR:the application in directory '" + path("app") + "' names the project 'gone', but there is no "
          "folder '" + path("app/gone") + "'"}},
        {"cancelled before the projects", "a", true, {calling("app"), finished("app", true), "errorOccurred"},
         {"ERROR:Operation canceled"}},
        {"no projects", " ", true, {calling("app"), finished("app", true), "dataReady"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        QDir(path("app")).removeRecursively();
        writeApplication(c.projects, {"a"});
        const LvxCancelToken::ptr_t token = LvxCancelToken::create();
        if (c.cancelBeforeStart)
            token->cancel();
        const auto loader = makeLoader(true, token);
        const LoaderRun result = run(*loader, "app");
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.events, c.events);
        EXPECT_EQ(lvxtest::errorLines(errors), c.errors);
    }
}

// A cancel while make runs interrupts its process group; the load ends as a
// failed make would.
TEST_F(AppEnvironmentTest, CancelInterruptsARunningMake)
{
    writeApplication("a b", {"a", "b"});
    writeMakefile("app/a", withMoreLines(projectMakeLines, {"LVX_TYPE=PROJECT", "LVX_QUERY=1"}),
                  "\t@echo > running; exec sleep 600\n");
    const LvxCancelToken::ptr_t token = LvxCancelToken::create();
    const auto loader = makeLoader(true, token);
    // The cancel lands once make runs the recipe for "a": a signal that came
    // while the shell before make was still starting could be lost.
    QTimer recipeRuns;
    QObject::connect(&recipeRuns, &QTimer::timeout, [&] {
        if (QFileInfo::exists(path("app/a/running"))) {
            recipeRuns.stop();
            token->cancel();
        }
    });
    recipeRuns.start(2);
    const LoaderRun result = run(*loader, "app");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.events, (QStringList{calling("app"), finished("app", true), calling("app/a"), "verbose 5",
                                          finished("app/a", false), "errorOccurred"}));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path("app/a/.lvxqueryapi")));
}

// A make that never ends is ended at the loader's time-out together with
// everything it started, and the load fails naming the cause.
TEST_F(AppEnvironmentTest, HungMakeEndsAtTheTimeOutWithEverythingItStarted)
{
    using norda::config_hw::client::isProcessRunning;
    // The recipe's shell reports itself and a child, then waits for ever.
    writeMakefile("proj", projectMakeLines, "\t@echo $$$$ > shell; sleep 600 & echo $$! > sleeper; wait\n");
    // Under test, so short; long enough for the recipe to start.
    const int timeoutMs = lvxtest::scaledMs(1000);
    const auto loader = makeLoader();
    loader->setMakeTimeLimit(timeoutMs);
    pid_t shell = 0;
    pid_t sleeper = 0;
    pid_t group = 0;
    QTimer recipeRuns;
    QObject::connect(&recipeRuns, &QTimer::timeout, [&] {
        shell = writtenPid(path("proj/shell"));
        sleeper = writtenPid(path("proj/sleeper"));
        if (shell > 0 && sleeper > 0) {
            recipeRuns.stop();
            group = ::getpgid(sleeper);
        }
    });
    recipeRuns.start(2);
    const LoaderRun result = run(*loader, "proj");
    ASSERT_TRUE(result.started);
    ASSERT_GT(sleeper, 0) << "the recipe did not start within the time-out";
    EXPECT_EQ(result.events,
              (QStringList{calling("proj"), "verbose 5", finished("proj", false), "errorOccurred"}));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:'make get_app_info' in directory '" + path("proj") + "' did not finish within "
                          + QString::number(timeoutMs) + " ms\n"});
    // Nothing that make started is left, and its group was one of its own.
    EXPECT_NE(group, ::getpgrp());
    EXPECT_FALSE(isProcessRunning(shell));
    EXPECT_FALSE(isProcessRunning(sleeper));
    EXPECT_FALSE(group > 0 && group != ::getpgrp() && isProcessGroupAlive(group));
    EXPECT_FALSE(isProcessGroupTracked(group));
    // Left behind only when the test fails.
    for (const pid_t pid : {sleeper, shell}) {
        if (pid > 0 && isProcessRunning(pid))
            ::kill(pid, SIGKILL);
    }
}

// Without a time limit make still runs in a tracked group of its own, which
// goes as a whole with a loader destroyed mid-run.
TEST_F(AppEnvironmentTest, DestroyedLoaderEndsItsMakeWithEverythingItStarted)
{
    using norda::config_hw::client::isProcessRunning;
    writeMakefile("proj", projectMakeLines, "\t@sleep 600 & echo $$! > sleeper; wait\n");
    auto loader = makeLoader();
    bool ended = false;
    QObject::connect(loader.get(), &AppEnvironment::errorOccurred, [&] { ended = true; });
    QObject::connect(loader.get(), &AppEnvironment::dataReady, [&] { ended = true; });
    ASSERT_TRUE(loader->start(QDir(path("proj")), {}));
    pid_t sleeper = 0;
    ASSERT_TRUE(lvxtest::waitUntil([&] {
        sleeper = writtenPid(path("proj/sleeper"));
        return sleeper > 0 || ended;
    }));
    ASSERT_GT(sleeper, 0);
    const pid_t group = ::getpgid(sleeper);
    EXPECT_NE(group, ::getpgrp());
    EXPECT_TRUE(isProcessGroupTracked(group));

    loader.reset();
    EXPECT_FALSE(isProcessRunning(sleeper));
    EXPECT_FALSE(group != ::getpgrp() && isProcessGroupAlive(group));
    EXPECT_FALSE(isProcessGroupTracked(group));
    // Left behind only when the test fails.
    if (isProcessRunning(sleeper))
        ::kill(sleeper, SIGKILL);
}

// A run that remembers failed tools (the command-line program) runs a make
// that failed in a folder once: a later load there fails at once, so that a
// hung make costs its limit once per run. Without the memo (a long-lived
// session) every load runs make again.
TEST_F(AppEnvironmentTest, FailedMakeRunsOncePerRunThatRemembersFailures)
{
    // Each start is noted before the recipe fails.
    writeMakefile("proj", projectMakeLines, "\t@echo $$$$ >> starts; exit 2\n");
    struct Case
    {
        const char *name;
        bool remembered;
        qsizetype starts;
        QStringList secondEvents;
        QString secondError;
    };
    const Case cases[] = {
        {"the run remembers failures", true, 1, {calling("proj"), finished("proj", false), "errorOccurred"},
         "ERROR:'make get_app_info' in directory '" + path("proj")
             + "' failed earlier in this run; it is not run again"},
        {"nothing remembers them", false, 2, {calling("proj"), "verbose 5", finished("proj", false), "errorOccurred"},
         "<make's own>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("proj/starts"));
        std::optional<FailedToolRuns> memo;
        if (c.remembered)
            memo.emplace();
        const LoaderRun first = run(*makeLoader(), "proj");
        ASSERT_TRUE(first.started);
        EXPECT_EQ(first.events, (QStringList{calling("proj"), "verbose 5", finished("proj", false), "errorOccurred"}));
        errors.clear();
        const LoaderRun second = run(*makeLoader(), "proj");
        ASSERT_TRUE(second.started);
        EXPECT_EQ(second.events, c.secondEvents);
        const QStringList secondErrors = lvxtest::errorLines(errors);
        ASSERT_EQ(secondErrors.size(), 1);
        if (c.secondError != "<make's own>") {
            EXPECT_EQ(secondErrors.front(), c.secondError);
        }
        EXPECT_EQ(readFile(path("proj/starts")).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), c.starts);
    }
}

// A failure is one of the file or folder, however its path was written:
// relative or absolute, and a name starting with ':' is a file, not a
// resource.
TEST(FailedToolRunsMemo, KnowsASubjectByItsPathWhateverItsSpelling)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    {
        FailedToolRuns memo;
        FailedToolRuns::remember(QStringLiteral("make get_app_info"), folder.path() + QStringLiteral("/:proj"));
        EXPECT_TRUE(FailedToolRuns::failedBefore(QStringLiteral("make get_app_info"), QStringLiteral(":proj")));
        EXPECT_TRUE(FailedToolRuns::failedBefore(QStringLiteral("make get_app_info"), QStringLiteral("./:proj/")));
        EXPECT_FALSE(FailedToolRuns::failedBefore(QStringLiteral("make get_app_info"), QStringLiteral("proj")));
        EXPECT_FALSE(FailedToolRuns::failedBefore(QStringLiteral("export"), QStringLiteral(":proj")));
    }
    EXPECT_FALSE(FailedToolRuns::failedBefore(QStringLiteral("make get_app_info"), QStringLiteral(":proj")));
    QDir::setCurrent(before);
}

TEST(GetAppInfoTimeLimit, VariableReplacesTheConfiguredLimitOnlyWithAPositiveNumber)
{
    struct Case
    {
        std::optional<QString> value; // none: unset
        int limit;
    };
    const Case cases[] = {
        {std::nullopt, 600000}, {"5000", 5000}, {"0", 600000}, {"-5", 600000},
        {"", 600000},           {"12s", 600000}, {" 5000\n", 5000},
        // Past what the limit holds: the longest it takes.
        {"99999999999", std::numeric_limits<int>::max()},
        // Milliseconds in decimal, whatever their leading zeros.
        {"030000", 30000},      {"0x1000", 600000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or("unset").toStdString());
        lvxtest::ScopedEnvironment environment;
        if (c.value)
            environment.set(getAppInfoTimeLimitVariable, *c.value);
        else
            environment.unset(getAppInfoTimeLimitVariable);
        EXPECT_EQ(getAppInfoTimeLimit(600000), c.limit);
    }
}

// Caller values for TARGET reach make as one argument each, never as shell text.
TEST_F(AppEnvironmentTest, MakeInputsAreNeverShellText)
{
    // The tools shell's PATH holds only its own programs; touch is there to be
    // found by an injected command.
    const QString touch = QStandardPaths::findExecutable("touch");
    ASSERT_FALSE(touch.isEmpty());
    ASSERT_TRUE(QFile::link(touch, toolsDir + "/norda-shell/bin/touch"));
    writeMakefile("proj", projectMakeLines);
    for (const QString target : {"x; touch pwned", "$(touch pwned)", "`touch pwned`", "a  b \"d\""}) {
        SCOPED_TRACE(target.toStdString());
        errors.clear();
        QFile::remove(path("proj/.lvxqueryapi"));
        const auto loader = makeLoader();
        const LoaderRun result = run(*loader, "proj", {{"LVX_TARGET", target}});
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.events.last(), "dataReady") << lvxtest::errorLines(errors).join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("proj/pwned")));
        EXPECT_EQ(loader->projects().value("proj").value("LVX_TARGET"), target);
    }
}
