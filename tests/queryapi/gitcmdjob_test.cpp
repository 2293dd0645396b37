// Git command jobs: their argument lists, the marking of their output, the
// command-line texts made from them and the values they refuse.
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitcommandline.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <limits>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

std::shared_ptr<ISettings> gitSettings(const QString &insteadOf = QString(), const QString &customGit = QString())
{
    return std::make_shared<lvxtest::MapSettings>(
        QMap<int, QVariant>{{settingid::GitInsteadOf, insteadOf}, {settingid::CustomGitPath, customGit}});
}

const QDir jobDir(QStringLiteral("/work/area"));

QStringList head(const QString &program = QStringLiteral("git"))
{
    return {program, QStringLiteral("-C"), QStringLiteral("/work/area")};
}

} // namespace

TEST(GitCmdJobArguments, EachJobBuildsItsListFromPolicyFlagsAndRewrite)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<GitCmdJob>(std::shared_ptr<ISettings>)> make;
        QString insteadOf;
        QStringList expectedAfterHead;
    };
    const QStringList rewrite{"-c", "url.https://h.test/.insteadOf=git://127.0.0.1:9/"};
    const Case cases[] = {
        {"clone with no-checkout and filter",
         [](auto settings) {
             auto job = std::make_unique<GitCmdCloneJob>(jobDir, "https://h.test/lib.git", "lib", GitQuietPolicy(1),
                                                         nullptr, settings);
             job->setNoCheckout();
             job->setBlobFilter();
             return job;
         },
         {},
         {"clone", "--progress", "--origin", "zorvik", "--no-checkout", "--filter=blob:none", "--",
          "https://h.test/lib.git", "lib"}},
        {"quiet clone",
         [](auto settings) {
             return std::make_unique<GitCmdCloneJob>(jobDir, "https://h.test/lib.git", "lib", GitQuietPolicy(0),
                                                     nullptr, settings);
         },
         {},
         {"clone", "--quiet", "--origin", "zorvik", "--", "https://h.test/lib.git", "lib"}},
        {"bare clone ignores no-checkout and filter",
         [](auto settings) {
             auto job = std::make_unique<GitCmdCloneJob>(jobDir, "file:///srv/repos/lib%20x.git", "lib.git",
                                                         GitQuietPolicy(2), nullptr, settings);
             job->setBare();
             job->setNoCheckout();
             job->setBlobFilter();
             return job;
         },
         "a|https://h.test/|git://127.0.0.1:9/",
         {"-c", "url.https://h.test/.insteadOf=git://127.0.0.1:9/", "clone", "--progress", "--bare", "--",
          "/srv/repos/lib x.git", "lib.git"}},
        {"only file:// exactly becomes a path",
         [](auto settings) {
             return std::make_unique<GitCmdCloneJob>(jobDir, "FILE:///srv/x", "x", GitQuietPolicy(1), nullptr,
                                                     settings);
         },
         {},
         {"clone", "--progress", "--origin", "zorvik", "--", "FILE:///srv/x", "x"}},
        {"fetch puts the progress option last",
         [](auto settings) {
             return std::make_unique<GitCmdFetchJob>(jobDir, QStringList{"zorvik", "refs/heads/*:refs/heads/*"},
                                                     GitQuietPolicy(0), nullptr, settings);
         },
         "a|https://h.test/|git://127.0.0.1:9/",
         QStringList{"-c", "url.https://h.test/.insteadOf=git://127.0.0.1:9/", "fetch", "--recurse-submodules=no",
                     "zorvik", "refs/heads/*:refs/heads/*", "--quiet"}},
        {"checkout at policy 0",
         [](auto settings) {
             auto job
                 = std::make_unique<GitCmdCheckoutJob>(jobDir, "release-v1.0", GitQuietPolicy(0), nullptr, settings);
             job->addArgument("--force");
             return job;
         },
         {},
         {"-c", "advice.detachedHead=false", "checkout", "--quiet", "--force", "release-v1.0", "--"}},
        {"checkout at policy 2 has no advice pair",
         [](auto settings) {
             return std::make_unique<GitCmdCheckoutJob>(jobDir, "main", GitQuietPolicy(2), nullptr, settings);
         },
         "a|https://h.test/|git://127.0.0.1:9/",
         {"-c", "url.https://h.test/.insteadOf=git://127.0.0.1:9/", "checkout", "--progress", "main", "--"}},
        {"submodule update",
         [](auto settings) {
             return std::make_unique<GitCmdSubmoduleUpdateJob>(jobDir, GitQuietPolicy(0), nullptr, settings);
         },
         {},
         {"submodule", "update", "--init", "--force"}},
        {"submodule update with the file transport",
         [](auto settings) {
             auto job = std::make_unique<GitCmdSubmoduleUpdateJob>(jobDir, GitQuietPolicy(2), nullptr, settings);
             job->setAllowFileProtocol();
             return job;
         },
         "a|https://h.test/|git://127.0.0.1:9/",
         {"-c", "url.https://h.test/.insteadOf=git://127.0.0.1:9/", "-c", "protocol.file.allow=always", "submodule",
          "update", "--init", "--force"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = c.make(gitSettings(c.insteadOf));
        EXPECT_EQ(job->arguments(), head() + c.expectedAfterHead);
        EXPECT_FALSE(job->refusedValue());
    }
}

TEST(GitCmdJobArguments, InsteadOfNeedsExactlyThreeParts)
{
    struct Case
    {
        QString value;
        QStringList expected;
    };
    const Case cases[] = {
        {"a|b|c", {"-c", "url.b.insteadOf=c"}},
        {"a||c", {"-c", "url..insteadOf=c"}},
        {"a|b", {}},
        {"a|b|c|d", {}},
        {"", {}},
        {"||", {"-c", "url..insteadOf="}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(gitInsteadOfArguments(c.value), c.expected);
        GitCmdFetchJob job(jobDir, {}, GitQuietPolicy(1), nullptr, gitSettings(c.value));
        EXPECT_EQ(job.arguments().mid(3, c.expected.size()), c.expected);
        EXPECT_EQ(job.arguments().size(), 3 + c.expected.size() + 3);
    }
}

TEST(GitCmdJobArguments, ProgramComesFromTheSettingOnceAndTheRewriteAtEachCall)
{
    auto values = std::make_shared<lvxtest::MapSettings>(QMap<int, QVariant>{{settingid::CustomGitPath, "/opt/git"}});
    GitCmdSubmoduleUpdateJob custom(jobDir, GitQuietPolicy(1), nullptr, values);
    EXPECT_EQ(custom.program(), "/opt/git");
    EXPECT_EQ(custom.arguments().first(), "/opt/git");

    GitCmdSubmoduleUpdateJob plain(jobDir, GitQuietPolicy(1), nullptr, gitSettings());
    EXPECT_EQ(plain.program(), "git");
}

TEST(GitCmdJobArguments, HostileValuesAreRefused)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<GitCmdJob>()> make;
        QString refused;
    };
    const Case cases[] = {
        {"upload-pack as URL",
         [] {
             return std::make_unique<GitCmdCloneJob>(jobDir, "--upload-pack=x", "t", GitQuietPolicy(1), nullptr,
                                                     gitSettings());
         },
         "--upload-pack=x"},
        {"option as target",
         [] {
             return std::make_unique<GitCmdCloneJob>(jobDir, "https://h.test/r", "-c", GitQuietPolicy(1), nullptr,
                                                     gitSettings());
         },
         "-c"},
        {"empty target",
         [] {
             return std::make_unique<GitCmdCloneJob>(jobDir, "https://h.test/r", "", GitQuietPolicy(1), nullptr,
                                                     gitSettings());
         },
         ""},
        {"line feed in a URL",
         [] {
             return std::make_unique<GitCmdCloneJob>(jobDir, "https://h.test/r\nx", "t", GitQuietPolicy(1), nullptr,
                                                     gitSettings());
         },
         "https://h.test/r\nx"},
        {"file URL without a path",
         [] {
             return std::make_unique<GitCmdCloneJob>(jobDir, "file://-x", "t", GitQuietPolicy(1), nullptr,
                                                     gitSettings());
         },
         ""},
        {"option as revision",
         [] {
             return std::make_unique<GitCmdCheckoutJob>(jobDir, "--orphan=x", GitQuietPolicy(1), nullptr,
                                                        gitSettings());
         },
         "--orphan=x"},
        {"empty revision",
         [] { return std::make_unique<GitCmdCheckoutJob>(jobDir, "", GitQuietPolicy(1), nullptr, gitSettings()); }, ""},
        {"control character in a revision",
         [] {
             return std::make_unique<GitCmdCheckoutJob>(jobDir, "v1\x1b", GitQuietPolicy(1), nullptr, gitSettings());
         },
         "v1\x1b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> refused = c.make()->refusedValue();
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, c.refused);
    }
}

TEST(GitCmdJobOutput, ErrorLinesAreMarkedAndReadBack)
{
    struct Case
    {
        const char *name;
        QString chunk;
        QString marked;
        QStringList lines;
    };
    const QString s = QStringLiteral(" (Git#7)");
    const Case cases[] = {
        {"CR then LF", "50%\r100%\n", "50%" + s + "\r100%" + s, {"50%", "100%"}},
        {"CRLF is one line end", "a\r\nb\r\n", "a" + s + "\rb" + s, {"a", "b"}},
        {"a lone line feed", "\n", s, {""}},
        {"no line end", "partial", "partial", {"partial"}},
        {"last line without an end", "a\nb", "a" + s + "\rb", {"a", "b"}},
        {"two line ends in a row", "a\n\n", "a" + s + "\r" + s, {"a", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString marked = markGitErrorLines(c.chunk, 7);
        EXPECT_EQ(marked, c.marked);
        QStringList lines;
        for (QString line : marked.split(QLatin1Char('\r'))) {
            const int number = takeGitJobSuffix(line);
            EXPECT_TRUE(number == 7 || number == -1);
            lines.append(line);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(GitCmdJobOutput, OnlyAWholeSuffixIsTaken)
{
    struct Case
    {
        QString line;
        int number;
        QString rest;
    };
    const Case cases[] = {
        {"x (Git#0)", 0, "x"},       {"x (Git#123)", 123, "x"}, {" (Git#5)", 5, ""},
        {"x (Git#)", -1, "x (Git#)"}, {"x (Git#-1)", -1, "x (Git#-1)"}, {"x (Git#07)", -1, "x (Git#07)"},
        {"x (Git#1) ", -1, "x (Git#1) "}, {"x(Git#1)", -1, "x(Git#1)"}, {"x (Git#99999999999)", -1, "x (Git#99999999999)"},
        {"", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString line = c.line;
        EXPECT_EQ(takeGitJobSuffix(line), c.number);
        EXPECT_EQ(line, c.rest);
    }
    EXPECT_EQ(gitJobSuffix(-1), QString());
    EXPECT_EQ(gitJobSuffix(12), " (Git#12)");
}

TEST(GitCmdJobOutput, JobsAreNumberedInOrderOverAllTypesAndMarkTheirSignals)
{
    lvxtest::ensureCoreApplication();
    GitCmdFetchJob first(jobDir, {}, GitQuietPolicy(1), nullptr, gitSettings());
    GitCmdSubmoduleUpdateJob second(jobDir, GitQuietPolicy(1), nullptr, gitSettings());
    EXPECT_EQ(second.jobNumber(), first.jobNumber() + 1);
    EXPECT_EQ(second.exitCode(), -1);

    QSignalSpy out(&second, &GitCmdJob::standardOutReady);
    QSignalSpy err(&second, &GitCmdJob::standardErrorReady);
    QSignalSpy starting(&second, &GitCmdJob::startingGitCommand);
    QSignalSpy finished(&second, &GitCmdJob::finishedGitCommand);
    QSignalSpy complete(&second, &GitCmdJob::jobComplete);
    const QString suffix = gitJobSuffix(second.jobNumber());
    second.reportStandardOut("a\nb\n");
    second.reportStandardError("a\nb");
    second.reportStartingCommand("git x");
    second.reportFinishedCommand("git x", false);
    QObject::connect(&second, &GitCmdJob::jobComplete, [&](bool) { EXPECT_EQ(second.exitCode(), 128); });
    second.complete(false, 128);
    EXPECT_EQ(out.at(0).at(0).toString(), "a\nb\n" + suffix);
    EXPECT_EQ(err.at(0).at(0).toString(), "a" + suffix + "\rb");
    EXPECT_EQ(starting.at(0).at(0).toString(), "git x" + suffix);
    EXPECT_EQ(finished.at(0).at(0).toString(), "git x" + suffix);
    EXPECT_EQ(complete.size(), 1);
}

TEST(GitCmdJobOutput, CollectedOutputKeepsItsLastPartBehindACutLine)
{
    GitCmdFetchJob job(jobDir, {}, GitQuietPolicy(1), nullptr, gitSettings());
    job.setOutputLimit(8);
    job.appendOutput("12345");
    EXPECT_EQ(job.output(), "12345");
    job.appendOutput("6789ab");
    EXPECT_EQ(job.output(), "[earlier git output was cut]\n456789ab");
    job.appendOutput("c");
    EXPECT_EQ(job.output(), "[earlier git output was cut]\n56789abc");
}

TEST(GitCommandLine, ArgumentsAreQuotedAsShellWords)
{
    struct Case
    {
        QString argument;
        QString word;
    };
    const Case cases[] = {
        {"origin", "origin"},
        {"HEAD", "HEAD"},
        {"--filter=blob:none", "--filter=blob:none"},
        {"a+b,c./d:e_f", "a+b,c./d:e_f"},
        {"refs/heads/*:refs/heads/*", "\"refs/heads/*:refs/heads/*\""},
        {"$HOME", "\"\\$HOME\""},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"x\n", "\"x\n\""},
        {"q\"b`c\\", "\"q\\\"b\\`c\\\\\""},
        {QString::fromUtf8("é"), QString::fromUtf8("\"é\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(quoteShellArgument(c.argument), c.word);
    }
    EXPECT_EQ(shellCommandLine({"git", "-C", "/a b", "fetch"}), "git -C \"/a b\" fetch");
}

TEST(GitCommandLine, DisplayedCommandLinesCarryNoUserInfo)
{
    const QStringList arguments{"git",
                                "-c",
                                "url.https://user:secret@h.test/.insteadOf=https://me:pw@mirror.test/",
                                "clone",
                                "--",
                                "https://user:secret@h.test/lib.git",
                                "lib"};
    const QString line = displayCommandLine(arguments);
    EXPECT_EQ(line, "git -c url.https://h.test/.insteadOf=https://mirror.test/ clone -- https://h.test/lib.git lib");
    const GitCredentialFilter filter(arguments);
    EXPECT_EQ(filter.apply("fatal: unable to access 'https://user:secret@h.test/lib.git/': x"),
              "fatal: unable to access 'https://h.test/lib.git/': x");
    EXPECT_TRUE(GitCredentialFilter({"git", "fetch", "https://h.test/x"}).isEmpty());
    // A text that is no valid URL still loses what stands before its "@".
    EXPECT_EQ(displayCommandLine({"git", "-c", "url.http@://me:pw@mirror.test/.insteadOf=x", "fetch"}),
              "git -c \"url.http@://mirror.test/.insteadOf=x\" fetch");
}

// Output arrives in chunks cut anywhere: cut at every place, what is shown
// at once and in all is the start and the whole of the filtered text.
TEST(GitCommandLine, UserInfoSplitAcrossChunksIsFilteredToo)
{
    const QStringList arguments{"git", "fetch", "https://user:secret@h.test/lib.git"};
    struct Case
    {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"line feeds", "Fetching https://user:secret@h.test/lib.git\nfatal: 'https://user:secret@h.test/lib.git'\n"},
        {"progress and a last line without end",
         "remote: 10% https://user:secret@h.test/lib.git\rremote: 100%\r\nerror: https://user:secret@h.test/lib.git"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = GitCredentialFilter(arguments).apply(c.text);
        ASSERT_FALSE(expected.contains("secret"));
        for (qsizetype cut = 0; cut <= c.text.size(); ++cut) {
            SCOPED_TRACE(cut);
            GitCredentialLineFilter filter(arguments);
            const QString first = filter.take(c.text.left(cut));
            EXPECT_TRUE(expected.startsWith(first)) << first.toStdString();
            // One call after the other: the operands of "+" may run in any order.
            QString shown = first + filter.take(c.text.mid(cut));
            shown += filter.flush();
            EXPECT_EQ(shown, expected);
            EXPECT_TRUE(filter.flush().isEmpty());
        }
    }
}

// The remote decides how long a line gets: a line without end, in many
// chunks, is held only up to the limit and then passed on, filtered as whole
// lines are; the lines after it are unchanged.
TEST(GitCommandLine, ALongLineWithoutEndIsPassedOnPastTheLimit)
{
    const QStringList arguments{"git", "fetch", "https://user:secret@h.test/lib.git"};
    const QString chunk = QStringLiteral("remote: https://user:secret@h.test/lib.git ").leftJustified(4096, 'x');
    const qsizetype chunks = 8 * GitCredentialLineFilter::heldLineLimit / chunk.size();
    GitCredentialLineFilter filter(arguments);
    QString shown;
    qsizetype passedBeforeTheEnd = 0;
    for (qsizetype i = 0; i < chunks; ++i) {
        shown += filter.take(chunk);
        ASSERT_LE(filter.heldSize(), GitCredentialLineFilter::heldLineLimit) << "chunk " << i;
        passedBeforeTheEnd = shown.size();
    }
    EXPECT_GT(passedBeforeTheEnd, 0);
    const QString lastLine = QStringLiteral("\nFetching https://user:secret@h.test/lib.git\n");
    shown += filter.take(lastLine);
    shown += filter.flush();
    const GitCredentialFilter whole(arguments);
    ASSERT_FALSE(whole.apply(chunk).contains("secret"));
    EXPECT_EQ(shown, whole.apply(chunk).repeated(chunks) + whole.apply(lastLine));
}

// Past the limit a line is passed on in pieces; a secret that straddles the
// end of a piece still waits for its rest, so it is never shown in part.
TEST(GitCommandLine, ASecretAcrossThePassOnPointIsFilteredWhole)
{
    const QStringList arguments{"git", "fetch", "https://user:secret@h.test/lib.git"};
    // Every chunk ends inside the user info and the next one finishes it.
    const QString chunk = QStringLiteral("ret@h.test/lib.git ").leftJustified(4000, 'x') + "remote: https://user:sec";
    GitCredentialLineFilter filter(arguments);
    QString shown = filter.take(QStringLiteral("https://user:sec"));
    const qsizetype chunks = 4 * GitCredentialLineFilter::heldLineLimit / chunk.size();
    for (qsizetype i = 0; i < chunks; ++i)
        shown += filter.take(chunk);
    shown += filter.take(QStringLiteral("ret@h.test/lib.git\n"));
    shown += filter.flush();
    EXPECT_FALSE(shown.contains("user:")) << shown.left(200).toStdString();
    EXPECT_FALSE(shown.contains("sec")) << shown.left(200).toStdString();
    EXPECT_EQ(shown.count("https://h.test/lib.git"), chunks + 1);
}

// A line past the limit may arrive in one chunk with whole secrets in it:
// wherever the pass-on point falls in a secret, the secret is filtered whole
// and the line shows as it would filtered at once.
TEST(GitCommandLine, ASecretInsideOneLongChunkIsFilteredWhole)
{
    const QString url = QStringLiteral("https://user:secret@h.test/lib.git");
    const QStringList arguments{"git", "fetch", url};
    const QString start = QString(GitCredentialLineFilter::heldLineLimit, QLatin1Char('x')) + url;
    const GitCredentialFilter whole(arguments);
    // The last characters waiting are as many as the secret can take quoted,
    // fully percent-encoded: the rest after it puts the pass-on point at
    // every character of it.
    for (qsizetype rest = 2 * url.size() - 1; rest <= 3 * url.size() + 1; ++rest) {
        SCOPED_TRACE(rest);
        const QString line = start + QString(rest, QLatin1Char('y'));
        GitCredentialLineFilter filter(arguments);
        QString shown = filter.take(line);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.contains("user:")) << shown.right(200).toStdString();
        EXPECT_FALSE(shown.contains("sec")) << shown.right(200).toStdString();
        shown += filter.take(QStringLiteral("\n"));
        shown += filter.flush();
        EXPECT_TRUE(shown == whole.apply(line + "\n")) << shown.right(200).toStdString();
    }
}

namespace {

// A SOCKS 5 proxy through which names are looked up here, as "socks5" means
// to git; Qt's default leaves them to the proxy ("socks5h").
QNetworkProxy lookingUpNamesHere(QNetworkProxy proxy)
{
    proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return proxy;
}

} // namespace

TEST(GitJobProxy, UrlFollowsTheProxyType)
{
    struct Case
    {
        const char *name;
        QNetworkProxy proxy;
        QString url;
    };
    const Case cases[] = {
        {"SOCKS5 without user", lookingUpNamesHere(QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.test", 1080)),
         "socks5://proxy.test:1080"},
        {"SOCKS5 with user",
         lookingUpNamesHere(QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.test", 1080, "u s", "p@w")),
         "socks5://u%20s:p%40w@proxy.test:1080"},
        {"SOCKS5 looking names up", QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.test", 1080, "u", "p"),
         "socks5h://u:p@proxy.test:1080"},
        {"HTTP", QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.test", 3128), "http://proxy.test:3128"},
        {"caching HTTP at port 0", QNetworkProxy(QNetworkProxy::HttpCachingProxy, "proxy.test", 0),
         "http://proxy.test:0"},
        {"default", QNetworkProxy(QNetworkProxy::DefaultProxy, "proxy.test", 1), ""},
        {"none", QNetworkProxy(QNetworkProxy::NoProxy), ""},
        {"caching FTP", QNetworkProxy(QNetworkProxy::FtpCachingProxy, "proxy.test", 21), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitJobCmdMgr::proxyUrl(c.proxy), c.url);
    }
}

TEST(GitJobEnvironment, VariablesFollowTheRules)
{
    lvxtest::TemporaryHome home;
    const QString tools = home.filePath("tools");
    QDir().mkpath(tools + "/norda-shell/bin");
    const QString bin = QDir(tools).absoluteFilePath("norda-shell/bin");
    // PATH would read it as two folders, the first of them outside it.
    const QString toolsWithAColon = home.filePath("a:b/tools");
    QDir().mkpath(toolsWithAColon + "/norda-shell/bin");
    const QNetworkProxy socks =
        lookingUpNamesHere(QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.test", 1080, "u", "pw"));
    struct Case
    {
        const char *name;
        QMap<QString, QString> base;
        QString toolsDir;
        QString config;
        QNetworkProxy proxy;
        QMap<QString, QString> expected;
    };
    const QMap<QString, QString> plain{{"PATH", "/usr/bin"}, {"SHELLOPTS", "xtrace"}, {"KEEP", "1"}};
    const Case cases[] = {
        {"all set", plain, tools, "/tmp/.lvcfg", socks,
         {{"PATH", bin}, {"KEEP", "1"}, {"GIT_CONFIG_GLOBAL", "/tmp/.lvcfg"}, {"GIT_TERMINAL_PROMPT", "0"},
          {"http_proxy", "socks5://u:pw@proxy.test:1080"}, {"https_proxy", "socks5://u:pw@proxy.test:1080"}}},
        {"preset https_proxy keeps http_proxy away",
         {{"https_proxy", "http://mine:1"}},
         tools,
         "",
         socks,
         {{"https_proxy", "http://mine:1"}, {"GIT_TERMINAL_PROMPT", "0"}, {"PATH", bin}}},
        {"preset prompt kept, no proxy of default type",
         {{"GIT_TERMINAL_PROMPT", "1"}},
         tools,
         "",
         QNetworkProxy(QNetworkProxy::DefaultProxy),
         {{"GIT_TERMINAL_PROMPT", "1"}, {"PATH", bin}}},
        {"no norda-shell/bin keeps PATH", plain, home.filePath("elsewhere"), "", QNetworkProxy(QNetworkProxy::NoProxy),
         {{"PATH", "/usr/bin"}, {"KEEP", "1"}, {"GIT_TERMINAL_PROMPT", "0"}}},
        {"unset tools directory keeps PATH", plain, "", "", QNetworkProxy(QNetworkProxy::NoProxy),
         {{"PATH", "/usr/bin"}, {"KEEP", "1"}, {"GIT_TERMINAL_PROMPT", "0"}}},
        {"shell programs PATH cannot list keep PATH", plain, toolsWithAColon, "",
         QNetworkProxy(QNetworkProxy::NoProxy), {{"PATH", "/usr/bin"}, {"KEEP", "1"}, {"GIT_TERMINAL_PROMPT", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment base;
        for (auto it = c.base.cbegin(); it != c.base.cend(); ++it)
            base.insert(it.key(), it.value());
        const QProcessEnvironment result = gitJobEnvironment(base, c.toolsDir, c.config, c.proxy);
        QMap<QString, QString> actual;
        for (const QString &key : result.keys())
            actual.insert(key, result.value(key));
        EXPECT_EQ(actual, c.expected);
    }
}

// Git's own reading of a URL: a "<helper>::" prefix first, then the scheme,
// then "host:path" against a local path.
TEST(GitTransports, OnlyTheNamedOnesAreAllowed)
{
    struct Case
    {
        const char *url;
        const char *transport;
        bool allowed;         // without the file transport
        bool allowedWithFile; // with it
    };
    const Case cases[] = {
        {"https://h.test/a.git", "https", true, true},
        {"http://h.test/a.git", "http", true, true},
        {"git://h.test/a.git", "git", true, true},
        {"ssh://git@h.test/a.git", "ssh", true, true},
        {"git+ssh://h.test/a.git", "ssh", true, true},
        {"git@h.test:group/a.git", "ssh", true, true},
        {"/srv/repos/a.git", "file", false, true},
        {"relative/a:b", "file", false, true},
        {"file:///srv/repos/a.git", "file", false, true},
        {"fd::17", "fd", false, false},
        {"ext::sh -c touch% x", "ext", false, false},
        {"https::h.test/a.git", "https", true, true},
        {"ftp://h.test/a.git", "ftp", false, false},
        // Git matches schemes as written: this one would name a helper.
        {"HTTPS://h.test/a.git", "HTTPS", false, false},
        // What ssh would take for an option of its own.
        {"ssh://-oProxyCommand=touch%20x/a.git", "ssh", false, false},
        {"git+ssh://-oProxyCommand=x@h.test/a.git", "ssh", false, false},
        {"ssh://h.test:-oProxyCommand=x/a.git", "ssh", false, false},
        {"ssh://git@-h.test/a.git", "ssh", true, true},
        // The same as git reads it: escapes decoded, brackets taken off, and
        // in the "user@host:path" form.
        {"ssh://%2DoProxyCommand=x/a.git", "ssh", false, false},
        {"ssh://[-oProxyCommand=x]/a.git", "ssh", false, false},
        {"ssh://h.test:%2DoProxyCommand=x/a.git", "ssh", false, false},
        {"-oProxyCommand=x:a.git", "ssh", false, false},
        {"-oProxyCommand=x@h.test:a.git", "ssh", false, false},
        {"[-oProxyCommand=x]:a.git", "ssh", false, false},
        {"git@-h.test:a.git", "ssh", true, true},
        {"h.test:-oProxyCommand=x", "ssh", true, true},
        {"https://-h.test/a.git", "https", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(gitTransportOf(url), QString::fromUtf8(c.transport));
        EXPECT_EQ(!refusedGitUrl(url, false).has_value(), c.allowed);
        EXPECT_EQ(!refusedGitUrl(url, true).has_value(), c.allowedWithFile);
    }
    // The refusal shows the value ssh would have read.
    EXPECT_EQ(refusedGitUrl("ssh://-oProxyCommand=touch%20x/a.git", false),
              "refusing the git URL 'ssh://-oProxyCommand=touch%20x/a.git': its host '-oProxyCommand=touch%20x' "
              "begins with '-', which ssh would take for an option");
    EXPECT_EQ(refusedGitUrl("ssh://h.test:-oProxyCommand=x/a.git", false),
              "refusing the git URL 'ssh://h.test:-oProxyCommand=x/a.git': its port '-oProxyCommand=x' begins with "
              "'-', which ssh would take for an option");
    EXPECT_EQ(refusedGitUrl("-oProxyCommand=touch x:a.git", false),
              "refusing the git URL '-oProxyCommand=touch x:a.git': its host '-oProxyCommand=touch x' begins with '-', "
              "which ssh would take for an option");
    EXPECT_EQ(refusedGitUrl("ftp://user:secret@h.test/a.git", true),
              "refusing the git URL 'ftp://h.test/a.git': its transport 'ftp' is not one of https, http, ssh, git, "
              "file");
}

TEST(GitJobEnvironment, TransferRules)
{
    struct Case
    {
        const char *name;
        QMap<QString, QString> base;
        bool allowFile;
        QMap<QString, QString> expected;
    };
    const Case cases[] = {
        {"defaults",
         {{"KEEP", "1"}},
         false,
         {{"KEEP", "1"},
          {"GIT_ALLOW_PROTOCOL", "https:http:ssh:git"},
          {"GIT_HTTP_LOW_SPEED_LIMIT", "1024"},
          {"GIT_HTTP_LOW_SPEED_TIME", "60"}}},
        {"file transport, a low-speed time of the user's",
         {{"GIT_HTTP_LOW_SPEED_TIME", "5"}},
         true,
         {{"GIT_ALLOW_PROTOCOL", "https:http:ssh:git:file"},
          {"GIT_HTTP_LOW_SPEED_LIMIT", "1024"},
          {"GIT_HTTP_LOW_SPEED_TIME", "5"}}},
        {"the user's list narrows, never widens",
         {{"GIT_ALLOW_PROTOCOL", "fd:ext:https:file"}, {"GIT_HTTP_LOW_SPEED_LIMIT", "500"}},
         false,
         {{"GIT_ALLOW_PROTOCOL", "https"}, {"GIT_HTTP_LOW_SPEED_LIMIT", "500"}, {"GIT_HTTP_LOW_SPEED_TIME", "60"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment base;
        for (auto it = c.base.cbegin(); it != c.base.cend(); ++it)
            base.insert(it.key(), it.value());
        const QProcessEnvironment result = withGitTransferRules(base, c.allowFile);
        QMap<QString, QString> actual;
        for (const QString &key : result.keys())
            actual.insert(key, result.value(key));
        EXPECT_EQ(actual, c.expected);
    }
}

TEST(GitJobTimeLimit, APositiveNumberOfMillisecondsElseAnHour)
{
    lvxtest::ScopedEnvironment environment;
    struct Case
    {
        const char *value; // null: unset
        int expected;
    };
    const Case cases[] = {{nullptr, 3600000}, {"1500", 1500}, {"0", 3600000}, {"-5", 3600000},
                          {"15s", 3600000}, {"", 3600000}, {"010", 10},
                          // Past what the runner takes: the longest it does.
                          {"99999999999", std::numeric_limits<int>::max()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            environment.set(gitJobTimeLimitVariable, c.value);
        else
            environment.unset(gitJobTimeLimitVariable);
        EXPECT_EQ(gitJobTimeLimitMs(), c.expected);
    }
}

TEST(GitJobLimit, IdealThreadCountIsClamped)
{
    struct Case
    {
        int ideal;
        int limit;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{16, 4}}) {
        SCOPED_TRACE(c.ideal);
        EXPECT_EQ(GitJobCmdMgr::jobLimitFor(c.ideal), c.limit);
    }
}
