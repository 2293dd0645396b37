// End to end through the stand-in server: the libraries that the server was
// started with come back from it as paths that a LibraryInfo reads into
// entries and labels.
#include "foundation/libraryinfo.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/lockfile.h"
#include "server_client/processliveness.h"
#include "server_client/serverconnection.h"
#include "tests/support/foundation/librarytree.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace client = norda::config_hw::client;
using lvxtest::server_client::ScopedEnv;

// Upper bound for the server to do something; never reached when things work.
constexpr auto kLibraryServerPatience = std::chrono::seconds(30);

class LibraryInfoEndToEnd : public ::testing::Test
{
protected:
    LibraryInfoEndToEnd()
        : m_runtime("XDG_RUNTIME_DIR", m_tree.makeDir("run").toStdString())
        , m_cache("XDG_CACHE_HOME", m_tree.path("cache").toStdString())
        , m_idle("LVX_STANDIN_IDLE_MS", "100")
        , m_faults("LVX_STANDIN_FAULTS", std::nullopt)
        , m_libraries("LVX_DEVICE_LIBRARY_PATHS", librariesValue().toStdString())
    {
        QFile::setPermissions(m_tree.path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~LibraryInfoEndToEnd() override
    {
        const std::filesystem::path lockPath = client::designLockFilePath(design());
        const auto deadline = std::chrono::steady_clock::now() + kLibraryServerPatience;
        while (std::filesystem::exists(lockPath) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_serverPid != 0 && client::isProcessRunning(m_serverPid))
            ::kill(pid_t(m_serverPid), SIGKILL);
    }

    // Two small libraries: a udd one described by "props.json" and a legacy
    // one described by "devicesupport.xml".
    QString librariesValue() const
    {
        const QString udd = lvx_test::writePropsLibrary(m_tree, "libs/udd-kit", "Udd Kit", "2.1");
        lvx_test::writeVersionXml(m_tree, "libs/udd-kit/udd_4.0", "4.0");
        m_tree.makeDir("libs/udd-kit/udd_4.0/devices");
        lvx_test::writeVersionXml(m_tree, "libs/legacy-kit", "1.5");
        const QString legacy = m_tree.writeFile("libs/legacy-kit/devicesupport.xml",
                                                R"(<DeviceSupportLibrary displayName="Legacy Kit"/>)");
        m_tree.makeDir("libs/legacy-kit/devices");
        m_tree.makeDir("libs/legacy-kit/modules");
        return udd + "," + legacy;
    }

    std::filesystem::path design() const { return m_tree.path("app.norda").toStdString(); }

    QStringList serverLibraryPaths()
    {
        client::ConnectOptions waits;
        waits.connect = kLibraryServerPatience;
        waits.launch = kLibraryServerPatience;
        client::ServerConnectionResult result = client::HardwareConfigClientError{};
        client::connectByServerPath(result, "libraryinfo-e2e", LVX_STANDIN_SERVER_EXE, 4, design(), {}, true,
                                    {"MCU-1"}, nullptr, waits);
        if (const auto lock = client::readLockFile(client::designLockFilePath(design()), std::chrono::milliseconds(0)))
            m_serverPid = lock.value().pid;
        if (!result) {
            ADD_FAILURE() << result.error().fullText();
            return {};
        }
        std::vector<std::string> libraries;
        result.value()->getDeviceLibraryPaths(libraries);
        QStringList paths;
        for (const std::string &library : libraries)
            paths.append(QString::fromStdString(library));
        return paths;
    }

    lvx_test::TempTree m_tree;
    ScopedEnv m_runtime;
    ScopedEnv m_cache;
    ScopedEnv m_idle;
    ScopedEnv m_faults;
    ScopedEnv m_libraries;
    std::uint32_t m_serverPid = 0;
};

TEST_F(LibraryInfoEndToEnd, ServerLibraryPathsGiveEntriesAndLabels)
{
    const QStringList paths = serverLibraryPaths();
    ASSERT_EQ(paths.size(), 2) << paths.join(',').toStdString();

    const ZvLibraryInfo info(0, paths);
    EXPECT_EQ(info.paths(), paths);
    ASSERT_EQ(info.find(ZvLibraryInfo::UddDevices).size(), 1);
    EXPECT_EQ(info.find(ZvLibraryInfo::UddDevices)[0].folder.absolutePath(), m_tree.path("libs/udd-kit/udd_4.0/devices"));
    EXPECT_EQ(info.find(ZvLibraryInfo::UddDevices)[0].folderVersion, (ZvVersion{4, 0, -1, -1}));
    ASSERT_EQ(info.find(ZvLibraryInfo::LegacyDevices).size(), 1);
    EXPECT_EQ(info.find(ZvLibraryInfo::LegacyDevices)[0].folder.absolutePath(), m_tree.path("libs/legacy-kit/devices"));
    EXPECT_EQ(info.find(ZvLibraryInfo::LegacyModules).size(), 1);
    EXPECT_EQ(info.libraryLabels(), (QStringList{"Legacy Kit 1.5", "Udd Kit 2.1"}));
}

} // namespace
