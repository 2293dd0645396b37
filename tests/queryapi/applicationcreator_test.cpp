// The application creator end to end: templates and boards from folders and
// from git repositories behind file:// URLs, the application loaded with
// real make through the environment, and each project committed.
#include "queryapi/changes/applicationcreator.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/applicationcommitlock.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/appitem.h"
#include "queryapi/manifestdb/bspitem.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <optional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::GitRepoBuilder;

namespace {

// Gives an empty string for a file that cannot be opened as well as for an empty one, so a
// comparison with non-empty text also proves that the file is there.
QString creatorFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A missing file, text that is not JSON and an absent key all end as an empty string, because Qt's
// JSON classes answer each of these with an empty value. Callers therefore test the id for
// emptiness first.
QString projectIdOf(const QString &projectDir)
{
    return QJsonDocument::fromJson(creatorFileText(projectDir + "/project_info.json").toUtf8())
        .object()
        .value("project-id")
        .toString();
}

// A template "templ" of kind 2 with the projects p1 and p2 (each needing
// liba), a board of its own, a library folder and a loose file in each libs
// folder; its git twin in "src/templ"; the board folder "boards/TARGET_abc"
// and the board repository TARGET_KIT_B.
class ApplicationCreatorTest : public ::testing::Test
{
protected:
    // The order matters: the tools folder comes first because writeTemplate puts its path into the
    // makefiles, and the repositories and the template have to be on disk before the environment
    // loads "templ" at the end. The ASSERTs stop a test whose fixture is incomplete.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        toolsDir = home.prepareMakeAndGitRuns();
        GitRepoBuilder liba(home.filePath("src/liba"));
        liba.writeFile("a.c", "int a;\n");
        liba.commit("first");
        // The projects' liba.lvx files ask for exactly this tag, so the two texts have to change
        // together.
        liba.tag("release-v1.0.0");
        GitRepoBuilder board(home.filePath("src/TARGET_KIT_B"));
        board.writeFile("bsp.mk", "B=1\n");
        board.writeFile("props.json", R"({"name": "kit b"})");
        board.commit("first");
        board.tag("release-v1.0.0");
        lvxtest::writeTextFile(home.filePath("boards/TARGET_abc/bsp.mk"), "A=1\n");
        lvxtest::writeTextFile(home.filePath("boards/TARGET_abc/props.json"), R"({"name": "abc"})");

        writeTemplate(home.filePath("templ"), {"p1", "p2"});
        GitRepoBuilder templ(home.filePath("src/templ"));
        // These files are written straight into the repository's folder and not through the
        // builder's writeFile, so the commit below has to pick up what stands in the work tree.
        writeTemplate(home.filePath("src/templ"), {"p1", "p2"});
        templ.commit("template");
        templ.tag("release-v1.0.0");

        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "liba", url("liba")}), 2);
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, "TARGET_KIT_B", url("TARGET_KIT_B")}), 2);
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Application, "templ", url("templ")}), 2);

        // Has to be a named variable: argv keeps only a raw pointer into these bytes, and a
        // temporary would be gone before createEnvironment reads it.
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        // Collects the errors of the creation itself. If that gives no environment, errorText()
        // cannot be used, since it reads from env.
        QueryAPIErrorList made;
        env.reset(createEnvironment(false, 2, argv, made));
        ASSERT_TRUE(env) << errorLines(made).join('\n').toStdString();
        lvxtest::pointLibgit2At(home.path());
        // The environment gets the same object the fixture holds in db. Recording MANIFEST_DATA as
        // loaded goes with it, since the data is set here by hand and not loaded through
        // loadEnvironmentData.
        static_cast<LumivexEnv &>(*env).setManifestDb(db);
        static_cast<LumivexEnv &>(*env).recordLoaded(LoadFlags::MANIFEST_DATA);
        // As in the tools, an application was loaded before: the environment
        // knows its tools folder from then on.
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(home.filePath("templ"))))
            << errorText();
        ASSERT_FALSE(env->toolsDirOrEmpty().isEmpty());
    }

    void TearDown() override
    {
        // The environment goes first, and then the deferred deletions are delivered by hand, as no
        // event loop runs after the test that would do so. A null receiver means the events of all
        // objects. The temporary home is still there at this point, because members are destroyed
        // only after TearDown.
        env.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Names a repository below "src" whether or not it exists; some tests rely on a URL with
    // nothing behind it.
    QString url(const QString &repo) const { return QUrl::fromLocalFile(home.filePath("src/" + repo)).toString(); }

    // `libaRepo` names the repository the projects' liba comes from.
    void writeTemplate(const QString &dir, const QStringList &projects, const QString &libaRepo = "liba")
    {
        using lvxtest::writeTextFile;
        // An empty project list leaves "LVX_PROJECTS=" without a value, which is how the test
        // without projects gets its application.
        writeTextFile(dir + "/Makefile",
                      lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_PROJECTS=" + projects.join(' ').toUtf8(),
                                                   "LVX_QUERY=1", "LVX_FLOW_VERSION=2",
                                                   "LVX_TOOLS_DIR=" + toolsDir.toUtf8()}));
        // The one place that names the board for all projects: each project's makefile includes
        // this file and reports LVX_TARGET=$(TARGET). Once a creation has changed the line to
        // "TARGET=abc", p1 and p2 both answer abc with their own makefiles untouched.
        writeTextFile(dir + "/common.mk", "TARGET=KIT_A\n");
        writeTextFile(dir + "/bsps/TARGET_KIT_A/bsp.mk", "A=1\n");
        writeTextFile(dir + "/bsps/TARGET_KIT_A/props.json", R"({"name": "kit a"})");
        writeTextFile(dir + "/.lvxLaunchConfigs/run.launch", "x\n");
        for (const QString &project : projects) {
            const QList<QByteArray> lines{
                "LVX_TYPE=PROJECT", "LVX_QUERY=1", "LVX_DEVICE=dev", "LVX_SEARCH=", "LVX_TARGET=$(TARGET)",
                "LVX_APP_NAME=" + project.toUtf8(), "LVX_LIBS=libs", "LVX_DEPS=deps", "LVX_WKS_SHARED_NAME=shared",
                "LVX_WKS_SHARED_DIR=..", "LVX_FLOW_VERSION=2", "LVX_TOOLS_DIR=" + toolsDir.toUtf8(),
                "LVX_GLOBAL_DIR=" + home.filePath("global").toUtf8()};
            writeTextFile(dir + "/" + project + "/Makefile",
                          "include ../common.mk\n" + lvxtest::getAppInfoMakefile(lines));
            // The line has three parts separated by '#': the repository, the tag and the place for
            // the library. With LVX_LIBS=libs the tests find the result in the project's
            // libs/liba. A libaRepo without a repository behind it makes this step fail.
            writeTextFile(dir + "/" + project + "/deps/liba.lvx",
                          (url(libaRepo) + "#release-v1.0.0#$$LOCAL$$/liba\n").toUtf8());
            // The loose file and the folder below are a pair: a creation has to leave the file
            // alone and remove the folder.
            writeTextFile(dir + "/" + project + "/libs/keep.txt", "kept\n");
            writeTextFile(dir + "/" + project + "/libs/old/o.c", "old\n");
        }
    }

    std::shared_ptr<ApplicationCreator> makeCreator(bool synchronous, LvxCancelToken::ptr_t token = nullptr)
    {
        // The factory hands out the interface, while the tests also need state() of the concrete
        // class. Should the cast not fit, the result is null and nothing is connected.
        auto creator = std::dynamic_pointer_cast<ApplicationCreator>(
            env->createApplicationCreator(synchronous, std::move(token), GitQuietPolicy(1)));
        if (creator) {
            // The answers are appended to a list and not kept in a single flag, so a signal sent
            // twice shows up as two entries.
            QObject::connect(creator.get(), &IApplicationCreator::applicationCreated,
                             [this](bool ok) { created << ok; });
            QObject::connect(creator.get(), &IApplicationCreator::finishStep,
                             [this](int level, const QString &step, bool) {
                                 // Steps nested deeper than level 1 are left out, which keeps the
                                 // expected lists down to the course of the creation as a whole.
                                 if (level <= 1)
                                     steps << step;
                             });
        }
        return creator;
    }

    // Takes the group's first item. The id must be in db already, since the group is used without
    // a check, and an Item type that does not match the group gives null.
    template <typename Item>
    std::shared_ptr<const Item> item(const QString &id)
    {
        return std::dynamic_pointer_cast<const Item>(db->getGroup(id)->items().first());
    }

    // Reads the errors gathered since the last clearErrors(), which is why the tests clear them
    // just before the call they look at.
    std::string errorText() { return errorLines(env->errors()).join('\n').toStdString(); }

    lvxtest::TemporaryHome home;
    QString toolsDir;
    std::shared_ptr<ManifestDbMaker> db;
    EnvironmentPtr env;
    // The value of each applicationCreated signal, in order of arrival, from any creator made by
    // makeCreator. Tests that run several creations clear it between them.
    QList<bool> created;
    QStringList steps;
};

TEST_F(ApplicationCreatorTest, TemplatesAndBoards)
{
    struct Case
    {
        const char *name;
        bool gitTemplate;
        bool gitBoard;
        QString bspName;
        QString target; // the board's name in the new projects
    };
    // The four rows cover each pairing of folder and git for template and board. A given name is
    // used as it is. Without one, the folder TARGET_abc becomes "abc", while the repository
    // TARGET_KIT_B becomes "APP_KIT_B".
    const Case cases[] = {
        {"folder template, folder board", false, false, QString(), "abc"},
        {"git template, git board", true, true, "KB", "KB"},
        {"folder template, git board without a name", false, true, QString(), "APP_KIT_B"},
        {"git template, folder board with a name", true, false, "mine", "mine"},
    };
    // Lives outside the loop so that ids are compared across creations too: four rounds with two
    // projects each have to give eight different ids.
    QStringList ids;
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        created.clear();
        const auto creator = makeCreator(true);
        ASSERT_TRUE(creator);
        env->clearErrors();
        const QDir parent(home.filePath("apps"));
        const QString appName = QStringLiteral("app%1").arg(++round);
        const QDir board(home.filePath("boards/TARGET_abc"));
        const QDir templ(home.filePath("templ"));
        bool ok = false;
        // The sources differ in type, a QDir for a folder and an item for a repository, so each
        // pairing calls its own overload and cannot be chosen by a value in the table.
        if (c.gitTemplate && c.gitBoard)
            ok = creator->createApplication(item<AppItem>("templ"), item<BspItem>("TARGET_KIT_B"), parent, appName,
                                            c.bspName, std::nullopt);
        else if (c.gitTemplate)
            ok = creator->createApplication(item<AppItem>("templ"), board, parent, appName, c.bspName, std::nullopt);
        else if (c.gitBoard)
            ok = creator->createApplication(templ, item<BspItem>("TARGET_KIT_B"), parent, appName, c.bspName,
                                            std::nullopt);
        else
            ok = creator->createApplication(templ, board, parent, appName, c.bspName, std::nullopt);
        EXPECT_TRUE(ok) << errorText();
        // A synchronous creator has sent its signal by the time createApplication returns, so no
        // waiting is needed, and exactly one entry is expected.
        EXPECT_EQ(created, QList<bool>{true});
        EXPECT_EQ(creator->state(), ApplicationCreator::Succeeded);

        const QString appDir = parent.absoluteFilePath(appName);
        // Holds for the git template as well: the new application does not keep the template's
        // repository.
        EXPECT_FALSE(QFileInfo::exists(appDir + "/.git"));
        EXPECT_EQ(QFileInfo::exists(appDir + "/.lvxLaunchConfigs"), c.gitTemplate) << "removed after a folder copy";
        EXPECT_FALSE(QFileInfo::exists(appDir + "/bsps/TARGET_KIT_A")) << "the template's board is cleared" << errorText();
        // Compares the whole file, so the template's KIT_A line has to be replaced and not merely
        // followed by a second one.
        EXPECT_EQ(creatorFileText(appDir + "/common.mk"), "TARGET=" + c.target + "\n");
        for (const QString &project : {QString("p1"), QString("p2")}) {
            SCOPED_TRACE(project.toStdString());
            const QString dir = appDir + "/" + project;
            const QString id = projectIdOf(dir);
            EXPECT_FALSE(id.isEmpty());
            EXPECT_FALSE(ids.contains(id)) << "a fresh id per project and creation";
            ids << id;
            // Of the template's libs folder only loose files stay. The folder "old" goes, and
            // liba, which the template does not contain, can only come from the dependency file.
            EXPECT_TRUE(QFileInfo::exists(dir + "/libs/keep.txt"));
            EXPECT_FALSE(QFileInfo::exists(dir + "/libs/old"));
            EXPECT_TRUE(QFileInfo::exists(dir + "/libs/liba/a.c")) << "the getlibs operation";
            const QString lvxMk = creatorFileText(dir + "/libs/lvx.mk");
            EXPECT_TRUE(lvxMk.contains(c.target)) << lvxMk.toStdString();
            EXPECT_TRUE(lvxMk.contains("liba"));
            // SetUp loaded the template, whose target is KIT_A. Finding the new target here shows
            // that the environment now holds the new application, read after its board was
            // changed.
            const auto info = env->appInfo()->projectByName(project);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->target(), c.target) << "LVX_TARGET of make get_app_info";
        }
    }
}

// The template's boards and libraries are cleared under the commit lock:
// while another commit on the new application holds it, nothing is cleared.
TEST_F(ApplicationCreatorTest, ClearsTheTemplatesBoardsOnlyUnderTheCommitLock)
{
    const auto creator = makeCreator(true);
    ASSERT_TRUE(creator);
    const QString appDir = home.filePath("apps/locked");
    // The rival commit's lock. Holding the pointer keeps the application locked, and resetting it
    // lets the creation go on.
    std::unique_ptr<ApplicationCommitLock> other;
    bool taken = false;
    // Runs inside createApplication, as the creator is synchronous: when the first project's
    // processing is announced, the rival takes the lock before the creator needs it.
    QObject::connect(creator.get(), &IApplicationCreator::startStep, [&](int level, const QString &step) {
        if (level != 1 || !step.startsWith(QStringLiteral("Processing project")) || taken)
            return;
        // Only the first project's step may take the lock. Taken again at p2, it would make the
        // creation wait a second time, and the hook would replace its findings with the state
        // after p1 was processed.
        taken = true;
        QString why;
        // With no time to wait, this succeeds only if the lock is free at this moment, so it also
        // shows that the creator does not hold it yet.
        other = ApplicationCommitLock::take(appDir, std::chrono::milliseconds(0), {}, why);
        EXPECT_TRUE(other) << why.toStdString();
    });
    // What stands as the creation starts waiting for the other commit.
    std::optional<bool> templateBoardAtWait;
    // Optional, so that "never waited" differs from "already cleared": if the hook does not run,
    // the value stays unset and the comparison with true fails as well.
    std::optional<bool> templateLibraryAtWait;
    ApplicationCommitLock::setWaitHookForTesting([&] {
        // Without the rival's lock there is nothing to observe, and a later call must not
        // overwrite what the first one found.
        if (!other)
            return;
        templateBoardAtWait = QFileInfo::exists(appDir + "/bsps/TARGET_KIT_A");
        templateLibraryAtWait = QFileInfo::exists(appDir + "/p1/libs/old");
        // Has to happen here: the creation waits on this same thread, so no code after
        // createApplication could release the lock for it.
        other.reset();
    });
    EXPECT_TRUE(creator->createApplication(QDir(home.filePath("templ")), QDir(home.filePath("boards/TARGET_abc")),
                                           QDir(home.filePath("apps")), "locked", QString(), std::nullopt))
        << errorText();
    // The hook is not tied to this creator and refers to local variables of this test, so it must
    // be gone before they are.
    ApplicationCommitLock::setWaitHookForTesting({});
    EXPECT_EQ(templateBoardAtWait, std::optional<bool>(true)) << "cleared while another commit held the lock";
    EXPECT_EQ(templateLibraryAtWait, std::optional<bool>(true)) << "cleared while another commit held the lock";
    EXPECT_EQ(created, QList<bool>{true});
    EXPECT_FALSE(QFileInfo::exists(appDir + "/bsps/TARGET_KIT_A"));
    EXPECT_TRUE(QFileInfo::exists(appDir + "/bsps/TARGET_abc"));
}

// Refused before anything runs: no signal, nothing written.
TEST_F(ApplicationCreatorTest, RefusedCreations)
{
    // One file is enough to make the target folder non-empty. Its text is compared at the end to
    // show that the refusal left it alone.
    lvxtest::writeTextFile(home.filePath("apps/taken/file.txt"), "mine\n");
    struct Case
    {
        const char *name;
        QString appName;
        QString error;
    };
    const Case cases[] = {
        {"a name with a folder", "../escape", "ERROR:The application name '../escape' is not valid"},
        {"an empty name", "", "ERROR:The application name '' is not valid"},
        {"a non-empty target", "taken",
         "ERROR:The application folder '" + home.filePath("apps/taken") + "' already exists and is not empty."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto creator = makeCreator(true);
        env->clearErrors();
        created.clear();
        EXPECT_FALSE(creator->createApplication(QDir(home.filePath("templ")), QDir(home.filePath("boards/TARGET_abc")),
                                                QDir(home.filePath("apps")), c.appName, QString(), std::nullopt));
        EXPECT_TRUE(created.isEmpty());
        const QStringList lines = errorLines(env->errors());
        // An ASSERT, because first() must not be called on an empty list. The count also shows
        // that a refusal reports one error and no follow-ups.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith(c.error)) << lines.first().toStdString();
    }
    EXPECT_EQ(creatorFileText(home.filePath("apps/taken/file.txt")), "mine\n");
    // "../escape" seen from "apps" would be a folder next to it, so this is where a name that got
    // through would have left its files.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("escape")));

    // A git template without a manifest database is an error, not a throw.
    auto &impl = static_cast<LumivexEnv &>(*env);
    // Takes the database away from the environment only. The fixture still holds it in db, so
    // item() can go on supplying the template.
    impl.setManifestDb(nullptr);
    const auto creator = makeCreator(true);
    env->clearErrors();
    EXPECT_FALSE(creator->createApplication(item<AppItem>("templ"), QDir(home.filePath("boards/TARGET_abc")),
                                            QDir(home.filePath("apps")), "nodb", QString(), std::nullopt));
    EXPECT_EQ(errorLines(env->errors()).filter("ERROR:The manifest db is not loaded").size(), 1);
}

// An asynchronous creation refuses a second one and ends once.
TEST_F(ApplicationCreatorTest, ASecondCreationIsRefused)
{
    const auto creator = makeCreator(false);
    env->clearErrors();
    // For an asynchronous creator, true means only that the creation has started. How it ended
    // comes later with applicationCreated.
    ASSERT_TRUE(creator->createApplication(item<AppItem>("templ"), QDir(home.filePath("boards/TARGET_abc")),
                                           QDir(home.filePath("apps")), "first", QString(), std::nullopt))
        << errorText();
    EXPECT_FALSE(creator->createApplication(QDir(home.filePath("templ")), QDir(home.filePath("boards/TARGET_abc")),
                                            QDir(home.filePath("apps")), "second", QString(), std::nullopt));
    // The whole list is compared, so the running creation must not have added an error of its own
    // by now.
    EXPECT_EQ(errorLines(env->errors()),
              QStringList{"ERROR:Unable to create application because an application is already being created"});
    EXPECT_FALSE(QFileInfo::exists(home.filePath("apps/second")));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !created.isEmpty(); }));
    // Gives a second applicationCreated the chance to arrive; the list compared below would then
    // have two entries.
    QCoreApplication::processEvents();
    // The refusal's ERROR counts: the first board step fails on it.
    EXPECT_EQ(created, QList<bool>{false}) << errorText();
    // The source was still acquired: the refused call spoils the result of the first creation but
    // does not stop it at once.
    EXPECT_TRUE(QFileInfo::exists(home.filePath("apps/first/Makefile"))) << errorText();
}

// Ends that fail: the first project's commit, a cancelled token, a missing
// template.
TEST_F(ApplicationCreatorTest, FailedCreations)
{
    // No repository stands at "src/missing", so the template loads like the others, but fetching
    // liba for its first project fails.
    writeTemplate(home.filePath("badtempl"), {"p1", "p2"}, "missing");
    struct Case
    {
        const char *name;
        QString templ;
        bool cancel;
        QStringList steps;
    };
    // The step lists show how far each run gets. After a failed commit of p1, p2 is still reported
    // as failed, whereas a cancelled run names p1 and never reaches p2. With no template there is
    // no load step at all.
    const Case cases[] = {
        {"the first commit fails", "badtempl", false,
         {"Acquired application source successfully.", "Loaded the application successfully.",
          "Failed to process project 'p1'.", "Processing project failed for 'p2'.", "Application creation failed."}},
        {"cancelled", "templ", true,
         {"Acquired application source successfully.", "Loaded the application successfully.",
          "Processing project failed for 'p1'.", "Application creation failed."}},
        {"a missing template", "none", false, {"Application acquisition failed.", "Application creation failed."}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new token for each row, so that cancelling in one row cannot reach the next.
        const auto token = LvxCancelToken::create();
        const auto creator = makeCreator(true, token);
        if (c.cancel) {
            // After the load, which would itself stop on the token.
            QObject::connect(creator.get(), &IApplicationCreator::finishStep,
                             [token](int, const QString &step, bool) {
                                 if (step == "Loaded the application successfully.")
                                     token->cancel();
                             });
        }
        created.clear();
        steps.clear();
        env->clearErrors();
        const QString appName = QStringLiteral("app%1").arg(++round);
        EXPECT_FALSE(creator->createApplication(QDir(home.filePath(c.templ)),
                                                QDir(home.filePath("boards/TARGET_abc")), QDir(home.filePath("apps")),
                                                appName, QString(), std::nullopt));
        // Unlike a refused creation, one that fails after its start both returns false and sends
        // the signal, once.
        EXPECT_EQ(created, QList<bool>{false});
        EXPECT_EQ(steps, c.steps) << errorText();
        if (c.cancel) {
            EXPECT_EQ(errorLines(env->errors()).filter("p1: Operation canceled").size(), 1);
        }
        if (c.templ == "badtempl") {
            // The second project was prepared before its board step failed.
            EXPECT_FALSE(projectIdOf(home.filePath("apps/" + appName + "/p2")).isEmpty());
            // The template's library folder was removed from p2 too, although p2's own processing
            // was reported as failed.
            EXPECT_FALSE(QFileInfo::exists(home.filePath("apps/" + appName + "/p2/libs/old")));
        }
    }
}

// An application without projects ends after its load.
TEST_F(ApplicationCreatorTest, NoProjects)
{
    // The board is still passed in, but with no project to process no step stands between the load
    // and the final success.
    writeTemplate(home.filePath("noprojects"), {});
    const auto creator = makeCreator(true);
    env->clearErrors();
    EXPECT_TRUE(creator->createApplication(QDir(home.filePath("noprojects")), QDir(home.filePath("boards/TARGET_abc")),
                                           QDir(home.filePath("apps")), "empty", QString(), std::nullopt))
        << errorText();
    EXPECT_EQ(created, QList<bool>{true});
    EXPECT_EQ(steps, (QStringList{"Acquired application source successfully.", "Loaded the application successfully.",
                                  "Successfully created \"empty\" application."}));
}

// A template repository that cannot be fetched ends the creation from inside
// the asset manager's signal; the source and its manager outlive it.
TEST_F(ApplicationCreatorTest, AFailedTemplateFetch)
{
    // Nothing was built at "src/gone", so the item is valid in the database and only the fetch can
    // fail.
    db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Application, "gone", url("gone")}), 2);
    const auto creator = makeCreator(false);
    env->clearErrors();
    // The start succeeds even though the template cannot be fetched; the failure is reported
    // through the signal and the error list.
    EXPECT_TRUE(creator->createApplication(item<AppItem>("gone"), item<BspItem>("TARGET_KIT_B"),
                                           QDir(home.filePath("apps")), "never", QString(), std::nullopt));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !created.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(created, QList<bool>{false});
    EXPECT_EQ(steps, (QStringList{"Application acquisition failed.", "Application creation failed."}));
    EXPECT_EQ(errorLines(env->errors()).filter("ERROR:error cloning git asset '" + url("gone") + "'-").size(), 1);
}

// A template that a manifest fetched from a server names by a folder of this
// computer is not taken from there.
TEST_F(ApplicationCreatorTest, ARemoteManifestsTemplateOnThisComputerIsRefused)
{
    // The address is that of the template repository which other tests fetch without trouble, so a
    // refusal can only come from where the manifest was read.
    lvxtest::DbGroup group(lvxtest::GroupKind::Application, "fromserver", url("templ"));
    group.manifestUrl = "https://example.com/manifest.xml";
    db->addGroup(lvxtest::makeDbGroup(group), 2);
    const auto creator = makeCreator(false);
    env->clearErrors();
    EXPECT_TRUE(creator->createApplication(item<AppItem>("fromserver"), item<BspItem>("TARGET_KIT_B"),
                                           QDir(home.filePath("apps")), "taken", QString(), std::nullopt));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !created.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(created, QList<bool>{false});
    // The text names the item, the manifest and the address, so the count of one also ties the
    // failure to this rule and not to some other clone error.
    EXPECT_EQ(errorLines(env->errors())
                  .filter("ERROR:error cloning git asset '" + url("templ")
                          + "'-Asset 'fromserver' of the remote manifest https://example.com/manifest.xml names '"
                          + url("templ") + "' on this computer")
                  .size(),
              1)
        << errorLines(env->errors()).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath("apps/taken/.git")));
}

TEST_F(ApplicationCreatorTest, AppStructure)
{
    // Reports much the same values as a project of the template but has no LVX_TYPE line, which is
    // what tells the first two rows apart.
    lvxtest::writeTextFile(home.filePath("untyped/Makefile"),
                           lvxtest::getAppInfoMakefile({"LVX_QUERY=1", "LVX_DEVICE=dev", "LVX_TARGET=KIT_A",
                                                        "LVX_APP_NAME=u", "LVX_LIBS=libs", "LVX_DEPS=deps", "LVX_SEARCH=",
                                                        "LVX_WKS_SHARED_NAME=shared", "LVX_WKS_SHARED_DIR=..",
                                                        "LVX_FLOW_VERSION=2", "LVX_TOOLS_DIR=" + toolsDir.toUtf8()}));
    // The recipe runs "false", which exits with an error, so make itself fails. The tab is
    // required by make's syntax.
    lvxtest::writeTextFile(home.filePath("failing/Makefile"), "get_app_info:\n\t@false\n");
    struct Case
    {
        const char *name;
        QString dir;
        bool success;
        AppStructure structure;
    };
    const Case cases[] = {
        {"with LVX_TYPE", "templ", true, AppStructureTyped},
        {"without LVX_TYPE", "untyped", true, AppStructureUntyped},
        {"a failing make", "failing", false, AppStructureUnknown},
    };
    // One creator answers all three requests, each sent only after the answer to the one before
    // has arrived.
    const auto creator = makeCreator(false);
    QStringList verbose;
    QObject::connect(creator.get(), &IApplicationCreator::verboseOutput,
                     [&](int, const QString &text) { verbose << text; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<bool, AppStructure>> answers;
        // Connected anew for each row because the handler refers to that row's list. It has to be
        // disconnected before the list goes out of scope, or a later answer would write to a
        // destroyed object.
        const auto connection = QObject::connect(creator.get(), &IApplicationCreator::appStructureReady,
                                                 [&](bool ok, AppStructure s) { answers.append({ok, s}); });
        // True means only that make was started, also for the makefile that fails; that result
        // comes as a signal with false and AppStructureUnknown.
        ASSERT_TRUE(creator->requestAppStructure(QDir(home.filePath(c.dir)))) << errorText();
        ASSERT_TRUE(lvxtest::waitUntil([&] { return !answers.isEmpty(); }));
        QObject::disconnect(connection);
        EXPECT_EQ(answers, (QList<QPair<bool, AppStructure>>{{c.success, c.structure}})) << errorText() << verbose.join('\n').toStdString();
    }
    // A folder that does not exist is turned down by the return value itself, so there is no
    // answer to wait for.
    EXPECT_FALSE(creator->requestAppStructure(QDir(home.filePath("nowhere"))));
}

} // namespace
