// End to end through the stand-in server: the libraries that the server was
// started with come back from it as paths that a LibraryInfo reads into
// entries and labels.
#include "foundation/libraryinfo.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/serverconnection.h"
#include "tests/support/foundation/librarytree.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/server_client/standinscope.h"

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace client = norda::config_hw::client;
using lvxtest::server_client::StandinServerScope;

class LibraryInfoEndToEnd : public ::testing::Test
{
protected:
    // Two small libraries: a udd one described by "props.json" and a legacy
    // one described by "devicesupport.xml".
    QString librariesValue() const
    {
        // Runs while m_standin is being initialised, so it may use m_tree but nothing of
        // m_standin. Although const, it does write the libraries to disk.
        const QString udd = lvx_test::writePropsLibrary(m_tree, "libs/udd-kit", "Udd Kit", "2.1");
        // The udd_4.0 folder has a version of its own, apart from the library's 2.1, so the test
        // can tell which of them ends up where.
        lvx_test::writeVersionXml(m_tree, "libs/udd-kit/udd_4.0", "4.0");
        m_tree.makeDir("libs/udd-kit/udd_4.0/devices");
        lvx_test::writeVersionXml(m_tree, "libs/legacy-kit", "1.5");
        const QString legacy = m_tree.writeFile("libs/legacy-kit/devicesupport.xml",
                                                R"(<DeviceSupportLibrary displayName="Legacy Kit"/>)");
        m_tree.makeDir("libs/legacy-kit/devices");
        m_tree.makeDir("libs/legacy-kit/modules");
        // The two paths are joined by a comma into one value. The legacy library is given by its
        // "devicesupport.xml" file and not by its folder.
        return udd + "," + legacy;
    }

    std::filesystem::path design() const { return m_tree.path("app.norda").toStdString(); }

    QStringList serverLibraryPaths()
    {
        // The result starts out as an error, so it has to be replaced by a connection before it
        // counts as success.
        client::ServerConnectionResult result = client::HardwareConfigClientError{};
        client::connectByServerPath(result, "libraryinfo-e2e", LVX_STANDIN_SERVER_EXE, 4, design(), {}, true,
                                    {"MCU-1"}, nullptr, StandinServerScope::connectOptions());
        // Stands before the check of the result, so that it is also reached when the connection
        // failed and the function returns early.
        m_standin.noteServerOf(design());
        if (!result) {
            // ASSERT macros work only in functions that return void. This records the failure and
            // returns an empty list, at which the size check in the test then stops.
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

    // Must stay declared before m_standin, whose initialiser takes the tree's path and writes the
    // libraries into it. Members are destroyed in reverse order, so the tree also outlasts
    // m_standin.
    lvx_test::TempTree m_tree;
    StandinServerScope m_standin{m_tree.path().toStdString(), librariesValue().toStdString()};
};

TEST_F(LibraryInfoEndToEnd, ServerLibraryPathsGiveEntriesAndLabels)
{
    const QStringList paths = serverLibraryPaths();
    ASSERT_EQ(paths.size(), 2) << paths.join(',').toStdString();

    const ZvLibraryInfo info(0, paths);
    EXPECT_EQ(info.paths(), paths);
    ASSERT_EQ(info.find(ZvLibraryInfo::UddDevices).size(), 1);
    EXPECT_EQ(info.find(ZvLibraryInfo::UddDevices)[0].folder.absolutePath(), m_tree.path("libs/udd-kit/udd_4.0/devices"));
    // This is the version of the udd_4.0 folder, while the label below shows the library's own
    // 2.1.
    EXPECT_EQ(info.find(ZvLibraryInfo::UddDevices)[0].folderVersion, (ZvVersion{4, 0, -1, -1}));
    ASSERT_EQ(info.find(ZvLibraryInfo::LegacyDevices).size(), 1);
    EXPECT_EQ(info.find(ZvLibraryInfo::LegacyDevices)[0].folder.absolutePath(), m_tree.path("libs/legacy-kit/devices"));
    EXPECT_EQ(info.find(ZvLibraryInfo::LegacyModules).size(), 1);
    // The legacy label comes first although the server was given the udd library first, so the
    // labels do not follow that order.
    EXPECT_EQ(info.libraryLabels(), (QStringList{"Legacy Kit 1.5", "Udd Kit 2.1"}));
}

} // namespace
