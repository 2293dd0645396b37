/*
 * Works on git repositories in-process through libgit2: it reads references, revisions and
 * submodules, changes remotes and submodule URLs, restores files, and writes a temporary global
 * configuration that lists safe directories. createGitOperations hands out the object that
 * initializes the library; that object opens or clones repositories, and each comes back as an
 * object owning its libgit2 repository. The operations object must outlive them, since its
 * destructor releases the library. Failures go to the caller's error list or show as an empty or
 * false result.
 */
#include "queryapi/assets/gitoperations.h"

#include "queryapi/assets/gitconfigtext.h"

#include "queryapi/queryapierror.h"
#include "queryapi/uniquelist.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include <git2.h>

#include <optional>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString oidText(const git_oid *oid)
{
    if (!oid)
        return QString();
    // Room for 64 hex digits and the terminating null; a SHA-1 id fills 40 of them.
    char buffer[65] = {};
    git_oid_tostr(buffer, sizeof buffer, oid);
    return QString::fromLatin1(buffer);
}

// libgit2 1.5 always has a record here; "no error" when nothing is pending.
QString lastGitErrorText()
{
    const git_error *error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("no error");
}

// Call it straight after the libgit2 call that failed: the text is completed with the library's
// last error, which a further failing call would replace.
void makeGitError(QueryAPIErrorList &errors, const QString &text)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, text + QStringLiteral(": ") + lastGitErrorText()), true);
}

// Owners of libgit2 objects, freed on every path.
template<typename T, void (*Free)(T *)>
struct GitHandle
{
    T *pointer = nullptr;
    GitHandle() = default;
    // A copy would free the same object twice, so handles stay where they are declared.
    GitHandle(const GitHandle &) = delete;
    GitHandle &operator=(const GitHandle &) = delete;
    ~GitHandle()
    {
        if (pointer)
            Free(pointer);
    }
    // For libgit2's output parameters. An object already held is not freed first, so a handle is
    // filled with an object only once.
    T **out() { return &pointer; }
    T *get() const { return pointer; }
};

using ObjectHandle = GitHandle<git_object, git_object_free>;
using ReferenceHandle = GitHandle<git_reference, git_reference_free>;
using ConfigHandle = GitHandle<git_config, git_config_free>;
using SubmoduleHandle = GitHandle<git_submodule, git_submodule_free>;
using TreeHandle = GitHandle<git_tree, git_tree_free>;
using TreeEntryHandle = GitHandle<git_tree_entry, git_tree_entry_free>;
using BlobHandle = GitHandle<git_blob, git_blob_free>;
using RemoteHandle = GitHandle<git_remote, git_remote_free>;
using DiffHandle = GitHandle<git_diff, git_diff_free>;
using TransactionHandle = GitHandle<git_transaction, git_transaction_free>;

struct BufHandle
{
    git_buf buf = GIT_BUF_INIT;
    BufHandle() = default;
    BufHandle(const BufHandle &) = delete;
    BufHandle &operator=(const BufHandle &) = delete;
    ~BufHandle() { git_buf_dispose(&buf); }
};

// A libgit2 string array of UTF-8 copies.
class StrArray
{
public:
    explicit StrArray(const QStringList &texts)
    {
        // All the byte arrays are in place before the second loop takes their addresses; growing
        // the vector in between could leave pointers to moved elements.
        m_storage.reserve(texts.size());
        for (const QString &text : texts)
            m_storage.push_back(text.toUtf8());
        for (QByteArray &bytes : m_storage)
            m_pointers.push_back(bytes.data());
        // The array only borrows from the two vectors, so this object has to live until the
        // libgit2 call that reads it has returned.
        m_array.strings = m_pointers.data();
        m_array.count = m_pointers.size();
    }
    git_strarray *get() { return &m_array; }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char *> m_pointers;
    git_strarray m_array{nullptr, 0};
};

// The commit is what the reference finally leads to: for an annotated tag the tagged commit, not
// the id of the tag object.
GitReferenceInfo referenceInfo(git_repository *repository, git_reference *reference)
{
    GitReferenceInfo info;
    info.name = fromUtf8(git_reference_name(reference));
    ObjectHandle peeled;
    if (git_reference_peel(peeled.out(), reference, GIT_OBJECT_COMMIT) == 0) {
        info.commit = oidText(git_object_id(peeled.get()));
    } else {
        // Nothing to peel to a commit, as with a tag on a tree or blob: the id the reference
        // itself resolves to is used. If that fails too, the commit stays empty while the name is
        // kept.
        git_oid oid;
        if (git_reference_name_to_id(&oid, repository, git_reference_name(reference)) == 0)
            info.commit = oidText(&oid);
    }
    return info;
}

// Stores canonical paths, because createTemporaryGlobalConfig looks its directories up by
// canonical path; a link and its target then count as one. A value that names nothing on disk has
// no canonical path and is kept as written.
int collectSafeDirectory(const git_config_entry *entry, void *payload)
{
    const QString value = fromUtf8(entry->value);
    const QString canonical = QFileInfo(value).canonicalFilePath();
    static_cast<QSet<QString> *>(payload)->insert(canonical.isEmpty() ? value : canonical);
    // Zero lets the walk go on to the next entry; another value would stop it.
    return 0;
}

// Gathers the names only, so that removeSubmodule deletes entries after the walk and not during
// it.
int collectEntryName(const git_config_entry *entry, void *payload)
{
    static_cast<QStringList *>(payload)->append(fromUtf8(entry->name));
    return 0;
}

class GitRepositoryImpl : public GitRepository
{
public:
    // Takes ownership of the repository, which the destructor frees.
    explicit GitRepositoryImpl(git_repository *repository)
        : m_repository(repository)
    {
    }
    ~GitRepositoryImpl() override { git_repository_free(m_repository); }

    QList<GitReferenceInfo> references() override;
    GitReferenceInfo head() override;
    QString resolveCommit(const QString &revision) override;
    QString treeEntryId(const QString &revision, const QString &path) override;
    void addRemote(const QString &name, const QString &url, QueryAPIErrorList &errors) override;
    void setRemoteUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) override;
    bool hasRemote(const QString &name) override;
    bool isCleanAtRevision(const QString &revision) override;
    QList<GitSubmoduleInfo> submodules() override;
    QList<GitSubmoduleInfo> submodulesAtRevision(const QString &revision, QueryAPIErrorList &errors) override;
    void setSubmoduleUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) override;
    void removeSubmodule(const QString &name, QueryAPIErrorList &errors) override;
    void checkoutHead(const QStringList &paths, QueryAPIErrorList &errors) override;

private:
    QString path() const { return fromUtf8(git_repository_path(m_repository)); }

    git_repository *m_repository;
};

struct ReferenceWalk
{
    git_repository *repository;
    QList<GitReferenceInfo> found;
};

int visitReference(git_reference *reference, void *payload)
{
    auto *walk = static_cast<ReferenceWalk *>(payload);
    const GitReferenceInfo info = referenceInfo(walk->repository, reference);
    if (!info.name.isEmpty())
        walk->found.append(info);
    // The walk hands each reference over to its callback, which must free it, also when it was
    // left out for having no name.
    git_reference_free(reference);
    return 0;
}

QList<GitReferenceInfo> GitRepositoryImpl::references()
{
    ReferenceWalk walk{m_repository, {}};
    // A failed walk is only logged: the caller gets the references found before it, and cannot
    // tell that list from a complete one.
    if (git_reference_foreach(m_repository, visitReference, &walk) != 0)
        qDebug() << "Walking the references failed:" << lastGitErrorText();
    return walk.found;
}

// On a branch the name is the full one, such as "refs/heads/main", and with a detached checkout it
// is "HEAD". In a repository without a first commit the lookup fails and the result is empty.
GitReferenceInfo GitRepositoryImpl::head()
{
    ReferenceHandle reference;
    if (git_repository_head(reference.out(), m_repository) != 0)
        return {};
    return referenceInfo(m_repository, reference.get());
}

// Takes anything git's revision syntax allows. A commit gives its own id and an annotated tag the
// id of its commit, while a revision that cannot be resolved gives an empty string.
QString GitRepositoryImpl::resolveCommit(const QString &revision)
{
    ObjectHandle object;
    if (git_revparse_single(object.out(), m_repository, utf8(revision).constData()) != 0)
        return QString();
    if (git_object_type(object.get()) == GIT_OBJECT_COMMIT)
        return oidText(git_object_id(object.get()));
    ObjectHandle commit;
    if (git_object_peel(commit.out(), object.get(), GIT_OBJECT_COMMIT) == 0)
        return oidText(git_object_id(commit.get()));
    // A tree or blob leads to no commit, so its own id is returned: a result that is not empty
    // need not be a commit.
    return oidText(git_object_id(object.get()));
}

// Gives the id stored under `path` in the revision's tree, whatever its kind: for a file its blob,
// for a folder its tree, and for a submodule the commit it is pinned to, which
// submodulesAtRevision relies on. Every failure gives an empty string and reports nothing.
QString GitRepositoryImpl::treeEntryId(const QString &revision, const QString &path)
{
    ObjectHandle object;
    if (git_revparse_single(object.out(), m_repository, utf8(revision).constData()) != 0)
        return QString();
    ObjectHandle tree;
    if (git_object_peel(tree.out(), object.get(), GIT_OBJECT_TREE) != 0)
        return QString();
    TreeEntryHandle entry;
    // The cast holds because the object was just peeled to a tree. The entry found by path is a
    // copy that the caller owns, hence the handle.
    if (git_tree_entry_bypath(entry.out(), reinterpret_cast<git_tree *>(tree.get()), utf8(path).constData()) != 0)
        return QString();
    return oidText(git_tree_entry_id(entry.get()));
}

// The handle merely receives and frees the new remote; what lasts is its entry in the repository's
// configuration. A name already taken is an error here, so hasRemote tells beforehand whether
// setRemoteUrl is the call to use.
void GitRepositoryImpl::addRemote(const QString &name, const QString &url, QueryAPIErrorList &errors)
{
    RemoteHandle remote;
    if (git_remote_create(remote.out(), m_repository, utf8(name).constData(), utf8(url).constData()) != 0)
        makeGitError(errors, QStringLiteral("%1: failed to add remote \"%2\"").arg(path(), name));
}

void GitRepositoryImpl::setRemoteUrl(const QString &name, const QString &url, QueryAPIErrorList &errors)
{
    if (git_remote_set_url(m_repository, utf8(name).constData(), utf8(url).constData()) != 0)
        makeGitError(errors, QStringLiteral("%1: remote not found: \"%2\"").arg(path(), name));
}

bool GitRepositoryImpl::hasRemote(const QString &name)
{
    RemoteHandle remote;
    // Every failed lookup reads as "no such remote", including one for an invalid name.
    return git_remote_lookup(remote.out(), m_repository, utf8(name).constData()) == 0;
}

// Clean means that HEAD is at the revision's commit and that no tracked file differs from HEAD's
// tree. Any step that fails answers false, so true is given only after a completed comparison.
bool GitRepositoryImpl::isCleanAtRevision(const QString &revision)
{
    const QString headCommit = head().commit;
    // An empty head has to be ruled out first: an unknown revision resolves to an empty string as
    // well, and the two would compare equal.
    if (headCommit.isEmpty() || resolveCommit(revision) != headCommit)
        return false;
    ObjectHandle treeObject;
    if (git_revparse_single(treeObject.out(), m_repository, "HEAD^{tree}") != 0)
        return false;
    TreeHandle tree;
    if (git_tree_lookup(tree.out(), m_repository, git_object_id(treeObject.get())) != 0)
        return false;
    git_diff_options options;
    // Zeroed options carry no path filter, so the whole tree is compared. The version must be set
    // afterwards, as libgit2 rejects a structure with version 0.
    memset(&options, 0, sizeof options);
    options.version = 1;
    // Untracked files are not asked for and so make no difference to the result. A submodule
    // counts as changed by another commit or modified files, but not by untracked files alone.
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK | GIT_DIFF_ENABLE_FAST_UNTRACKED_DIRS;
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_UNTRACKED;
    options.context_lines = 3;
    DiffHandle diff;
    if (git_diff_tree_to_workdir(diff.out(), m_repository, tree.get(), &options) != 0)
        return false;
    return git_diff_num_deltas(diff.get()) == 0;
}

int visitSubmodule(git_submodule *submodule, const char *name, void *payload)
{
    GitSubmoduleInfo info;
    info.name = fromUtf8(name);
    info.path = fromUtf8(git_submodule_path(submodule));
    info.url = fromUtf8(git_submodule_url(submodule));
    // The commit recorded for the submodule in the superproject's HEAD, not the one checked out in
    // its folder; empty when HEAD does not have the submodule yet.
    info.commit = oidText(git_submodule_head_id(submodule));
    static_cast<QList<GitSubmoduleInfo> *>(payload)->append(info);
    return 0;
}

// Describes the repository as it is now, from its working folder and configuration;
// submodulesAtRevision answers for a given revision without a checkout. A failed walk is logged
// and leaves a partial list.
QList<GitSubmoduleInfo> GitRepositoryImpl::submodules()
{
    QList<GitSubmoduleInfo> found;
    if (git_submodule_foreach(m_repository, visitSubmodule, &found) != 0)
        qDebug() << "Walking the submodules failed:" << lastGitErrorText();
    return found;
}

// Takes names, paths and URLs from the .gitmodules stored in the revision and each commit from
// that revision's tree. An empty list without an error means that the revision has no such file or
// that the file registers nothing.
QList<GitSubmoduleInfo> GitRepositoryImpl::submodulesAtRevision(const QString &revision, QueryAPIErrorList &errors)
{
    ObjectHandle object;
    if (git_revparse_single(object.out(), m_repository, utf8(revision).constData()) != 0) {
        makeGitError(errors, QStringLiteral("%1: rev not found: \"%2\"").arg(path(), revision));
        return {};
    }
    ObjectHandle tree;
    if (git_object_peel(tree.out(), object.get(), GIT_OBJECT_TREE) != 0) {
        makeGitError(errors, QStringLiteral("%1: tree not found for \"%2\"").arg(path(), revision));
        return {};
    }
    // This entry belongs to the tree and must not be freed; it stays valid while the tree handle
    // lives.
    const git_tree_entry *entry =
        git_tree_entry_byname(reinterpret_cast<git_tree *>(tree.get()), ".gitmodules");
    if (!entry)
        return {};
    BlobHandle blob;
    if (git_blob_lookup(blob.out(), m_repository, git_tree_entry_id(entry)) != 0) {
        makeGitError(errors, QStringLiteral("%1: failed to read file \"%2\"").arg(path(), QStringLiteral(".gitmodules")));
        return {};
    }

    // Read as plain text: a configuration file opened through libgit2 would
    // follow include.path and includeIf to local files the repository names.
    const QByteArray text(static_cast<const char *>(git_blob_rawcontent(blob.get())),
                          static_cast<qsizetype>(git_blob_rawsize(blob.get())));
    const std::optional<QHash<QString, QString>> entries = readGitConfigText(text);
    if (!entries) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    QStringLiteral("%1: failed to read configuration file \"%2\"")
                                        .arg(path(), QStringLiteral(".gitmodules"))),
                      true);
        return {};
    }

    // "submodule.zlib.path" and "submodule.zlib.url" both yield "zlib", which the set keeps once.
    static const QRegularExpression namePattern(QStringLiteral("^submodule\\.([^.]+)\\."));
    QSet<QString> nameSet;
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        const QRegularExpressionMatch match = namePattern.match(it.key());
        if (match.hasMatch())
            nameSet.insert(match.captured(1));
    }
    QStringList names(nameSet.begin(), nameSet.end());
    // A hash has no fixed order, so sorting makes the result the same on every run.
    std::sort(names.begin(), names.end());

    QList<GitSubmoduleInfo> found;
    for (const QString &name : std::as_const(names)) {
        GitSubmoduleInfo info;
        info.name = name;
        // A key that is absent gives an empty string and no error, so callers may meet a submodule
        // without a path or URL.
        info.path = entries->value(QStringLiteral("submodule.%1.path").arg(name));
        info.url = entries->value(QStringLiteral("submodule.%1.url").arg(name));
        info.commit = treeEntryId(revision, info.path);
        found.append(info);
    }
    return found;
}

// Three steps whose order matters: the URL is written to .gitmodules, the submodule is looked up
// afterwards so that it carries the new URL, and the sync copies that URL into the repository's
// configuration. A failure in a later step leaves .gitmodules changed.
void GitRepositoryImpl::setSubmoduleUrl(const QString &name, const QString &url, QueryAPIErrorList &errors)
{
    const QByteArray nameBytes = utf8(name);
    if (git_submodule_set_url(m_repository, nameBytes.constData(), utf8(url).constData()) != 0) {
        makeGitError(errors, QStringLiteral("%1: failed to update submodule URL for \"%2\"").arg(path(), name));
        return;
    }
    SubmoduleHandle submodule;
    if (git_submodule_lookup(submodule.out(), m_repository, nameBytes.constData()) != 0) {
        makeGitError(errors, QStringLiteral("%1: submodule not found \"%2\"").arg(path(), name));
        return;
    }
    if (git_submodule_sync(submodule.get()) != 0)
        makeGitError(errors, QStringLiteral("%1: failed to sync submodule URL for \"%2\"").arg(path(), name));
}

void GitRepositoryImpl::removeSubmodule(const QString &name, QueryAPIErrorList &errors)
{
    SubmoduleHandle submodule;
    if (git_submodule_lookup(submodule.out(), m_repository, utf8(name).constData()) != 0) {
        makeGitError(errors, QStringLiteral("%1: submodule not found: \"%2\"").arg(path(), name));
        return;
    }
    // Only the registration goes: no folder named by .gitmodules is touched.
    ConfigHandle config;
    if (git_repository_config(config.out(), m_repository) != 0) {
        makeGitError(errors, QStringLiteral("%1: failed to open configuration file").arg(path()));
        return;
    }
    // The lookup accepts a path as well as a name, so the pattern uses the submodule's own name.
    // Escaped and closed by a dot, "zlib" matches "submodule.zlib.url" but not
    // "submodule.zlib-ng.url".
    const QString pattern = QStringLiteral("^submodule\\.%1\\.")
                                .arg(QRegularExpression::escape(fromUtf8(git_submodule_name(submodule.get()))));
    QStringList entryNames;
    if (git_config_foreach_match(config.get(), utf8(pattern).constData(), collectEntryName, &entryNames) != 0)
        makeGitError(errors, QStringLiteral("%1: failed to read configuration file").arg(path()));
    // Entries collected before a failed walk are still deleted, and one failed deletion does not
    // keep the others from being tried; each failure is reported by itself.
    for (const QString &entryName : std::as_const(entryNames)) {
        if (git_config_delete_entry(config.get(), utf8(entryName).constData()) != 0)
            makeGitError(errors, QStringLiteral("%1: failed to remove %2").arg(path(), entryName));
    }
}

// Overwrites local changes in the given paths with HEAD's content, brings back deleted files and
// leaves the index as it was. The paths are matched as patterns, and an empty list selects the
// whole tree, so pass one only to reset everything.
void GitRepositoryImpl::checkoutHead(const QStringList &paths, QueryAPIErrorList &errors)
{
    StrArray pathArray(paths);
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_RECREATE_MISSING | GIT_CHECKOUT_DONT_UPDATE_INDEX;
    // Copies the structure but not the strings, which `pathArray` keeps alive until the checkout
    // is done.
    options.paths = *pathArray.get();
    if (git_checkout_head(m_repository, &options) != 0)
        makeGitError(errors, QStringLiteral("%1: checkout failed").arg(path()));
}

class GitOperationsImpl : public GitOperations
{
public:
    GitOperationsImpl()
    {
        // The library counts its initializations, and a negative result is an error. Throwing here
        // means the destructor never runs, so a failed start is not matched by a shutdown.
        const int result = git_libgit2_init();
        if (result < 0)
            throw QueryAPIError(LoggingLevels::FATAL, QStringLiteral("Failed to initialize Git library (%1)").arg(result));
    }
    ~GitOperationsImpl() override { git_libgit2_shutdown(); }

    std::unique_ptr<GitRepository> openRepository(const QDir &directory, QueryAPIErrorList &errors) override;
    std::unique_ptr<GitRepository> cloneRepository(const QString &url, const QString &localPath,
                                                   QueryAPIErrorList &errors) override;
    bool createTemporaryGlobalConfig(const QString &path, const QStringList &directories,
                                     QueryAPIErrorList &errors) override;
};

// Opens exactly this folder, a working folder or a bare or .git one, and does not search the
// parent folders for a repository.
std::unique_ptr<GitRepository> GitOperationsImpl::openRepository(const QDir &directory, QueryAPIErrorList &errors)
{
    const QString path = directory.absolutePath();
    git_repository *repository = nullptr;
    if (git_repository_open(&repository, utf8(path).constData()) != 0) {
        makeGitError(errors, QStringLiteral("%1: Failed to open Git repository").arg(path));
        return nullptr;
    }
    return std::make_unique<GitRepositoryImpl>(repository);
}

// Blocks the calling thread until the clone has ended. It uses libgit2's default options, so no
// callback supplies credentials or reports progress.
std::unique_ptr<GitRepository> GitOperationsImpl::cloneRepository(const QString &url, const QString &localPath,
                                                                  QueryAPIErrorList &errors)
{
    git_repository *repository = nullptr;
    if (git_clone(&repository, utf8(url).constData(), utf8(localPath).constData(), nullptr) != 0) {
        makeGitError(errors, QStringLiteral("%1: Failed to clone Git repository").arg(url));
        return nullptr;
    }
    return std::make_unique<GitRepositoryImpl>(repository);
}

QString codeText(const char *text, int code)
{
    return QString::fromLatin1(text).arg(code);
}

// Builds a configuration that stands in for the user's global one: it includes that file and adds
// the directories the user has not marked as safe. The user's file is only read. False means that
// the temporary file cannot be relied on; problems reported as warnings, such as one directory
// that could not be added, do not stop the work.
bool GitOperationsImpl::createTemporaryGlobalConfig(const QString &path, const QStringList &directories,
                                                    QueryAPIErrorList &errors)
{
    auto add = [&errors](LoggingLevels level, const QString &text) { errors.append(QueryAPIError(level, text), true); };
    bool result = true;

    BufHandle globalPath;
    bool haveGlobal = false;
    QSet<QString> knownSafe;
    int code = git_config_find_global(&globalPath.buf);
    // Having no global configuration is normal: nothing is included later, and every directory
    // counts as not yet safe.
    if (code == GIT_ENOTFOUND) {
        add(LoggingLevels::INFO, QStringLiteral("Current global Git configuration not found."));
    } else if (code != 0) {
        add(LoggingLevels::ERROR,
            codeText("Failed to retrieve the current global Git configuration. Error code: %1.", code));
        return false;
    } else {
        // Set before the file is read, so a file that libgit2 cannot open is still included for
        // git itself. The known directories then stay empty, and ones the user already lists are
        // added again.
        haveGlobal = true;
        ConfigHandle global;
        code = git_config_open_ondisk(global.out(), globalPath.buf.ptr);
        if (code != 0) {
            add(LoggingLevels::WARNING,
                codeText("Failed to read the current global Git configuration. Error code: %1.", code));
        } else {
            code = git_config_foreach_match(global.get(), "^safe\\.directory$", collectSafeDirectory, &knownSafe);
            if (code != 0) {
                add(LoggingLevels::ERROR,
                    codeText("Error processing the current global Git configuration. Error code: %1.", code));
                return false;
            }
        }
    }

    ConfigHandle config;
    code = git_config_open_ondisk(config.out(), utf8(path).constData());
    // With no file to open yet, an empty configuration is made and the path attached to it, so
    // that the writes below have a file to go to.
    if (code == GIT_ENOTFOUND) {
        code = git_config_new(config.out());
        if (code != 0) {
            add(LoggingLevels::ERROR,
                codeText("Error creating the temporary global Git configuration file. Error code: %1.", code));
            return false;
        }
        code = git_config_add_file_ondisk(config.get(), utf8(path).constData(), GIT_CONFIG_LEVEL_GLOBAL, nullptr, 0);
        if (code != 0) {
            add(LoggingLevels::ERROR,
                codeText("Error reading the temporary global Git configuration file. Error code: %1.", code));
            return false;
        }
    } else if (code != 0) {
        add(LoggingLevels::ERROR,
            codeText("Error handling the temporary global Git configuration file. Error code: %1.", code));
        return false;
    }

    // From the lock until the commit, changes are held back and reach the file together. Declared
    // after `config`, the transaction is also released before it.
    TransactionHandle transaction;
    code = git_config_lock(transaction.out(), config.get());
    if (code != 0) {
        add(LoggingLevels::ERROR,
            codeText("Cannot lock the temporary global Git configuration file. Error code: %1", code));
        return false;
    }

    if (haveGlobal) {
        // Git reads the file named by GIT_CONFIG_GLOBAL instead of the user's own, so without this
        // include jobs would lose the user's other global settings.
        code = git_config_set_string(config.get(), "include.path", globalPath.buf.ptr);
        if (code != 0)
            add(LoggingLevels::WARNING,
                codeText("Error including the current global Git configuration. Error code: %1.", code));
    }

    UniqueList<QString> toAdd;
    for (const QString &directory : directories) {
        // Both sides are compared in canonical form: if the user lists "/data/repo" and
        // `directory` is a link to it, nothing is added. A folder that does not exist has no
        // canonical path and is added as given.
        const QString canonical = QFileInfo(directory).canonicalFilePath();
        if (knownSafe.contains(canonical))
            continue;
        toAdd.append(canonical.isEmpty() ? directory : canonical);
    }

    for (const QString &directory : toAdd.values()) {
        // Setting a multivalue replaces the values its pattern matches and adds a new one when
        // none does. Anchored and escaped, the pattern for "/src/a" matches only that value;
        // unanchored it would also match "/src/a/b" and overwrite it.
        const QString pattern = QLatin1Char('^') + QRegularExpression::escape(directory) + QLatin1Char('$');
        code = git_config_set_multivar(config.get(), "safe.directory", utf8(pattern).constData(),
                                       utf8(directory).constData());
        if (code != 0)
            add(LoggingLevels::WARNING,
                codeText("Error setting the temporary global Git configuration multivalue. Error code: %1.", code));
    }

    // Nothing is announced when the user's own configuration already covers every directory.
    if (!toAdd.isEmpty()) {
        add(LoggingLevels::INFO,
            QStringList{QStringLiteral("We've detected that some local repositories related to Lumivex packs are not "
                                       "marked as safe in your global Git configuration. "),
                        QStringLiteral("To prevent potential issues when running Git commands on these repositories, "
                                       "we've created a temporary Git configuration that marks them as safe."),
                        QStringLiteral("Your original global Git configuration has not been changed."),
                        QStringLiteral("You can disable the use of this temporary configuration by turning off the "
                                       "'Git safe.directory configuration' Lumivex setting."),
                        QStringLiteral("The following Git repositories from installed Lumivex packs have been marked "
                                       "as safe in this temporary configuration:")}
                .join(QLatin1Char('\n')));
        for (const QString &directory : std::as_const(toAdd))
            add(LoggingLevels::INFO, QStringLiteral(" - %1").arg(directory));
        add(LoggingLevels::INFO,
            QStringLiteral("This temporary Git configuration will only apply for as long as this program is running. "
                           "If you would like to permanently add these repos to your Git configuration you can run "
                           "the following commands:"));
        for (const QString &directory : std::as_const(toAdd))
            add(LoggingLevels::INFO, QStringLiteral("git config --global --add safe.directory %1").arg(directory));
    }

    // Only here are the include and the directories written to the file; a failure means that
    // later jobs must not count on them.
    code = git_transaction_commit(transaction.get());
    if (code != 0) {
        add(LoggingLevels::ERROR,
            codeText("Error writing the temporary global Git configuration on the disk. Error code: %1.", code));
        return false;
    }
    return result;
}

} // namespace

GitRepository::~GitRepository() = default;

GitOperations::~GitOperations() = default;

// Never returns null: when the library cannot be initialized, the constructor's QueryAPIError
// passes through to the caller.
std::unique_ptr<GitOperations> createGitOperations()
{
    return std::make_unique<GitOperationsImpl>();
}

} // namespace varentek::lvx::lvxqueryapi
