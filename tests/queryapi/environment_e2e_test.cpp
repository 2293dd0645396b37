// The tools environment end to end: the device libraries named on its
// command line reach the configuration server that is started afterwards,
// and shutting the environment down leaves the process environment as it was.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"

#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/lockfile.h"
#include "server_client/processliveness.h"
#include "server_client/serverconnection.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

using namespace varentek::lvx::lvxqueryapi;
namespace client = norda::config_hw::client;

namespace {

// Upper bound for waiting on the server; never reached when things work.
const std::chrono::milliseconds serverPatience = lvxtest::scaled(std::chrono::seconds(30));

bool waitFor(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + serverPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class EnvironmentEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        const QString run = home.filePath("run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        home.environment().set("XDG_RUNTIME_DIR", run);
        home.environment().unset("XDG_CACHE_HOME");
        // A server without a client ends after this; the connection that
        // follows its start may be slow to come on a loaded machine.
        home.environment().set("LVX_STANDIN_IDLE_MS", QString::number(lvxtest::scaledMs(5000)));
        home.environment().unset("LVX_STANDIN_FAULTS");

        library = home.filePath("libs/board-lib/devicesupport.xml");
        QDir().mkpath(QFileInfo(library).absolutePath());
        QFile file(library);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<library/>");
    }

    void TearDown() override
    {
        // No server outlives its test.
        for (const std::uint32_t pid : servers) {
            if (client::isProcessRunning(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                waitFor([pid] { return !client::isProcessRunning(pid); });
            }
        }
    }

    // The libraries that a server started now for a new design reports.
    std::vector<std::string> serverLibraries(const QString &designName)
    {
        const std::filesystem::path design = home.filePath(designName).toStdString();
        client::ConnectOptions waits;
        waits.connect = serverPatience;
        waits.launch = serverPatience;
        client::ServerConnectionResult connection = client::HardwareConfigClientError{};
        client::connectByToolsDir(connection, "environment-e2e", LVX_STANDIN_TOOLS_DIR, 4, design, {}, true,
                                  {"MCU-1"}, nullptr, waits);
        if (auto lock = client::readLockFile(client::designLockFilePath(design), std::chrono::milliseconds(0)))
            servers.push_back(lock.value().pid);
        EXPECT_TRUE(connection) << connection.error().fullText();
        std::vector<std::string> libraries;
        if (connection)
            connection.value()->getDeviceLibraryPaths(libraries);
        return libraries;
    }

    lvxtest::TemporaryHome home;
    QString library;
    std::vector<std::uint32_t> servers;
};

} // namespace

TEST_F(EnvironmentEndToEnd, LibraryOptionReachesTheServerAndShutdownRestoresTheVariable)
{
    struct Case
    {
        const char *name;
        std::optional<QString> before;
    };
    const Case cases[] = {
        {"variable unset before", std::nullopt},
        {"variable set before", QString("/elsewhere/props.json")},
    };
    int designs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        if (c.before)
            environment.set("LVX_DEVICE_LIBRARY_PATHS", *c.before);
        else
            environment.unset("LVX_DEVICE_LIBRARY_PATHS");

        const QByteArray libraryArgument = library.toLocal8Bit();
        const char *argv[] = {"prog", "--library", libraryArgument.constData()};
        QueryAPIErrorList errors;
        EnvironmentPtr env(createEnvironment(false, 3, argv, errors));
        ASSERT_TRUE(env) << lvxtest::errorLines(errors).join('\n').toStdString();
        EXPECT_TRUE(env->devicePathsOverridden());
        EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), library);

        EXPECT_EQ(serverLibraries(QString("design%1.norda").arg(++designs)),
                  std::vector<std::string>{library.toStdString()});

        env.reset();
        EXPECT_EQ(qEnvironmentVariableIsSet("LVX_DEVICE_LIBRARY_PATHS"), c.before.has_value());
        EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), c.before.value_or(QString()));
    }
}
