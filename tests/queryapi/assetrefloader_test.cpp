// The asset reference loader over a project laid out on disk: repositories,
// missing folders and folders that are no repository.
#include "queryapi/assets/assetrefloader.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/projectfixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GitRepoBuilder;
using lvxtest::ProjectFixture;

namespace {

QStringList referenceLines(const QList<GitReferenceInfo> &references)
{
    QStringList lines;
    for (const GitReferenceInfo &reference : references)
        lines << reference.name + "=" + reference.commit;
    lines.sort();
    return lines;
}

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
    ASSERT_EQ(project->requests().size(), 3);
    QueryAPIErrorList errors;
    AssetRefLoader loader(gitJobs, project.get(), &errors);
    int finished = 0;
    QObject::connect(&loader, &AssetRefLoader::loadReferencesFinished, [&] { ++finished; });
    loader.loadReferences();
    EXPECT_EQ(finished, 0) << "never inside the call";
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);

    const GitReferenceTable &table = loader.references();
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(referenceLines(table.value("lib")),
              (QStringList{"refs/heads/" + QString::fromUtf8(lib.git({"branch", "--show-current"})).trimmed() + "=" + first,
                           "refs/tags/release-v1.0.0=" + first}))
        << "an annotated tag is peeled to its commit";
    const QStringList errorLines = lvxtest::errorLines(errors);
    ASSERT_EQ(errorLines.size(), 1) << errorLines.join('\n').toStdString();
    EXPECT_TRUE(errorLines.first().contains("Failed to open Git repository")) << errorLines.first().toStdString();

    // A second load starts from an empty table.
    ASSERT_TRUE(QDir(fixture.path("proj/libs/lib")).removeRecursively());
    loader.loadReferences();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(loader.references().contains("lib"));
}

} // namespace
