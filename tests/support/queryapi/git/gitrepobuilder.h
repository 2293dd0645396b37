#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lvxtest {

// What one run of the system git left.
struct GitRun
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs this machine's git with an argument list in `directory`, with a fixed
// identity and fixed dates, no system configuration, no automatic
// maintenance and the current HOME.
GitRun runGit(const QString &directory, const QStringList &arguments);

// Points libgit2's global, XDG and system configuration folders at `home`
// (libgit2 reads HOME only when first initialised). Call while libgit2 is
// initialised.
void pointLibgit2At(const QString &home);

// Builds test repositories through the git command line. Every step must
// succeed; a failing one is reported as a test failure with git's output.
class GitRepoBuilder
{
public:
    // A new repository with the branch "main" at `path`.
    explicit GitRepoBuilder(const QString &path);
    // A bare copy of `source` at `path`, which serves partial clones.
    static GitRepoBuilder bareCloneOf(const QString &source, const QString &path);

    const QString &path() const { return m_path; }

    void writeFile(const QString &relative, const QByteArray &content);
    // Stages everything and commits; returns the new HEAD commit.
    QString commit(const QString &message);
    void tag(const QString &name, const QString &revision = QStringLiteral("HEAD"));
    void annotatedTag(const QString &name, const QString &message);
    // Moves an existing tag (a latest-vN.X tag follows the newest release).
    void moveTag(const QString &name, const QString &revision = QStringLiteral("HEAD"));
    void branch(const QString &name);
    void checkout(const QString &revision);
    // Adds `url` as a submodule at `path` (file URLs allowed) without committing.
    void addSubmodule(const QString &url, const QString &path);
    void setConfig(const QString &key, const QString &value);
    QString revParse(const QString &revision) const;
    // Runs any further git command in the repository and expects success.
    QByteArray git(const QStringList &arguments) const;

private:
    struct Existing
    {
    };
    GitRepoBuilder(const QString &path, Existing);

    QString m_path;
};

} // namespace lvxtest
