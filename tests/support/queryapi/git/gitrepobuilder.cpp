/*
 * Runs the system git as a child process in a controlled environment and builds test repositories
 * with it. Most builder methods only form an argument list for git(), which calls runGit in the
 * repository's folder and reports a non-zero exit as a test failure without stopping the test.
 * Identity and dates are fixed, which keeps commit ids from varying with the clock or the user.
 */
#include "support/queryapi/git/gitrepobuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <git2.h>

namespace lvxtest {

namespace {

QString systemGit()
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("git"));
    return program;
}

QProcessEnvironment fixedGitEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Commits made one after another all bear this same second, so sorting by date cannot tell
    // their order.
    const QString date = QStringLiteral("2024-01-02T03:04:05Z");
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Kit Author"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("kit@example.test"));
    environment.insert(QStringLiteral("GIT_AUTHOR_DATE"), date);
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Kit Author"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("kit@example.test"));
    environment.insert(QStringLiteral("GIT_COMMITTER_DATE"), date);
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Each commit would start one more git that finds nothing to maintain in
    // these small repositories; starting programs is what the git tests pay for.
    environment.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1"));
    // Git reads these pairs by number from 0 up to GIT_CONFIG_COUNT, so a second setting needs a
    // KEY_1, a VALUE_1 and a count of 2.
    environment.insert(QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("maintenance.auto"));
    environment.insert(QStringLiteral("GIT_CONFIG_VALUE_0"), QStringLiteral("false"));
    // Inherited values would override the configuration under HOME, or send commands to another
    // repository than the one in the working directory.
    environment.remove(QStringLiteral("GIT_CONFIG_GLOBAL"));
    environment.remove(QStringLiteral("GIT_DIR"));
    environment.remove(QStringLiteral("GIT_WORK_TREE"));
    return environment;
}

} // namespace

GitRun runGit(const QString &directory, const QStringList &arguments)
{
    GitRun run;
    QProcess process;
    process.setProcessEnvironment(fixedGitEnvironment());
    process.setWorkingDirectory(directory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(systemGit(), arguments);
    // A git that did not start or that crashed leaves exitCode at -1, which the builder's
    // comparison with 0 turns into a failure.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

void pointLibgit2At(const QString &home)
{
    const QByteArray path = QFile::encodeName(home);
    for (const int level : {GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_SYSTEM,
                            GIT_CONFIG_LEVEL_PROGRAMDATA})
        EXPECT_EQ(git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, path.constData()), 0);
}

GitRepoBuilder::GitRepoBuilder(const QString &path)
    : m_path(QDir(path).absolutePath())
{
    // The folder must exist first, as runGit uses it as the working directory. m_path is absolute
    // because a relative one would be resolved a second time from there.
    QDir().mkpath(m_path);
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), m_path});
}

GitRepoBuilder::GitRepoBuilder(const QString &path, Existing)
    : m_path(QDir(path).absolutePath())
{
}

GitRepoBuilder GitRepoBuilder::bareCloneOf(const QString &source, const QString &path)
{
    GitRepoBuilder bare(path, Existing{});
    // The clone's own folder need not exist yet, so git runs from the root folder; a relative
    // `source` would be resolved from there.
    const GitRun run = runGit(QDir::rootPath(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"),
                                                QStringLiteral("--"), source, bare.m_path});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
    bare.setConfig(QStringLiteral("uploadpack.allowFilter"), QStringLiteral("true"));
    return bare;
}

void GitRepoBuilder::writeFile(const QString &relative, const QByteArray &content)
{
    const QString path = QDir(m_path).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE returns from this method only; the caller goes on with its next step.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

QString GitRepoBuilder::commit(const QString &message)
{
    git({QStringLiteral("add"), QStringLiteral("-A")});
    // --allow-empty gives a new commit even when nothing changed, where git would otherwise exit
    // with an error.
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), message});
    return revParse(QStringLiteral("HEAD"));
}

void GitRepoBuilder::tag(const QString &name, const QString &revision)
{
    git({QStringLiteral("tag"), name, revision});
}

void GitRepoBuilder::annotatedTag(const QString &name, const QString &message)
{
    git({QStringLiteral("tag"), QStringLiteral("-a"), name, QStringLiteral("-m"), message});
}

void GitRepoBuilder::moveTag(const QString &name, const QString &revision)
{
    // -f leaves a lightweight tag under this name, even where an annotated one stood.
    git({QStringLiteral("tag"), QStringLiteral("-f"), name, revision});
}

void GitRepoBuilder::branch(const QString &name)
{
    git({QStringLiteral("branch"), name});
}

void GitRepoBuilder::checkout(const QString &revision)
{
    git({QStringLiteral("checkout"), QStringLiteral("-q"), revision});
}

void GitRepoBuilder::addSubmodule(const QString &url, const QString &path)
{
    // Git refuses the file transport for submodule clones by default; -c lifts that for this
    // command alone.
    git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
         QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("--"), url, path});
}

void GitRepoBuilder::setConfig(const QString &key, const QString &value)
{
    git({QStringLiteral("config"), key, value});
}

QString GitRepoBuilder::revParse(const QString &revision) const
{
    // For an annotated tag this is the id of the tag object; `name^{commit}` asks for the commit.
    // After a failed lookup the result is empty, besides the reported failure.
    return QString::fromUtf8(git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), revision})).trimmed();
}

QByteArray GitRepoBuilder::git(const QStringList &arguments) const
{
    const GitRun run = runGit(m_path, arguments);
    EXPECT_EQ(run.exitCode, 0) << "git " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                               << run.standardError.constData();
    return run.standardOutput;
}

} // namespace lvxtest
