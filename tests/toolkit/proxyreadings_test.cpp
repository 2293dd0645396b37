#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "tests/support/toolkit/fakeproxyhelper.h"
#include "toolkit/proxysettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varentek::lvx;

namespace {

// The proxy a setting installed, as a text that compares whole.
QString described(const QNetworkProxy &proxy)
{
    return QStringLiteral("type %1 host '%2' port %3 user '%4' password '%5' lookup by proxy %6")
        .arg(proxy.type())
        .arg(proxy.hostName())
        .arg(proxy.port())
        .arg(proxy.user(), proxy.password())
        .arg(proxy.capabilities().testFlag(QNetworkProxy::HostNameLookupCapability));
}

// `proxy_server` in manual mode, read by the toolkit's proxy settings (from
// the proxy helper), by the tools environment (from the settings file) and
// by git (from the application proxy either installed).
class ProxyReadingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_settingsPath = m_home.useSettingsFile();
        m_logPath = m_home.filePath("query.log");
        m_home.environment().set("LVX_QUERY_API_LOG_FILE", m_logPath);
        QDir().mkpath(QFileInfo(m_settingsPath).absolutePath());
    }

    void TearDown() override { QNetworkProxyFactory::setUseSystemConfiguration(true); }

    void installStale() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "stale", 9)); }

    // The toolkit's reading; its warning is what the console notices show.
    QNetworkProxy readByToolkit(const QString &server, QString &problem, QMap<QString, QString> &variables)
    {
        installStale();
        shared_toolkit::ProxySettings settings(m_helper.program());
        m_helper.setListing("mode: manual\nproxy: " + server.toUtf8() + "\n");
        EXPECT_TRUE(settings.load());
        problem = settings.serverProblem();
        variables = settings.environment();
        return QNetworkProxy::applicationProxy();
    }

    QNetworkProxy readByEnvironment(const QString &server, lvxqueryapi::QueryAPIErrorList &errors)
    {
        installStale();
        const QJsonObject lvx{{"proxy_mode", "manual"}, {"proxy_server", server}};
        QFile file(m_settingsPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"lvx", lvx}}).toJson());
        file.close();
        const char *argv[] = {"prog"};
        lvxqueryapi::QueryAPIErrorList creation;
        const lvxqueryapi::EnvironmentPtr environment(lvxqueryapi::createEnvironment(false, 1, argv, creation));
        EXPECT_TRUE(environment) << lvxtest::errorLines(creation).join('\n').toStdString();
        if (environment)
            errors = environment->errors();
        return QNetworkProxy::applicationProxy();
    }

    QString logText() const
    {
        QFile file(m_logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    lvxtest::TemporaryHome m_home;
    QString m_settingsPath;
    QString m_logPath;
    QTemporaryDir m_helperDir;
    lvxtest::FakeProxyHelper m_helper{m_helperDir.path()};
};

} // namespace

TEST_F(ProxyReadingsTest, OneReadingForEveryLayer)
{
    const QNetworkProxy::ProxyType http = QNetworkProxy::HttpProxy;
    const QNetworkProxy::ProxyType socks = QNetworkProxy::Socks5Proxy;
    const QNetworkProxy::ProxyType none = QNetworkProxy::NoProxy;
    struct Case
    {
        QString server;
        QNetworkProxy::ProxyType type;
        QString host;
        quint16 port;
        QString user;
        QString password;
        // What git is given; empty for no proxy.
        QString gitUrl;
        // Why there is no proxy, as the warnings name it.
        QString problem;
    };
    const Case cases[] = {
        {"proxy.corp.lan:3128", http, "proxy.corp.lan", 3128, "", "", "http://proxy.corp.lan:3128", ""},
        {"localhost:3128", http, "localhost", 3128, "", "", "http://localhost:3128", ""},
        {"10.1.2.3:3128", http, "10.1.2.3", 3128, "", "", "http://10.1.2.3:3128", ""},
        {"  proxy.corp.lan:3128 ", http, "proxy.corp.lan", 3128, "", "", "http://proxy.corp.lan:3128", ""},
        {"http://proxy.corp.lan:3128", http, "proxy.corp.lan", 3128, "", "", "http://proxy.corp.lan:3128", ""},
        {"HTTPS://proxy.corp.lan", none, "", 0, "", "", "", "no port"},
        {"proxy.corp.lan", none, "", 0, "", "", "", "no port"},
        {"socks5h://user:secret@socks.corp.lan", none, "", 0, "", "", "", "no port"},
        {"proxy.corp.lan:0", none, "", 0, "", "", "", "no port"},
        {"socks5://socks.corp.lan:1080", socks, "socks.corp.lan", 1080, "", "", "socks5://socks.corp.lan:1080", ""},
        {"socks5h://socks.corp.lan:1080", socks, "socks.corp.lan", 1080, "", "", "socks5h://socks.corp.lan:1080", ""},
        {"http://us%20er:p%40ss@proxy.corp.lan:3128", http, "proxy.corp.lan", 3128, "us er", "p@ss",
         "http://us%20er:p%40ss@proxy.corp.lan:3128", ""},
        {"user:secret@proxy.corp.lan:3128", http, "proxy.corp.lan", 3128, "user", "secret",
         "http://user:secret@proxy.corp.lan:3128", ""},
        {"socks5h://user:secret@socks.corp.lan:1080", socks, "socks.corp.lan", 1080, "user", "secret",
         "socks5h://user:secret@socks.corp.lan:1080", ""},
        {"", none, "", 0, "", "", "", "empty"},
        {"   ", none, "", 0, "", "", "", "empty"},
        {"http://:3128", none, "", 0, "", "", "", "no host"},
        {"http://user:secret@:3128", none, "", 0, "", "", "", "no host"},
        {":3128", none, "", 0, "", "", "", "no host"},
        {"socks5h://", none, "", 0, "", "", "", "no host"},
        {"proxy.corp.lan:99999", none, "", 0, "", "", "", "not a valid URL"},
        {"http://user:secret@proxy corp.lan:3128", none, "", 0, "", "", "", "not a valid URL"},
        {"ftp://proxy.corp.lan:21", none, "", 0, "", "", "", "unsupported scheme 'ftp'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        const QNetworkProxy expected = c.type == none
            ? QNetworkProxy(QNetworkProxy::NoProxy)
            : QNetworkProxy(c.type, c.host, c.port, c.user, c.password);

        QString toolkitProblem;
        QMap<QString, QString> variables;
        const QNetworkProxy byToolkit = readByToolkit(c.server, toolkitProblem, variables);
        EXPECT_EQ(byToolkit.type(), expected.type());
        EXPECT_EQ(byToolkit.hostName().toStdString(), expected.hostName().toStdString());
        EXPECT_EQ(byToolkit.port(), expected.port());
        EXPECT_EQ(byToolkit.user().toStdString(), expected.user().toStdString());
        EXPECT_EQ(byToolkit.password().toStdString(), expected.password().toStdString());
        EXPECT_EQ(lvxqueryapi::gitProxyUrl(byToolkit).toStdString(), c.gitUrl.toStdString());
        EXPECT_EQ(toolkitProblem.toStdString(), c.problem.toStdString());
        // Child processes get the server as written, or nothing.
        EXPECT_EQ(variables.value("http_proxy").toStdString(),
                  c.gitUrl.isEmpty() ? std::string() : c.server.trimmed().toStdString());

        lvxqueryapi::QueryAPIErrorList errors;
        const QNetworkProxy byEnvironment = readByEnvironment(c.server, errors);
        EXPECT_EQ(described(byEnvironment).toStdString(), described(byToolkit).toStdString());
        EXPECT_EQ(lvxqueryapi::gitProxyUrl(byEnvironment).toStdString(), c.gitUrl.toStdString());
        const QStringList warning = c.problem.isEmpty()
            ? QStringList()
            : QStringList{"WARNING:Setting 'proxy_server' names no usable proxy (" + c.problem
                          + "): connections are made without a proxy."};
        EXPECT_EQ(lvxtest::errorLines(errors).join('\n').toStdString(), warning.join('\n').toStdString());
        const QString log = logText();
        if (!c.problem.isEmpty())
            EXPECT_TRUE(log.contains(warning.front().mid(8))) << log.toStdString();
        // A password is never shown, nor logged.
        EXPECT_FALSE(log.contains("secret")) << log.toStdString();
    }
}
