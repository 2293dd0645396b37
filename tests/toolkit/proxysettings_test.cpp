#include "tests/support/toolkit/fakeproxyhelper.h"
#include "toolkit/proxysettings.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

class ProxySettingsTest : public testing::Test
{
protected:
    void TearDown() override { QNetworkProxyFactory::setUseSystemConfiguration(true); }

    QTemporaryDir m_dir;
    lvxtest::FakeProxyHelper m_helper{m_dir.path()};
};

} // namespace

TEST_F(ProxySettingsTest, LoadParsesHelperListing)
{
    struct Case
    {
        const char *name;
        QByteArray listing;
        bool loads;
        ProxyServerMode mode;
        std::string server;
    } cases[] = {
        {"keys ignore case", "Mode: manual\nPROXY: http://proxy.example.com:3128\n", true, ProxyServerMode::Manual,
         "http://proxy.example.com:3128"},
        {"auto", "mode: auto\nproxy: \n", true, ProxyServerMode::Auto, ""},
        {"empty mode is direct", "mode: \nproxy: http://h:1\n", true, ProxyServerMode::Direct, "http://h:1"},
        {"no known lines", "something else\nversion: 3\n", true, ProxyServerMode::Direct, ""},
        {"carriage returns", "mode: manual\r\nproxy: http://h:8080\r\n", true, ProxyServerMode::Manual, "http://h:8080"},
        {"mode values are case-sensitive", "mode: Manual\n", false, ProxyServerMode::Direct, ""},
        {"no blank after the colon", "mode:manual\n", false, ProxyServerMode::Direct, ""},
        // Beyond what a listing can be, the answer is no listing, though it
        // starts as one.
        {"an answer beyond a listing's size", "mode: manual\nproxy: http://h:1\n"
             + QByteArray(ProxySettings::maxListingBytes, 'x') + "\n", false, ProxyServerMode::Direct, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProxySettings settings(m_helper.program());
        m_helper.setListing(c.listing);
        EXPECT_EQ(settings.load(), c.loads);
        EXPECT_EQ(settings.config().mode, c.mode);
        EXPECT_EQ(settings.config().server, c.server);
    }
    EXPECT_EQ(m_helper.calls().front(), "--config list");
}

TEST_F(ProxySettingsTest, FailedLoadKeepsConfiguration)
{
    ProxySettings settings(m_helper.program());
    m_helper.setListing("mode: manual\nproxy: http://kept:1\n");
    ASSERT_TRUE(settings.load());

    m_helper.setListing("mode: sometimes\n");
    EXPECT_FALSE(settings.load());
    EXPECT_EQ(settings.config().server, "http://kept:1");

    m_helper.setExitCode(1);
    EXPECT_FALSE(settings.load());
    EXPECT_EQ(settings.config().mode, ProxyServerMode::Manual);
}

TEST_F(ProxySettingsTest, HelperThatHangsIsKilled)
{
    ProxySettings settings(m_helper.program(), 200);
    m_helper.setHangs();
    EXPECT_FALSE(settings.load());
    EXPECT_FALSE(settings.setValue("mode", "direct"));
}

TEST_F(ProxySettingsTest, WithoutHelperEverythingFails)
{
    ProxySettings settings(std::nullopt);
    EXPECT_FALSE(settings.load());
    EXPECT_FALSE(settings.setValue("mode", "manual"));
    EXPECT_FALSE(settings.save({ProxyServerMode::Manual, "http://h:1"}));

    ProxySettings missing(m_dir.path() + "/no-such-helper");
    EXPECT_FALSE(missing.load());
}

TEST_F(ProxySettingsTest, SaveStoresBothValuesAndReloads)
{
    ProxySettings settings(m_helper.program());
    ASSERT_TRUE(settings.save({ProxyServerMode::Manual, "http://user:secret@proxy.example.com:3128"}));
    EXPECT_EQ(m_helper.calls(), (QStringList{"--config set mode=manual",
                                             "--config set proxy=http://user:secret@proxy.example.com:3128",
                                             "--config list"}));
    EXPECT_EQ(settings.config().mode, ProxyServerMode::Manual);
    EXPECT_EQ(settings.config().server, "http://user:secret@proxy.example.com:3128");

    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), "proxy.example.com");
    EXPECT_EQ(proxy.port(), 3128);
    EXPECT_EQ(proxy.user(), "user");
    EXPECT_EQ(proxy.password(), "secret");
}

TEST_F(ProxySettingsTest, SaveStopsAtFirstFailure)
{
    ProxySettings settings(m_helper.program());
    m_helper.setExitCode(4);
    EXPECT_FALSE(settings.save({ProxyServerMode::Manual, "http://h:1"}));
    EXPECT_EQ(m_helper.calls(), QStringList{"--config set mode=manual"});
}

TEST_F(ProxySettingsTest, ApplySetsApplicationProxy)
{
    struct Case
    {
        const char *listing;
        bool system;
        QNetworkProxy::ProxyType type;
        const char *host;
        int port;
    } cases[] = {
        {"mode: manual\nproxy: socks5h://s.example.com:1080\n", false, QNetworkProxy::Socks5Proxy, "s.example.com", 1080},
        // No port: Qt would connect to port 0.
        {"mode: manual\nproxy: http://p.example.com\n", false, QNetworkProxy::NoProxy, "", 0},
        {"mode: manual\nproxy: ftp://p.example.com:21\n", false, QNetworkProxy::NoProxy, "", 0},
        // Host and port without a scheme are read as an HTTP proxy.
        {"mode: manual\nproxy: p.example.com:8080\n", false, QNetworkProxy::HttpProxy, "p.example.com", 8080},
        {"mode: auto\nproxy: http://p.example.com:1\n", true, QNetworkProxy::NoProxy, "", 0},
        {"mode: direct\nproxy: http://p.example.com:1\n", true, QNetworkProxy::NoProxy, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listing);
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "stale", 9));
        ProxySettings settings(m_helper.program());
        m_helper.setListing(c.listing);
        ASSERT_TRUE(settings.load());
        if (c.system) {
            EXPECT_TRUE(QNetworkProxyFactory::usesSystemConfiguration());
            continue;
        }
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
    }
}

TEST_F(ProxySettingsTest, EnvironmentOnlyInManualMode)
{
    struct Case
    {
        const char *listing;
        bool exported;
    } cases[] = {
        {"mode: manual\nproxy: http://u:p@h:1\n", true},
        {"mode: manual\nproxy: \n", false},
        {"mode: direct\nproxy: http://h:1\n", false},
        {"mode: auto\nproxy: http://h:1\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listing);
        ProxySettings settings(m_helper.program());
        m_helper.setListing(c.listing);
        ASSERT_TRUE(settings.load());
        const QMap<QString, QString> environment = settings.environment();
        if (c.exported) {
            EXPECT_EQ(environment, (QMap<QString, QString>{{"http_proxy", "http://u:p@h:1"},
                                                            {"https_proxy", "http://u:p@h:1"}}));
        } else {
            EXPECT_TRUE(environment.isEmpty());
        }
    }
}

TEST(ProxyHelpers, SchemesAndServers)
{
    struct SchemeCase
    {
        const char *scheme;
        QNetworkProxy::ProxyType type;
    } schemes[] = {
        {"", QNetworkProxy::HttpProxy},        {"http", QNetworkProxy::HttpProxy},
        {"HTTPS", QNetworkProxy::HttpProxy},   {"proxy.lan", QNetworkProxy::HttpProxy},
        {"socks5", QNetworkProxy::Socks5Proxy}, {"SOCKS5H", QNetworkProxy::Socks5Proxy},
        {"ftp", QNetworkProxy::NoProxy},       {"socks4", QNetworkProxy::NoProxy},
    };
    for (const SchemeCase &c : schemes) {
        SCOPED_TRACE(c.scheme);
        EXPECT_EQ(proxyTypeForScheme(c.scheme), c.type);
    }

    struct ServerCase
    {
        std::string server;
        bool valid;
    } servers[] = {
        {"", true},
        {"http://user:pass@proxy.example.com:8080", true},
        {"proxy.example.com:8080", true},
        {"http://user:pass@proxy.example.com:8080?x=1", false},
        {"http://user:pass@proxy.example.com:8080#top", false},
        {"ftp://proxy.example.com:21", false},
        {"http://proxy example.com:8080", false},
    };
    for (const ServerCase &c : servers) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(isValidProxyServer(c.server), c.valid);
    }

    EXPECT_EQ(proxyModeText(ProxyServerMode::Direct), "direct");
    EXPECT_EQ(proxyModeText(ProxyServerMode::Manual), "manual");
    EXPECT_EQ(proxyModeText(ProxyServerMode::Auto), "auto");
    EXPECT_EQ(proxyModeText(ProxyServerMode(9)), "");
}
