// The asset reference loader over a project laid out on disk: repositories,
// missing folders and folders that are no repository; and the environment's
// asset-reference load step over an asset that the asset manager fetched.
#include "queryapi/assets/assetrefloader.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GitRepoBuilder;
using lvxtest::ProjectFixture;

namespace {

// The list is sorted because the loader's own order is not under test. Joining name and commit
// lets one list comparison check both fields.
QStringList referenceLines(const QList<GitReferenceInfo> &references)
{
    QStringList lines;
    for (const GitReferenceInfo &reference : references)
        lines << reference.name + "=" + reference.commit;
    lines.sort();
    return lines;
}

// Of the three requests, "lib" has a repository, "plain" a folder without one and "missing" no
// folder. Two of them give no table entry, yet a single error line is expected, so one of the two
// is passed over silently.
TEST(AssetRefLoaderTest, ReadsPresentRepositoriesAndSignalsAfterReturning)
{
    ProjectFixture fixture;
    Logger logger;
    auto gitJobs = std::make_shared<GitJobCmdMgr>(&logger);
    lvxtest::pointLibgit2At(fixture.home().path());

    GitRepoBuilder lib(fixture.path("proj/libs/lib"));
    lib.writeFile("a.c", "a\n");
    const QString first = lib.commit("first");
    lib.annotatedTag("release-v1.0.0", "first release");
    fixture.makeDir("proj/libs/plain/sub");

    fixture.writeFile("proj/deps/lib.lvx", ProjectFixture::localRequest("lib"));
    fixture.writeFile("proj/deps/missing.lvx", ProjectFixture::localRequest("missing"));
    fixture.writeFile("proj/deps/plain.lvx", ProjectFixture::localRequest("plain"));
    auto project = fixture.addProject("proj");
    QueryAPIErrorList scanErrors;
    ASSERT_TRUE(project->createDepsDir(scanErrors, {}, {})) << lvxtest::errorLines(scanErrors).join('\n').toStdString();
    // The count is asserted before the loader runs. With a request lost in the scan, the later
    // expectation of one table entry and one error would no longer tell the three cases apart.
    ASSERT_EQ(project->requests().size(), 3);
    QueryAPIErrorList errors;
    // The loader gets plain pointers to the project and the error list. Both are declared earlier,
    // so they are destroyed after it.
    AssetRefLoader loader(gitJobs, project.get(), &errors);
    int finished = 0;
    QObject::connect(&loader, &AssetRefLoader::loadReferencesFinished, [&] { ++finished; });
    // The signal is connected before this call and the counter read twice after it: 0 on return,
    // then 1 once the event loop has turned. A caller can therefore connect and start a load
    // without its handler running in the middle of the call.
    loader.loadReferences();
    EXPECT_EQ(finished, 0) << "never inside the call";
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);

    const GitReferenceTable &table = loader.references();
    EXPECT_EQ(table.size(), 1);
    // The branch name is asked of git rather than written here, because the default branch depends
    // on git's configuration. The output ends in a newline, hence the trimming.
    EXPECT_EQ(referenceLines(table.value("lib")),
              (QStringList{"refs/heads/" + QString::fromUtf8(lib.git({"branch", "--show-current"})).trimmed() + "=" + first,
                           "refs/tags/release-v1.0.0=" + first}))
        << "an annotated tag is peeled to its commit";
    const QStringList errorLines = lvxtest::errorLines(errors);
    ASSERT_EQ(errorLines.size(), 1) << errorLines.join('\n').toStdString();
    EXPECT_TRUE(errorLines.first().contains("Failed to open Git repository")) << errorLines.first().toStdString();

    // A second load starts from an empty table.
    ASSERT_TRUE(QDir(fixture.path("proj/libs/lib")).removeRecursively());
    // The same loader is used again, so the count goes from 1 to 2. The repository folder is gone
    // by now, and an entry kept from the first load would show up in the check for "lib".
    loader.loadReferences();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(loader.references().contains("lib"));
}

// The load step: one loader per project, the request ends after the last
// one, and the fetched asset's tags are in its project's table.
TEST(AssetRefsLoadStepTest, LoadFillsEachProjectsTableWithTheFetchedAssetsTags)
{
    ProjectFixture fixture;
    // The test needs the concrete class for its git job manager, logger and settings. A failed
    // cast gives null, so it is asserted before use.
    auto *env = dynamic_cast<LumivexEnv *>(fixture.environment());
    ASSERT_TRUE(env);
    const QString tools = lvxtest::makeToolsFolder(fixture.home().path(), "tools", lvxtest::ShellBash | lvxtest::ShellGit);
    // The tools folder has to be set before the fetch below, since the asset manager is given this
    // same git job manager.
    env->gitJobCmdMgr()->setToolsDir(tools);
    lvxtest::pointLibgit2At(fixture.home().path());

    GitRepoBuilder source(fixture.home().filePath("src/lib"));
    source.writeFile("a.c", "a\n");
    const QString commit = source.commit("first");
    source.tag("release-v1.0.0");
    source.tag("latest-v1.X");
    const QString url = QUrl::fromLocalFile(source.path()).toString();
    // A request line has three parts separated by '#': the URL, the commit and the location. Here
    // the commit is a tag name and the location puts the clone at "lib" under the project's libs
    // folder.
    fixture.writeFile("proj/deps/lib.lvx", (url + "#release-v1.0.0#$$LOCAL$$/lib\n").toUtf8());
    auto project = fixture.addProject("proj");
    // This project has no request files. Its table must stay empty at the end, which shows that
    // the references of one project do not spill into another.
    auto empty = fixture.addProject("empty");
    QueryAPIErrorList errors;
    ASSERT_TRUE(project->createDepsDir(errors, {}, {}));
    ASSERT_TRUE(empty->createDepsDir(errors, {}, {}));
    ASSERT_EQ(project->requests().size(), 1);

    AssetMgr manager(&env->logger(), &errors, nullptr, env->gitJobCmdMgr(), project->projectDir().path(),
                     project->libsDir().path(), project->sharedDir().path(), QString(), project->globalDir().path());
    QList<bool> batches;
    // The result of each batch is kept in a list, so comparing it with a single true catches a
    // failed batch as well as a second signal. The connection is made before the fetch starts so
    // that no signal is missed.
    QObject::connect(&manager, &AssetMgr::allAssetsComplete, [&](bool ok) { batches << ok; });
    ASSERT_TRUE(manager.requestAsset(project->requests().first(), true, env->settings()));
    manager.fetchProjectAssets();
    // The fetch may finish after the call returns, so the test waits for the signal. The reference
    // step needs the clone on disk.
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !batches.isEmpty(); }));
    ASSERT_EQ(batches, QList<bool>{true}) << lvxtest::errorLines(errors).join('\n').toStdString();

    env->setAppInfo(fixture.app());
    // The application info is set and marked as loaded by hand, so the load below can ask for the
    // references alone and the first step recorded is theirs.
    env->recordLoaded(LoadFlags::APP_INFO);
    QStringList steps;
    QObject::connect(env, &ILumivexEnv::startStep, [&](int, const QString &s) { steps << "start:" + s; });
    QObject::connect(env, &ILumivexEnv::finishStep, [&](int, const QString &s, bool) { steps << "finish:" + s; });
    // The application stands loaded; the request reads the references.
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::ASSET_REFS | LoadFlags::SYNCHRONOUS))
        << lvxtest::errorLines(env->errors()).join('\n').toStdString();
    EXPECT_TRUE(env->isDataLoaded(LoadFlags::ASSET_REFS));
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps.first(), "start:Loading asset repository references");
    // The text is compared up to the opening bracket; what follows it is left open.
    EXPECT_TRUE(steps.last().startsWith("finish:Finished loading the asset repository references (")) << steps.last().toStdString();
    const QStringList lines = referenceLines(project->assetReferences().value("lib"));
    // The check is for containment, not equality, because the clone may hold branch references
    // beside the two tags.
    EXPECT_TRUE(lines.contains("refs/tags/release-v1.0.0=" + commit)) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains("refs/tags/latest-v1.X=" + commit)) << lines.join(' ').toStdString();
    EXPECT_TRUE(empty->assetReferences().isEmpty());
}

// The application here has no projects, so no loader has a result to wait for. The step must still
// mark its data as loaded, otherwise a synchronous caller would be left without an end.
TEST(AssetRefsLoadStepTest, WithoutProjectsTheStepEndsAtOnce)
{
    ProjectFixture fixture;
    auto *env = dynamic_cast<LumivexEnv *>(fixture.environment());
    ASSERT_TRUE(env);
    env->setAppInfo(fixture.app());
    env->recordLoaded(LoadFlags::APP_INFO);
    QStringList steps;
    QObject::connect(env, &ILumivexEnv::finishStep, [&](int, const QString &s, bool) { steps << s; });
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::ASSET_REFS | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(env->isDataLoaded(LoadFlags::ASSET_REFS));
    // This is a match on a whole list entry. The text differs from the one expected with projects,
    // which has "the" before "asset" and goes on with a bracket.
    EXPECT_TRUE(steps.contains("Finished loading asset repository references")) << steps.join('\n').toStdString();
}

} // namespace
