/*
 * Checks the platform helpers on Linux: the names they report, proxy types, the folders under the
 * home, and environment variables. The folder helpers are called again after the environment
 * changes and must follow it, so a result kept from an earlier call would fail. HOME and the other
 * variables are changed through TemporaryHome and ScopedEnvironment, while the registry folder
 * overrides are process-wide state that a test has to clear itself.
 */
#include "queryapi/platform.h"

#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

using namespace varentek::lvx::lvxqueryapi;

TEST(Platform, NamesOfThisPlatform)
{
    EXPECT_EQ(executableSuffix(), QString());
    EXPECT_EQ(currentPlatformName(), "linux");
}

// Upper and lower case count the same. QUrl reads an address written as host:port with the host as
// its scheme, so a host name can arrive here; it counts as HTTP, while ftp and socks4 give
// DefaultProxy.
TEST(Platform, ProxyTypeFromScheme)
{
    struct Case
    {
        const char *scheme;
        QNetworkProxy::ProxyType type;
    };
    const Case cases[] = {
        {"", QNetworkProxy::HttpProxy},          {"http", QNetworkProxy::HttpProxy},
        {"Https", QNetworkProxy::HttpProxy},     {"proxy.example.com", QNetworkProxy::HttpProxy},
        {"socks5", QNetworkProxy::Socks5Proxy},  {"socks5h", QNetworkProxy::Socks5Proxy},
        {"SOCKS5H", QNetworkProxy::Socks5Proxy}, {"ftp", QNetworkProxy::DefaultProxy},
        {"socks4", QNetworkProxy::DefaultProxy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scheme);
        EXPECT_EQ(proxyTypeFromScheme(c.scheme), c.type);
    }
}

TEST(Platform, HomeFolders)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    EXPECT_EQ(userDotDir().absolutePath(), QDir(home.path()).absoluteFilePath(".lumivex"));
    EXPECT_EQ(commonInstallDir().absolutePath(), QDir(home.path()).absoluteFilePath("Lumivex"));
}

// Read as Qt reads it, a HOME in bytes that are no text names a sibling of
// the home, and an unset one the root: neither is a home folder.
TEST(Platform, HomeFolderIsTakenOnlyAsTheSystemNamesIt)
{
    lvxtest::TemporaryHome home;
    struct Case
    {
        const char *name;
        std::optional<QByteArray> value; // <HOME>: the temporary home
        QString folder;                  // <HOME>: the temporary home
        QString missing;                 // why there is none
    };
    const Case cases[] = {
        {"a home", "<HOME>", "<HOME>", {}},
        {"unset", std::nullopt, {}, "the home folder (HOME) is not set to an absolute path"},
        {"empty", "", {}, "the home folder (HOME) is not set to an absolute path"},
        {"relative", "home", {}, "the home folder (HOME) is not set to an absolute path"},
        {"in Latin-1", "<HOME>/h\xE9", {}, "the home folder '<HOME>/h\\xE9' (HOME) is not named in UTF-8 text"},
    };
    // Raw bytes, because the Latin-1 case must reach HOME unconverted: E9 opens a three-byte
    // sequence in UTF-8, so alone at the end it is not valid text.
    const QByteArray homeBytes = QFile::encodeName(home.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // No value unsets HOME, which is a different case from an empty one. The value is copied
        // because QByteArray::replace changes its object and the table is const.
        if (c.value)
            environment.setBytes("HOME", QByteArray(*c.value).replace("<HOME>", homeBytes));
        else
            environment.unset("HOME");
        EXPECT_EQ(homeFolderPath(), QString(c.folder).replace("<HOME>", home.path()));
        if (!c.missing.isEmpty()) {
            EXPECT_EQ(missingHomeFolderText(), QString(c.missing).replace("<HOME>", home.path()));
        }
    }
}

TEST(Platform, NordaShellBinDir)
{
    lvxtest::TemporaryHome home;
    const QDir tools(home.filePath("tools_3.1"));
    EXPECT_EQ(nordaShellBinDir(tools), QString());
    QDir().mkpath(tools.filePath("norda-shell"));
    // The norda-shell folder alone is not enough: the path stays empty until its bin folder
    // exists.
    EXPECT_EQ(nordaShellBinDir(tools), QString());
    QDir().mkpath(tools.filePath("norda-shell/bin"));
    EXPECT_EQ(nordaShellBinDir(tools), tools.absoluteFilePath("norda-shell/bin"));
}

TEST(Platform, PackRegistryFolders)
{
    // Follows each base folder taken from the environment or the defaults, but not an override,
    // which is used as it stands.
    const QString vendor = "/Varentek_Technologies_AG/Varentek-Toolbox";
    lvxtest::TemporaryHome home;

    // Stand-ins when the Windows variables are not set.
    EXPECT_EQ(currentUserPackRegistryDir().path(), home.path() + "/.local/share" + vendor);
    EXPECT_EQ(allUsersPackRegistryDir().path(), "/usr/local/share" + vendor);
    home.environment().set("XDG_DATA_HOME", "/xdg/home");
    home.environment().set("XDG_DATA_DIRS", "/xdg/one:/xdg/two");
    EXPECT_EQ(currentUserPackRegistryDir().path(), "/xdg/home" + vendor);
    // XDG_DATA_DIRS is a list, and its first folder is the one taken.
    EXPECT_EQ(allUsersPackRegistryDir().path(), "/xdg/one" + vendor);

    // The XDG variables are still set, so the next checks also show that the Windows ones come
    // first.
    home.environment().set("LOCALAPPDATA", "/win/local");
    home.environment().set("ALLUSERSPROFILE", "/win/all");
    EXPECT_EQ(currentUserPackRegistryDir().path(), "/win/local" + vendor);
    EXPECT_EQ(allUsersPackRegistryDir().path(), "/win/all" + vendor);

    // The test overrides win, process-wide, until cleared.
    setCurrentUserPackRegistryDirOverride("/override/user");
    setAllUsersPackRegistryDirOverride("/override/all");
    EXPECT_EQ(currentUserPackRegistryDir().path(), "/override/user");
    EXPECT_EQ(allUsersPackRegistryDir().path(), "/override/all");
    // An empty text clears an override, which would otherwise stay for later tests in this
    // process. The checks above are EXPECT and go on after a failure, so the clearing is still
    // reached.
    setCurrentUserPackRegistryDirOverride(QString());
    setAllUsersPackRegistryDirOverride(QString());
    EXPECT_EQ(currentUserPackRegistryDir().path(), "/win/local" + vendor);
}

TEST(Platform, SetAndUnsetEnvironmentVariable)
{
    lvxtest::ScopedEnvironment guard;
    guard.unset("LVX_PLATFORM_TEST_VARIABLE");
    setEnvironmentVariable("LVX_PLATFORM_TEST_VARIABLE", QString::fromUtf8("v\xc3\xa4lue"));
    EXPECT_EQ(qEnvironmentVariable("LVX_PLATFORM_TEST_VARIABLE"), QString::fromUtf8("v\xc3\xa4lue"));
    unsetEnvironmentVariable("LVX_PLATFORM_TEST_VARIABLE");
    EXPECT_FALSE(qEnvironmentVariableIsSet("LVX_PLATFORM_TEST_VARIABLE"));
}
