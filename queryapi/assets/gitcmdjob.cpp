/*
 * Describes git runs as job objects: each subclass builds an argument list that begins with the
 * program, and the base class holds the directory, the collected output, the job number and the
 * exit code. No process is started here. A runner can ask refusedValue() and refusedUrl()
 * beforehand, takes arguments(), and hands results back through the report calls, appendOutput()
 * and complete(). The job number travels as a suffix on the signalled texts, and
 * takeGitJobSuffix() recovers it from a line.
 */
#include "queryapi/assets/gitcmdjob.h"

#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QRegularExpression>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Drawn on the manager's thread only.
int nextGitJobNumber = 0;

const QString outputCutLine = QStringLiteral("[earlier git output was cut]\n");

bool holdsControlCharacter(const QString &value)
{
    return std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

// A leading dash would let git read a path or revision as an option. Only the first character
// counts, so "feature-1" passes while "-f" does not.
bool isRefusedGitValue(const QString &value)
{
    return value.isEmpty() || value.startsWith(QLatin1Char('-')) || holdsControlCharacter(value);
}

// A negative number gives no suffix, which agrees with the -1 that takeGitJobSuffix() returns for
// a line without one.
QString gitJobSuffix(int jobNumber)
{
    if (jobNumber < 0)
        return QString();
    return QStringLiteral(" (Git#%1)").arg(jobNumber);
}

// Each line end becomes the suffix plus "\r", with "\r\n" tried first so that it counts once. For
// job 4, "a\nb\n" gives "a (Git#4)\rb (Git#4)", the last "\r" being cut; a final piece without a
// line end stays unmarked.
QString markGitErrorLines(const QString &chunk, int jobNumber)
{
    static const QRegularExpression lineEnd(QStringLiteral("(\r\n|\r|\n)"));
    QString marked = chunk;
    marked.replace(lineEnd, gitJobSuffix(jobNumber) + QLatin1Char('\r'));
    if (marked.endsWith(QLatin1Char('\r')))
        marked.chop(1);
    return marked;
}

// Undoes gitJobSuffix() on one line: "done (Git#12)" is cut to "done" and gives 12. A line without
// a well-formed suffix is left unchanged and gives -1.
int takeGitJobSuffix(QString &line)
{
    static const QLatin1String opening(" (Git#");
    if (!line.endsWith(QLatin1Char(')')))
        return -1;
    // The last opening counts, so "a (Git#1) (Git#2)" gives 2 and keeps "a (Git#1)".
    const qsizetype start = line.lastIndexOf(opening);
    if (start < 0)
        return -1;
    const qsizetype digitsAt = start + opening.size();
    const QStringView digits = QStringView(line).mid(digitsAt, line.size() - 1 - digitsAt);
    // The suffix writes plain decimal numbers: no sign, no leading zero.
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        || !std::all_of(digits.begin(), digits.end(),
                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return -1;
    // At most nine digits came through, so the number fits an int. It must be read before
    // truncate(), since the digits are a view into the line.
    const int number = digits.toInt();
    line.truncate(start);
    return number;
}

// Expects three parts joined by "|" and ignores the first: "x|new|old" gives
// "url.new.insteadOf=old", with which git replaces a leading "old" in a URL by "new". Any other
// number of parts gives no arguments.
QStringList gitInsteadOfArguments(const QString &settingValue)
{
    if (settingValue.isEmpty())
        return {};
    const QStringList parts = settingValue.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return {};
    return {QStringLiteral("-c"), QStringLiteral("url.%1.insteadOf=%2").arg(parts.at(1), parts.at(2))};
}

GitCmdJob::GitCmdJob(const QDir &directory, GitQuietPolicy quietPolicy, LvxCancelToken::ptr_t cancelToken,
                     std::shared_ptr<ISettings> settings)
    : m_directory(directory)
    , m_quietPolicy(quietPolicy)
    , m_settings(std::move(settings))
    , m_jobNumber(nextGitJobNumber++)
    , m_cancelToken(std::move(cancelToken))
{
    // Read once, so a later change of the setting reaches only jobs made after it.
    const QString custom = m_settings->value(settingid::CustomGitPath).toString();
    m_program = custom.isEmpty() ? QStringLiteral("git") : custom;
}

GitCmdJob::~GitCmdJob() = default;

// The notice is added on reading and not stored, so it does not count towards the limit and cannot
// be cut off itself.
QString GitCmdJob::output() const
{
    return m_outputCut ? outputCutLine + m_output : m_output;
}

// An empty value is refused too, so the result can hold an empty string: test whether there is a
// result, not whether its text is empty.
std::optional<QString> GitCmdJob::refusedValue() const
{
    for (const QString &value : m_checkedValues) {
        if (isRefusedGitValue(value))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> GitCmdJob::refusedUrl() const
{
    for (const QString &url : m_checkedUrls) {
        if (std::optional<QString> refused = refusedGitUrl(url, allowsFileTransport()))
            return refused;
    }
    return std::nullopt;
}

void GitCmdJob::appendOutput(const QString &text)
{
    m_output += text;
    // Keeps the newest text: with a limit of 10 and 8 characters held, adding 5 makes 13, and the
    // oldest 3 go.
    if (m_output.size() > m_outputLimit) {
        m_output.remove(0, m_output.size() - m_outputLimit);
        m_outputCut = true;
    }
}

void GitCmdJob::reportStarted()
{
    emit jobStarted();
}

void GitCmdJob::reportStartingCommand(const QString &commandLine)
{
    emit startingGitCommand(commandLine + gitJobSuffix(m_jobNumber));
}

// One suffix for the whole chunk, however many lines it has; standard error is marked at its line
// ends instead.
void GitCmdJob::reportStandardOut(const QString &chunk)
{
    emit standardOutReady(chunk + gitJobSuffix(m_jobNumber));
}

void GitCmdJob::reportStandardError(const QString &chunk)
{
    emit standardErrorReady(markGitErrorLines(chunk, m_jobNumber));
}

void GitCmdJob::reportFinishedCommand(const QString &commandLine, bool success)
{
    emit finishedGitCommand(commandLine + gitJobSuffix(m_jobNumber), success);
}

void GitCmdJob::complete(bool success, int exitCode)
{
    // Stored before the signal, so that a directly connected slot can already read it.
    m_exitCode = exitCode;
    emit jobComplete(success);
}

// With "-C" git works as if started in the directory, so relative paths are taken from there.
// Callers add their "-c" pairs before the subcommand, the only place where git reads them as its
// own options.
QStringList GitCmdJob::commonArguments() const
{
    return {m_program, QStringLiteral("-C"), m_directory.absolutePath()};
}

QStringList GitCmdJob::insteadOfArguments() const
{
    if (!m_settings)
        return {};
    return gitInsteadOfArguments(m_settings->value(settingid::GitInsteadOf).toString());
}

QString GitCmdJob::progressArgument() const
{
    // git shows progress unasked only on a terminal, so a job whose output is captured has to
    // request it.
    return m_quietPolicy != 0 ? QStringLiteral("--progress") : QStringLiteral("--quiet");
}

GitCmdCloneJob::GitCmdCloneJob(const QDir &directory, const QString &url, const QString &target,
                               GitQuietPolicy quietPolicy, LvxCancelToken::ptr_t cancelToken,
                               std::shared_ptr<ISettings> settings)
    : GitCmdJob(directory, quietPolicy, std::move(cancelToken), std::move(settings))
    , m_source(url)
    , m_target(target)
{
    // Only this exact spelling names a local path.
    if (url.startsWith(QLatin1String("file://")))
        m_source = QUrl(url).path(QUrl::FullyDecoded);
    // Both spellings are checked because decoding can bring out new characters: "%0A" in a file
    // URL looks harmless, but the decoded path holds a line feed and is refused.
    checkValue(url);
    checkValue(m_source);
    checkValue(target);
    checkUrl(m_source);
}

QStringList GitCmdCloneJob::arguments() const
{
    QStringList list = commonArguments();
    list << insteadOfArguments() << QStringLiteral("clone") << progressArgument();
    // A bare clone ignores m_noCheckout and m_blobFilter, which count only in the other branch.
    if (m_bare) {
        list << QStringLiteral("--bare");
    } else {
        // Names the remote "zorvik" instead of git's default "origin", so its branches appear as
        // "zorvik/main" and the like.
        list << QStringLiteral("--origin") << QStringLiteral("zorvik");
        if (m_noCheckout)
            list << QStringLiteral("--no-checkout");
        if (m_blobFilter)
            list << QStringLiteral("--filter=blob:none");
    }
    // Neither the source nor the target can be read as an option.
    list << QStringLiteral("--") << m_source << m_target;
    return list;
}

GitCmdFetchJob::GitCmdFetchJob(const QDir &directory, const QStringList &extraArguments, GitQuietPolicy quietPolicy,
                               LvxCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings)
    : GitCmdJob(directory, quietPolicy, std::move(cancelToken), std::move(settings))
    , m_extraArguments(extraArguments)
{
}

QStringList GitCmdFetchJob::arguments() const
{
    // The explicit "no" overrides a configured submodule recursion, so the fetch stays with this
    // one repository unless an extra argument says otherwise.
    QStringList list = commonArguments();
    list << insteadOfArguments() << QStringLiteral("fetch") << QStringLiteral("--recurse-submodules=no")
         << m_extraArguments << progressArgument();
    return list;
}

GitCmdCheckoutJob::GitCmdCheckoutJob(const QDir &directory, const QString &revision, GitQuietPolicy quietPolicy,
                                     LvxCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings)
    : GitCmdJob(directory, quietPolicy, std::move(cancelToken), std::move(settings))
    , m_revision(revision)
{
    checkValue(revision);
}

QStringList GitCmdCheckoutJob::arguments() const
{
    QStringList list = commonArguments();
    // Checking out a tag or commit makes git print long advice about a detached HEAD; every policy
    // but 2 turns it off.
    if (quietPolicy() != 2)
        list << QStringLiteral("-c") << QStringLiteral("advice.detachedHead=false");
    // git 2.39's checkout takes "--end-of-options" for a path; "--" after the
    // revision says that it is one, and a revision that begins with "-" is
    // refused before any process starts.
    list << insteadOfArguments() << QStringLiteral("checkout") << progressArgument() << m_addedArguments << m_revision
         << QStringLiteral("--");
    return list;
}

GitCmdSubmoduleUpdateJob::GitCmdSubmoduleUpdateJob(const QDir &directory, GitQuietPolicy quietPolicy,
                                                   LvxCancelToken::ptr_t cancelToken,
                                                   std::shared_ptr<ISettings> settings)
    : GitCmdJob(directory, quietPolicy, std::move(cancelToken), std::move(settings))
{
}

QStringList GitCmdSubmoduleUpdateJob::arguments() const
{
    QStringList list = commonArguments();
    list << insteadOfArguments();
    // git by default refuses local file transport for submodules. Given through "-c", the
    // permission lasts for this run only.
    if (m_allowFileProtocol)
        list << QStringLiteral("-c") << QStringLiteral("protocol.file.allow=always");
    // "--init" also sets up submodules not yet registered, and "--force" discards local changes
    // inside them.
    list << QStringLiteral("submodule") << QStringLiteral("update") << QStringLiteral("--init")
         << QStringLiteral("--force");
    return list;
}

} // namespace varentek::lvx::lvxqueryapi
