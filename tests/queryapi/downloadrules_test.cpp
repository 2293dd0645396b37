// The download decisions that need no network: redirects, retries, the
// transfer time-out setting, and URL texts for people.
#include "queryapi/manifests/downloaddeadline.h"
#include "queryapi/manifests/downloadrules.h"
#include "queryapi/manifests/urldisplay.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/scopedenvironment.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <string>

using namespace varentek::lvx::lvxqueryapi;

TEST(DownloadRules, RedirectsKeepTheSchemeOrGoFromHttpToHttps)
{
    struct Case
    {
        const char *answering;
        const char *location;
        bool allowed;
        const char *target;
    };
    const Case cases[] = {
        {"https://a.example/x/doc", "/y/doc", true, "https://a.example/y/doc"},
        {"https://a.example/x/doc", "other", true, "https://a.example/x/other"},
        {"https://a.example:8443/x/doc", "//b.example/doc", true, "https://b.example/doc"},
        {"https://a.example/doc", "https://b.example:444/doc", true, "https://b.example:444/doc"},
        {"http://a.example/doc", "https://a.example/doc", true, "https://a.example/doc"},
        {"http://a.example/doc", "http://b.example/doc", true, "http://b.example/doc"},
        {"https://a.example/doc", "http://a.example/doc", false, "http://a.example/doc"},
        {"https://a.example/doc", "HTTP://a.example/doc", false, "http://a.example/doc"},
        {"http://a.example/doc", "file:///etc/passwd", false, "file:///etc/passwd"},
        {"https://a.example/doc", "ftp://a.example/doc", false, "ftp://a.example/doc"},
        {"https://a.example/doc", "qrc:/doc", false, "qrc:/doc"},
        {"file:///a/doc", "other", true, "file:///a/other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.answering) + " -> " + c.location);
        const QUrl answering(QString::fromLatin1(c.answering));
        const QUrl location = QUrl::fromEncoded(c.location, QUrl::StrictMode);
        EXPECT_EQ(isRedirectAllowed(answering, location), c.allowed);
        EXPECT_EQ(redirectTarget(answering, location), QUrl(QString::fromLatin1(c.target)));
    }
}

TEST(DownloadRules, WhatIsRetriedAndWhatIsARedirect)
{
    for (int status = 100; status < 600; ++status) {
        SCOPED_TRACE(status);
        EXPECT_EQ(isRetryableHttpStatus(status),
                  status == 408 || status == 500 || status == 502 || status == 503 || status == 504);
        EXPECT_EQ(isRedirectStatus(status), status == 301 || status == 302 || status == 307 || status == 308);
    }
    const QList<QNetworkReply::NetworkError> retryable{
        QNetworkReply::ConnectionRefusedError,       QNetworkReply::RemoteHostClosedError,
        QNetworkReply::TimeoutError,                 QNetworkReply::TemporaryNetworkFailureError,
        QNetworkReply::NetworkSessionFailedError,    QNetworkReply::ProxyConnectionRefusedError,
        QNetworkReply::ProxyConnectionClosedError,   QNetworkReply::ProxyTimeoutError,
        QNetworkReply::InternalServerError,          QNetworkReply::ServiceUnavailableError,
    };
    for (int code = 0; code < 500; ++code) {
        SCOPED_TRACE(code);
        const auto error = static_cast<QNetworkReply::NetworkError>(code);
        EXPECT_EQ(isRetryableNetworkError(error), retryable.contains(error));
    }
}

TEST(DownloadRules, TransferTimeOutFromTheVariablesText)
{
    struct Case
    {
        const char *text;
        qint64 milliseconds;
    };
    const Case cases[] = {
        {"", 30000}, {"250", 250}, {"0", 0}, {"no-number", 0}, {"12ms", 0}, {"0x10", 0}, {"99999999999", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(downloadTimeoutFromText(QString::fromLatin1(c.text)), c.milliseconds);
    }
}

TEST(DownloadRules, WholeTimeLimitsFromTheEnvironment)
{
    struct Case
    {
        const char *text; // null: unset
        qint64 milliseconds;
    };
    // A mistake never removes a limit: only a positive number replaces the default.
    const Case cases[] = {
        {nullptr, 777}, {"", 777}, {"1500", 1500}, {" 1500 ", 1500}, {"0", 777}, {"-5", 777}, {"no-number", 777},
        {"12ms", 777}, {"86400000000", 86400000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "unset");
        lvxtest::ScopedEnvironment environment;
        if (c.text)
            environment.set(downloadDeadlineVariable, QString::fromLatin1(c.text));
        else
            environment.unset(downloadDeadlineVariable);
        EXPECT_EQ(deadlineMsFromEnvironment(downloadDeadlineVariable, 777), c.milliseconds);
    }
    lvxtest::ScopedEnvironment environment;
    environment.unset(downloadDeadlineVariable);
    environment.unset(loadDownloadsDeadlineVariable);
    EXPECT_EQ(DownloadDeadline::forDownload().limitMs(), defaultDownloadDeadlineMs);
    EXPECT_EQ(DownloadDeadline::forLoad().limitMs(), defaultLoadDownloadsDeadlineMs);
    EXPECT_FALSE(DownloadDeadline().hasPassed());
}

namespace {

// The warnings Qt's message handler gets while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        s_warnings.clear();
        m_previous = qInstallMessageHandler(&capture);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }

    QStringList warnings() const { return s_warnings; }

private:
    static void capture(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            s_warnings.append(text);
    }

    static inline QStringList s_warnings;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// A limit variable that holds no positive number keeps its default and
// says so once for that value, naming the variable, its value and the
// default; the rate rule's variables alike. Values this process has not read
// before: each is said once per process.
TEST(DownloadRules, AnUnusableLimitIsWarnedAboutOnce)
{
    struct Case
    {
        const char *variable;
        const char *value; // null: unset
        std::function<qint64()> read;
        qint64 expected;
        bool warned;
    };
    const auto load = [] { return DownloadDeadline::forLoad().limitMs(); };
    const auto speedBytes = [] { return DownloadSpeedRule::fromEnvironment().bytes; };
    const auto speedSeconds = [] { return DownloadSpeedRule::fromEnvironment().seconds; };
    const Case cases[] = {
        {loadDownloadsDeadlineVariable, "3000ms", load, defaultLoadDownloadsDeadlineMs, true},
        {loadDownloadsDeadlineVariable, "0", load, defaultLoadDownloadsDeadlineMs, true},
        {loadDownloadsDeadlineVariable, "3000", load, 3000, false},
        {loadDownloadsDeadlineVariable, nullptr, load, defaultLoadDownloadsDeadlineMs, false},
        {loadDownloadsDeadlineVariable, " ", load, defaultLoadDownloadsDeadlineMs, false},
        {downloadLowSpeedLimitVariable, "1KiB", speedBytes, defaultDownloadLowSpeedLimitBytes, true},
        {downloadLowSpeedLimitVariable, "2048", speedBytes, 2048, false},
        {downloadLowSpeedTimeVariable, "-60", speedSeconds, defaultDownloadLowSpeedTimeSeconds, true},
        {downloadLowSpeedTimeVariable, "30", speedSeconds, 30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        lvxtest::ScopedEnvironment environment;
        if (c.value)
            environment.set(c.variable, QString::fromLatin1(c.value));
        else
            environment.unset(c.variable);
        WarningCapture capture;
        EXPECT_EQ(c.read(), c.expected);
        EXPECT_EQ(c.read(), c.expected);
        const QStringList expected = c.warned
            ? QStringList{QStringLiteral("%1 holds '%2', which is not a positive whole number: the default %3 is used.")
                              .arg(QLatin1String(c.variable), QLatin1String(c.value), QString::number(c.expected))}
            : QStringList();
        EXPECT_EQ(capture.warnings().join('\n').toStdString(), expected.join('\n').toStdString());
    }
}

TEST(DownloadTimeoutVariable, UnsetGivesThirtySeconds)
{
    if (qEnvironmentVariableIsSet("LVX_DOWNLOAD_TIMEOUT"))
        GTEST_SKIP() << "LVX_DOWNLOAD_TIMEOUT is set";
    EXPECT_EQ(downloadTimeoutMs(), 30000);
}

// Runs in a ctest entry of its own, which sets the variable to text.
TEST(DownloadTimeoutVariable, ReadOncePerProcess)
{
    if (qgetenv("LVX_DOWNLOAD_TIMEOUT") != "no-number")
        GTEST_SKIP() << "needs LVX_DOWNLOAD_TIMEOUT=no-number from the start of the process";
    EXPECT_EQ(downloadTimeoutMs(), 0);
    lvxtest::ScopedEnvironment environment;
    environment.set("LVX_DOWNLOAD_TIMEOUT", "1234");
    EXPECT_EQ(downloadTimeoutMs(), 0);
}

TEST(UrlDisplay, TextsForPeopleCarryNoUserInfo)
{
    struct Case
    {
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {"https://host.example/a/b?q=1#f", "https://host.example/a/b?q=1#f"},
        {"https://user:pass@host.example:8443/a", "https://host.example:8443/a"},
        {"https://user@host.example/a", "https://host.example/a"},
        {"http://a@b@host.example/", "http://host.example/"},
        {"file://user:pass@server/share/doc", "file://server/share/doc"},
        {"/relative/path@version", "/relative/path@version"},
        {"https://host.example/a@b", "https://host.example/a@b"},
        {"https://user:pass@host.example:99999/", "https://host.example:99999/"},
        {"http://us er:pa ss@ho st/", "http://ho st/"},
        {"HTTP://USER@HOST.example/", "http://host.example/"},
        {"//user:pass@host.example/path", "//host.example/path"},
        {"https://user:pass@/path", "https:///path"},
        {"no url at all", "no url at all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const QString shown = urlTextForDisplay(text);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_TRUE(QUrl(shown, QUrl::TolerantMode).userInfo().isEmpty());
        const QUrl url(text);
        if (url.isValid()) {
            EXPECT_FALSE(urlForDisplay(url).contains(QLatin1String("pass")));
        }
    }
}

TEST(UrlDisplay, MessagesOfOtherLibrariesLoseTheUserInfoTheyQuote)
{
    const QUrl url(QStringLiteral("https://us%20er:p%40ss@host.example/doc"));
    const QString shown = QStringLiteral("https://host.example/doc");
    struct Case
    {
        QString message;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Error transferring %1 - server replied: Not Found").arg(url.toString()),
         QStringLiteral("Error transferring %1 - server replied: Not Found").arg(shown)},
        {QStringLiteral("at %1.").arg(url.toString(QUrl::FullyEncoded)), QStringLiteral("at %1.").arg(shown)},
        {QStringLiteral("at %1.").arg(url.toDisplayString()), QStringLiteral("at %1.").arg(shown)},
        {QStringLiteral("proxy us er:p@ss@host.example refused"), QStringLiteral("proxy host.example refused")},
        {QStringLiteral("Connection refused"), QStringLiteral("Connection refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(messageWithoutUserInfo(c.message, url), c.expected);
    }
    const QString untouched = QStringLiteral("user:pw@elsewhere");
    EXPECT_EQ(messageWithoutUserInfo(untouched, QUrl(shown)), untouched) << "a URL without user info changes nothing";
}
