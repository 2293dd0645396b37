#pragma once

#include "queryapi/environment/loadflags.h"
#include "queryapi/lvxcanceltoken.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class ISettings;

// " (Git#N)", the mark of job N's texts; empty for a negative number.
QString gitJobSuffix(int jobNumber);

// Standard error of job `jobNumber` as its signal carries it: each line end
// (CRLF, CR or LF) becomes the suffix and one CR; a final CR is dropped.
QString markGitErrorLines(const QString &chunk, int jobNumber);

// Reads one marked line back: when `line` ends with a job suffix, removes
// it and returns the job number; otherwise -1 and `line` is unchanged.
int takeGitJobSuffix(QString &line);

// The "-c url.X.insteadOf=Y" pair of a git_insteadof value "A|X|Y"; any
// other number of "|"-separated parts gives nothing.
QStringList gitInsteadOfArguments(const QString &settingValue);

// Whether git could take `value` for an option or it would break a command
// line: empty, a leading "-" or a control character.
bool isRefusedGitValue(const QString &value);

// One run of the external git program, built by an owner and run by the git
// job manager, which feeds its output back and completes it once.
class GitCmdJob : public QObject
{
    Q_OBJECT

public:
    // The collected output keeps at most this many characters by default.
    static constexpr qsizetype defaultOutputLimit = qsizetype(1) << 20;

    GitCmdJob(const QDir &directory, GitQuietPolicy quietPolicy, LvxCancelToken::ptr_t cancelToken,
              std::shared_ptr<ISettings> settings);
    ~GitCmdJob() override;

    // The whole argument list of the run, the git program first.
    virtual QStringList arguments() const = 0;

    const QString &program() const { return m_program; }
    const QDir &directory() const { return m_directory; }
    // Everything the process wrote and what the manager added; when it grew
    // past the limit, a line saying so followed by its last part.
    QString output() const;
    GitQuietPolicy quietPolicy() const { return m_quietPolicy; }
    int exitCode() const { return m_exitCode; }
    int jobNumber() const { return m_jobNumber; }
    const LvxCancelToken::ptr_t &cancelToken() const { return m_cancelToken; }

    void setOutputLimit(qsizetype characters) { m_outputLimit = characters; }

    // The time limit of the operation the job belongs to (an asset's): the
    // job runs no longer than it, nor than its own limit, and does not start
    // once it has passed. None by default.
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }
    const QDeadlineTimer &deadline() const { return m_deadline; }

    // Whether canceling the job's token ends its running process too, also
    // where the manager lets running processes finish: its owner waits for
    // the end (an asset fetched while the user looks on).
    void setEndedByCancel() { m_endedByCancel = true; }
    bool isEndedByCancel() const { return m_endedByCancel; }

    // The tree (a project) that the job's folder belongs to, when it lies in
    // one: a missing folder is made through that tree, and a link on its
    // way (a cloned project's "libs") is refused rather than followed.
    // Empty: the folder is its own tree.
    void setOwningTree(const QString &root) { m_owningTree = root; }
    const QString &owningTree() const { return m_owningTree; }

    // The first value that git could take for an option or that would break
    // a command line (empty, leading "-", a control character); none when
    // every checked value is acceptable.
    std::optional<QString> refusedValue() const;
    // Why a URL the job names may not be reached (its transport is not
    // allowed), or nothing: checked before any process starts.
    std::optional<QString> refusedUrl() const;
    // Whether git may use its file transport: the job's own URLs name their
    // local repositories themselves; a submodule update reaches only what
    // its owner allows.
    virtual bool allowsFileTransport() const { return true; }

    // For the git job manager.
    void appendOutput(const QString &text);
    void reportStarted();
    void reportStartingCommand(const QString &commandLine);
    void reportStandardOut(const QString &chunk);
    void reportStandardError(const QString &chunk);
    void reportFinishedCommand(const QString &commandLine, bool success);
    void complete(bool success, int exitCode);

signals:
    void jobComplete(bool success);
    void jobStarted();
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);

protected:
    // The program, "-C" and the directory's absolute path.
    QStringList commonArguments() const;
    QStringList insteadOfArguments() const;
    QString progressArgument() const;
    // Values from outside that end up in the argument list.
    void checkValue(const QString &value) { m_checkedValues.append(value); }
    // URLs from outside that git will reach.
    void checkUrl(const QString &url) { m_checkedUrls.append(url); }

private:
    QString m_program;
    QDir m_directory;
    QString m_output;
    bool m_outputCut = false;
    qsizetype m_outputLimit = defaultOutputLimit;
    GitQuietPolicy m_quietPolicy;
    std::shared_ptr<ISettings> m_settings;
    int m_exitCode = -1;
    int m_jobNumber;
    LvxCancelToken::ptr_t m_cancelToken;
    QStringList m_checkedValues;
    QStringList m_checkedUrls;
    QString m_owningTree;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    bool m_endedByCancel = false;
};

class GitCmdCloneJob : public GitCmdJob
{
public:
    GitCmdCloneJob(const QDir &directory, const QString &url, const QString &target, GitQuietPolicy quietPolicy,
                   LvxCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings);

    void setBare() { m_bare = true; }
    void setNoCheckout() { m_noCheckout = true; }
    void setBlobFilter() { m_blobFilter = true; }

    const QString &source() const { return m_source; }
    QStringList arguments() const override;

private:
    QString m_source;
    QString m_target;
    bool m_bare = false;
    bool m_noCheckout = false;
    bool m_blobFilter = false;
};

class GitCmdFetchJob : public GitCmdJob
{
public:
    GitCmdFetchJob(const QDir &directory, const QStringList &extraArguments, GitQuietPolicy quietPolicy,
                   LvxCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings);

    QStringList arguments() const override;

private:
    QStringList m_extraArguments;
};

class GitCmdCheckoutJob : public GitCmdJob
{
public:
    GitCmdCheckoutJob(const QDir &directory, const QString &revision, GitQuietPolicy quietPolicy,
                      LvxCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings);

    void addArgument(const QString &argument) { m_addedArguments.append(argument); }
    QStringList arguments() const override;

private:
    QString m_revision;
    QStringList m_addedArguments;
};

class GitCmdSubmoduleUpdateJob : public GitCmdJob
{
public:
    GitCmdSubmoduleUpdateJob(const QDir &directory, GitQuietPolicy quietPolicy, LvxCancelToken::ptr_t cancelToken,
                             std::shared_ptr<ISettings> settings);

    // Submodules with local-file URLs (the local content storage's bare
    // repositories) need git's file transport, which it refuses by default.
    void setAllowFileProtocol() { m_allowFileProtocol = true; }
    bool allowsFileTransport() const override { return m_allowFileProtocol; }
    QStringList arguments() const override;

private:
    bool m_allowFileProtocol = false;
};

} // namespace varentek::lvx::lvxqueryapi
