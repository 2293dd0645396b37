// In-process git on repositories that the git kit builds with the git
// command line; what libgit2 writes is read back by the git command line.
#include "queryapi/assets/gitoperations.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GitRepoBuilder;
using lvxtest::runGit;

namespace {

std::string firstMessage(const QueryAPIErrorList &errors)
{
    // QList::first() must not be called on an empty list, so an empty one gives an empty string
    // instead.
    return errors.isEmpty() ? std::string() : std::string(errors.first().what());
}

// Each test gets a fresh home folder and its own GitOperations. Tests that need a repository call
// buildLibrary() first, which fills library and the commit ids; they then open it with open() and
// compare the results with those ids or with what configValue() reads through the git command
// line. Until buildLibrary() has run, library is null and the ids are empty.
class GitOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and googletest then skips the test body, so no test
        // works on a home folder that could not be made.
        ASSERT_TRUE(home.isValid());
        // When this variable is set, git reads the file it names instead of .gitconfig in the home
        // folder, and the test of the temporary global configuration relies on the latter.
        home.environment().unset("GIT_CONFIG_GLOBAL");
        operations = createGitOperations();
        lvxtest::pointLibgit2At(home.path());
    }

    // A library with a release tag (annotated), a latest tag that was moved
    // on, a branch, and two submodules of which the first has one of its own.
    void buildLibrary()
    {
        // Built from the innermost outwards, because each repository needs a commit before another
        // can add it as a submodule.
        GitRepoBuilder inner(home.filePath("src/inner"));
        inner.writeFile("inner.txt", "inner\n");
        inner.commit("inner");
        GitRepoBuilder alpha(home.filePath("src/alpha"));
        alpha.writeFile("alpha.txt", "alpha\n");
        alpha.addSubmodule(inner.path(), "deps/inner");
        alpha.commit("alpha with inner");
        GitRepoBuilder zeta(home.filePath("src/zeta"));
        zeta.writeFile("zeta.txt", "zeta\n");
        zeta.commit("zeta");

        library = std::make_unique<GitRepoBuilder>(home.filePath("lib"));
        library->writeFile("lib.c", "int v1;\n");
        // The first commit holds lib.c and no submodules. Both tags and the dev branch are set
        // here, so they start on a commit whose tree lacks modules/alpha and modules/zeta.
        firstCommit = library->commit("first");
        library->tag("latest-v1.X");
        library->annotatedTag("release-v1.0", "release 1.0");
        library->branch("dev");
        // Declared in this order; listed by name.
        library->addSubmodule(zeta.path(), "modules/zeta");
        library->addSubmodule(alpha.path(), "modules/alpha");
        secondCommit = library->commit("with submodules");
        // Git refuses to clone submodules over the file transport by default, so it is allowed for
        // this one command. --recursive also fetches deps/inner inside alpha.
        library->git({"-c", "protocol.file.allow=always", "submodule", "update", "--init", "--recursive"});
        // From here latest-v1.X names the second commit, while release-v1.0 and dev stay on the
        // first. The tests tell the revisions apart by this.
        library->moveTag("latest-v1.X");
        alphaCommit = alpha.revParse("HEAD");
        zetaCommit = zeta.revParse("HEAD");
    }

    // The expectation here is not fatal, so a null pointer can be returned; callers that go on to
    // use the repository assert it themselves first.
    std::unique_ptr<GitRepository> open(const QString &path)
    {
        QueryAPIErrorList errors;
        auto repository = operations->openRepository(QDir(path), errors);
        EXPECT_TRUE(repository) << (errors.isEmpty() ? "" : errors.first().what());
        return repository;
    }

    // Reads through the git command line, so a value written by libgit2 is checked independently.
    // --get-all prints one value per line, so several values come back joined by newlines and a
    // missing key gives an empty string. With -f, git does not follow include directives, so only
    // what stands in the file itself is seen.
    QString configValue(const QString &file, const QString &key)
    {
        return QString::fromUtf8(runGit(home.path(), {"config", "-f", file, "--get-all", key}).standardOutput).trimmed();
    }

    // Declared first and so destroyed last, after the objects that work on paths below it.
    lvxtest::TemporaryHome home;
    std::unique_ptr<GitOperations> operations;
    std::unique_ptr<GitRepoBuilder> library;
    QString firstCommit;
    QString secondCommit;
    QString alphaCommit;
    QString zetaCommit;
};

} // namespace

TEST_F(GitOperationsTest, OpensOnlyTheTopOfAWorkingTreeOrAGitDirectory)
{
    buildLibrary();
    EXPECT_TRUE(open(library->path()));
    EXPECT_TRUE(open(library->path() + "/.git"));
    GitRepoBuilder::bareCloneOf(library->path(), home.filePath("bare.git"));
    EXPECT_TRUE(open(home.filePath("bare.git")));

    // This folder lies inside the working tree. The git command line would walk up from it and
    // find the library, but openRepository must refuse it.
    const QString inside = home.filePath("lib/modules");
    QueryAPIErrorList errors;
    EXPECT_FALSE(operations->openRepository(QDir(inside), errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().level(), LoggingLevels::ERROR);
    const QString message = QString::fromUtf8(errors.first().what());
    EXPECT_TRUE(message.startsWith(QDir(inside).absolutePath() + ": Failed to open Git repository: ")) << message.toStdString();
    // The message has to be longer than its fixed start, so some reason must follow the colon.
    EXPECT_GT(message.size(), (QDir(inside).absolutePath() + ": Failed to open Git repository: ").size());
}

TEST_F(GitOperationsTest, RevisionsResolveToPeeledCommitsOrTheObjectNamed)
{
    buildLibrary();
    const auto repository = open(library->path());
    ASSERT_TRUE(repository);
    struct Case
    {
        QString revision;
        QString expected;
    };
    // The annotated tag is followed to its commit rather than giving the id of the tag object. A
    // tree or a blob cannot lead to a commit, so its own id is expected, and an unknown revision
    // gives an empty string.
    const Case cases[] = {
        {"HEAD", secondCommit},
        {"release-v1.0", firstCommit},
        {"latest-v1.X", secondCommit},
        {"dev", firstCommit},
        {"HEAD^{tree}", library->revParse("HEAD^{tree}")},
        {"HEAD:lib.c", library->revParse("HEAD:lib.c")},
        {"no-such-revision", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.revision.toStdString());
        EXPECT_EQ(repository->resolveCommit(c.revision), c.expected);
    }
    // The tree entry of a submodule holds the id of the commit it is pinned to, hence alphaCommit.
    // The first commit has no such entry, which gives an empty string.
    EXPECT_EQ(repository->treeEntryId("HEAD", "modules/alpha"), alphaCommit);
    EXPECT_EQ(repository->treeEntryId("release-v1.0", "modules/alpha"), "");
    EXPECT_EQ(repository->head(), (GitReferenceInfo{"refs/heads/main", secondCommit}));
}

TEST_F(GitOperationsTest, ReferencesNameTheCommitsTheyFinallyPointAt)
{
    buildLibrary();
    const auto repository = open(library->path());
    ASSERT_TRUE(repository);
    const QList<GitReferenceInfo> references = repository->references();
    for (const GitReferenceInfo &expected :
         {GitReferenceInfo{"refs/heads/main", secondCommit}, GitReferenceInfo{"refs/heads/dev", firstCommit},
          GitReferenceInfo{"refs/tags/release-v1.0", firstCommit},
          GitReferenceInfo{"refs/tags/latest-v1.X", secondCommit}}) {
        SCOPED_TRACE(expected.name.toStdString());
        // Tested with contains, so neither the order of the list nor further references in it
        // matter.
        EXPECT_TRUE(references.contains(expected));
    }
}

TEST_F(GitOperationsTest, SubmodulesAtARevisionComeFromItsGitmodulesSortedByName)
{
    buildLibrary();
    // Declared by hand: out of order, and a name with a dot.
    library->writeFile(".gitmodules", "[submodule \"zeta\"]\n\tpath = z\n\turl = https://h.test/z\n"
                                      "[submodule \"alpha\"]\n\tpath = modules/alpha\n\turl = https://h.test/a\n"
                                      "[submodule \"v1.2\"]\n\tpath = v\n\turl = https://h.test/v\n");
    // Only .gitmodules is staged. The submodule entries in the tree stay at modules/alpha and
    // modules/zeta, whatever paths the new text declares.
    library->git({"add", ".gitmodules"});
    library->git({"commit", "-q", "-m", "hand-made"});
    const auto repository = open(library->path());
    ASSERT_TRUE(repository);
    const QString srcAlpha = QDir(home.filePath("src/alpha")).absolutePath();
    const QString srcZeta = QDir(home.filePath("src/zeta")).absolutePath();
    struct Case
    {
        QString revision;
        QList<GitSubmoduleInfo> expected;
        QString error;
    };
    // HEAD~1 is the commit made by buildLibrary. At HEAD, alpha still has a tree entry at its path
    // and so gets alphaCommit, while zeta now claims path z, where the tree has nothing, and its
    // commit is empty. A revision without .gitmodules gives an empty list and no error; an unknown
    // revision gives an empty list and one error.
    const Case cases[] = {
        {"HEAD~1",
         {{"modules/alpha", "modules/alpha", srcAlpha, alphaCommit}, {"modules/zeta", "modules/zeta", srcZeta, zetaCommit}},
         {}},
        {"HEAD",
         {{"alpha", "modules/alpha", "https://h.test/a", alphaCommit}, {"v1", "", "", ""}, {"zeta", "z", "https://h.test/z", ""}},
         {}},
        {"release-v1.0", {}, {}},
        {"no-such-revision", {}, ": rev not found: \"no-such-revision\": "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.revision.toStdString());
        QueryAPIErrorList errors;
        EXPECT_EQ(repository->submodulesAtRevision(c.revision, errors), c.expected);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty());
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(QString::fromUtf8(errors.first().what()).contains(c.error)) << errors.first().what();
        }
    }
}

TEST_F(GitOperationsTest, SubmodulesAtARevisionNeverReadFilesTheirGitmodulesIncludes)
{
    buildLibrary();
    // A local file that would add a submodule and move a proper one.
    const QString local = QDir(home.filePath("local.gitmodules")).absolutePath();
    // If this file were read, either section would show in the result: stolen as an extra
    // submodule, or alpha with the moved url.
    lvxtest::writeTextFile(local, "[submodule \"stolen\"]\n\tpath = stolen\n\turl = https://h.test/stolen\n"
                                  "[submodule \"alpha\"]\n\turl = https://h.test/moved\n");
    const QByteArray proper = "[submodule \"alpha\"]\n\tpath = modules/alpha\n\turl = https://h.test/a\n";
    struct Case
    {
        const char *name;
        QByteArray gitmodules;
    };
    // The position matters because a later value wins in git configuration: an include after the
    // proper section could override its url, one before it could only add to it. The condition
    // gitdir:/ matches a repository at any absolute path, so it would always apply. In the last
    // case the first include is a plain key of the submodule section, followed by a real include
    // with a quoted path.
    const Case cases[] = {
        {"include before", "[include]\n\tpath = " + local.toUtf8() + "\n" + proper},
        {"include after", proper + "[include]\n\tpath = " + local.toUtf8() + "\n"},
        {"includeIf", proper + "[includeIf \"gitdir:/\"]\n\tpath = " + local.toUtf8() + "\n"},
        {"inside the section", proper + "\tinclude = " + local.toUtf8() + "\n[include]\npath=\"" + local.toUtf8() + "\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        library->writeFile(".gitmodules", c.gitmodules);
        library->git({"add", ".gitmodules"});
        // The text differs from case to case, so there is always a change to commit.
        library->git({"commit", "-q", "-m", c.name});
        // A bare clone has no working tree, so the declarations can only come from the commit
        // itself.
        const GitRepoBuilder fetched = GitRepoBuilder::bareCloneOf(
            library->path(), home.filePath(QStringLiteral("fetched/%1").arg(QString::fromUtf8(c.name))));
        const auto repository = open(fetched.path());
        ASSERT_TRUE(repository);
        QueryAPIErrorList errors;
        // The tree still has an entry for modules/zeta, but .gitmodules no longer declares it, so
        // alpha alone is expected.
        EXPECT_EQ(repository->submodulesAtRevision("HEAD", errors),
                  (QList<GitSubmoduleInfo>{{"alpha", "modules/alpha", "https://h.test/a", alphaCommit}}));
        EXPECT_TRUE(errors.isEmpty()) << firstMessage(errors);
    }
}

TEST_F(GitOperationsTest, SubmoduleUrlIsWrittenAndSynced)
{
    buildLibrary();
    const auto repository = open(library->path());
    ASSERT_TRUE(repository);
    QueryAPIErrorList errors;
    repository->setSubmoduleUrl("modules/zeta", "https://mirror.test/zeta.git", errors);
    EXPECT_TRUE(errors.isEmpty()) << firstMessage(errors);
    EXPECT_EQ(configValue(library->path() + "/.gitmodules", "submodule.modules/zeta.url"), "https://mirror.test/zeta.git");
    EXPECT_EQ(configValue(library->path() + "/.git/config", "submodule.modules/zeta.url"), "https://mirror.test/zeta.git");
    // The submodule's own repository lies under .git/modules, followed by its name, which itself
    // begins with modules/. Its origin must change too, or later fetches would still use the old
    // url.
    EXPECT_EQ(configValue(library->path() + "/.git/modules/modules/zeta/config", "remote.origin.url"),
              "https://mirror.test/zeta.git");
    // The two direct submodules are counted; deps/inner belongs to alpha and is not.
    EXPECT_EQ(repository->submodules().size(), 2);
}

TEST_F(GitOperationsTest, RemovedRegistrationIsMadeAgainBySubmoduleUpdateInit)
{
    buildLibrary();
    const QString config = library->path() + "/.git/config";
    // Makes sure the registration exists beforehand, as otherwise the empty value checked after
    // the removal would prove nothing.
    ASSERT_FALSE(configValue(config, "submodule.modules/alpha.url").isEmpty());
    {
        // The block closes the repository before the git command line reads and rewrites the same
        // configuration.
        const auto repository = open(library->path());
        ASSERT_TRUE(repository);
        QueryAPIErrorList errors;
        repository->removeSubmodule("modules/alpha", errors);
        EXPECT_TRUE(errors.isEmpty()) << firstMessage(errors);
        // The list was still empty after the first removal, so the one error counted next comes
        // from this call.
        repository->removeSubmodule("no-such-module", errors);
        ASSERT_EQ(errors.size(), 1);
        const QString message = QString::fromUtf8(errors.first().what());
        EXPECT_TRUE(message.contains(": submodule not found: \"no-such-module\": ")) << message.toStdString();
    }
    EXPECT_TRUE(configValue(config, "submodule.modules/alpha.url").isEmpty());
    EXPECT_FALSE(configValue(config, "submodule.modules/zeta.url").isEmpty());
    // The working tree and .gitmodules are left alone.
    EXPECT_TRUE(QFileInfo::exists(library->path() + "/modules/alpha/alpha.txt"));

    // With --init, git copies the url of an unregistered submodule from .gitmodules into the
    // configuration, so the path of the source repository is expected again.
    library->git({"-c", "protocol.file.allow=always", "submodule", "update", "--init", "--force"});
    EXPECT_EQ(configValue(config, "submodule.modules/alpha.url"), QDir(home.filePath("src/alpha")).absolutePath());
}

TEST_F(GitOperationsTest, CleanAtRevisionIgnoresUntrackedFilesAndCheckoutRestoresPaths)
{
    buildLibrary();
    const auto repository = open(library->path());
    ASSERT_TRUE(repository);
    EXPECT_TRUE(repository->isCleanAtRevision("HEAD"));
    EXPECT_TRUE(repository->isCleanAtRevision("latest-v1.X"));
    // The first commit lacks .gitmodules and both submodules, so the working tree differs from it.
    EXPECT_FALSE(repository->isCleanAtRevision("release-v1.0"));
    library->writeFile("untracked.txt", "x");
    EXPECT_TRUE(repository->isCleanAtRevision("HEAD"));
    // Unlike an extra untracked file, a missing tracked file counts as a change.
    ASSERT_TRUE(QFile::remove(library->path() + "/lib.c"));
    EXPECT_FALSE(repository->isCleanAtRevision("HEAD"));

    QueryAPIErrorList errors;
    // Restores the named path from HEAD. The untracked file must survive, as checked below.
    repository->checkoutHead({"lib.c"}, errors);
    EXPECT_TRUE(errors.isEmpty()) << firstMessage(errors);
    EXPECT_TRUE(repository->isCleanAtRevision("HEAD"));
    EXPECT_TRUE(QFileInfo::exists(library->path() + "/untracked.txt"));
}

TEST_F(GitOperationsTest, RemotesAreAddedOnceAndFound)
{
    buildLibrary();
    const auto repository = open(library->path());
    ASSERT_TRUE(repository);
    QueryAPIErrorList errors;
    EXPECT_FALSE(repository->hasRemote("zorvik"));
    repository->addRemote("zorvik", "https://h.test/lib.git", errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(repository->hasRemote("zorvik"));
    repository->setRemoteUrl("zorvik", "https://mirror.test/lib.git", errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(configValue(library->path() + "/.git/config", "remote.zorvik.url"), "https://mirror.test/lib.git");
    // Adding a name that is already taken must fail even though the remote exists with another url
    // by now; the list was empty until here.
    repository->addRemote("zorvik", "https://h.test/lib.git", errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(errors.first().what()).contains(": failed to add remote \"zorvik\": "));
}

TEST_F(GitOperationsTest, TemporaryGlobalConfigurationMarksOnlyFoldersNotYetSafe)
{
    const QString repoA = QDir(home.filePath("repos/a")).absolutePath();
    const QString repoB = QDir(home.filePath("repos/b")).absolutePath();
    QDir().mkpath(repoA);
    QDir().mkpath(repoB);
    const QString missing = home.filePath("repos/missing");
    const QString globalFile = home.filePath(".gitconfig");
    // The expected values are in the form that configValue returns, so several safe folders are
    // joined by newlines. infoStart holds the beginnings of the first messages, in order.
    struct Case
    {
        const char *name;
        QByteArray globalConfig; // none when empty
        QStringList directories;
        QString include;
        QString safe;
        QStringList infoStart;
    };
    // In the first case repoA/../a is the same folder as repoA and is written once, while the
    // missing folder is written although it does not exist. In the second, repoA is already
    // marked, but the entry * does not count as marking repoB, which is still written. In the last
    // nothing is left to mark, so only the include remains.
    const Case cases[] = {
        {"no global file", "", {repoA, repoA + "/../a", missing}, "", repoA + "\n" + missing,
         {"Current global Git configuration not found.", "We've detected"}},
        {"global file marks one", "[safe]\n\tdirectory = " + repoA.toUtf8() + "\n\tdirectory = *\n", {repoA, repoB},
         globalFile, repoB, {"We've detected"}},
        {"every folder already safe", "[safe]\n\tdirectory = " + repoA.toUtf8() + "\n", {repoA}, globalFile, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case wrote, so that a case without a global file really has
        // none.
        QFile::remove(globalFile);
        if (!c.globalConfig.isEmpty())
            lvxtest::writeTextFile(globalFile, c.globalConfig);
        // The pointer difference is the index of the case, giving each its own file from config-0
        // to config-2.
        const QString path = home.filePath(QString("config-%1").arg(&c - cases));
        lvxtest::writeTextFile(path, "");
        QueryAPIErrorList errors;
        EXPECT_TRUE(operations->createTemporaryGlobalConfig(path, c.directories, errors));
        EXPECT_EQ(configValue(path, "include.path"), c.include);
        EXPECT_EQ(configValue(path, "safe.directory"), c.safe);
        // The same list also carries information messages, so the number of errors is checked
        // rather than whether the list is empty.
        EXPECT_EQ(errors.errorCount(), 0);
        for (qsizetype i = 0; i < c.infoStart.size(); ++i) {
            // Stops before at(i) would read past the end of the list.
            ASSERT_LT(i, errors.size());
            EXPECT_EQ(errors.at(i).level(), LoggingLevels::INFO);
            EXPECT_TRUE(QString::fromUtf8(errors.at(i).what()).startsWith(c.infoStart.at(i)));
        }
        if (c.infoStart.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty());
        }
        // Splitting an empty string would still give one empty entry, so a case without folders to
        // mark is left out.
        if (!c.safe.isEmpty()) {
            const QStringList safe = c.safe.split('\n');
            const qsizetype first = c.infoStart.size();
            // After the leading messages come one line per folder, a single line in between, and
            // one command per folder. In the first case that makes 2 + 2 * 2 + 1 = 7 messages: the
            // folders at 2 and 3, the line between at 4, and the commands at 5 and 6.
            ASSERT_EQ(errors.size(), first + 2 * safe.size() + 1);
            for (qsizetype i = 0; i < safe.size(); ++i) {
                EXPECT_EQ(QString::fromUtf8(errors.at(first + i).what()), " - " + safe.at(i));
                EXPECT_EQ(QString::fromUtf8(errors.at(first + safe.size() + 1 + i).what()),
                          "git config --global --add safe.directory " + safe.at(i));
            }
        }
    }
}
