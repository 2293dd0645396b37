// End to end: the tools of the build's tools folder found through the
// binding, and the libraries that the binding finds for a design given with
// --library are the ones the configuration server started for it reports.
#include "bindinghost.h"

#include "foundation/lvxenvservices.h"

#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/lockfile.h"
#include "server_client/serverconnection.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "support/server_client/standinscope.h"

#include <QDir>

#include <gtest/gtest.h>

namespace client = norda::config_hw::client;
using norda::config_toolkit::ZvLvxEnv;

// Gets the library files by two routes, the binding's lookup and the running server, and compares
// the lists element by element, so their order counts too.
TEST(BindingEndToEnd, TheServerReportsTheLibrariesOfTheLookup)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    home.useSettingsFile();
    lvxtest::server_client::StandinServerScope standin(home.path().toStdString());
    const QString libraries = QDir(home.path()).absoluteFilePath("libs");
    lvxtest::writeTextFile(libraries + "/db/devicesupport.xml", "<DeviceSupportLibrary displayName=\"Db\"/>");
    lvxtest::writeTextFile(libraries + "/db/version.xml", "<version>2.0</version>");
    lvxtest::writeTextFile(libraries + "/extra/props.json", R"({"core": {"name": "Extra"}, "configurator_support": true})");
    lvxtest::writeTextFile(libraries + "/extra/version.xml", "<version>1.1</version>");
    // One option value, two files joined by a comma: a devicesupport.xml and a props.json, so both
    // kinds of library description are covered.
    const QString option = libraries + "/db/devicesupport.xml," + libraries + "/extra/props.json";

    // Has to exist before the static ZvLvxEnv calls below, which are answered by the binding that
    // the test application hosts.
    lvxtest::ScopedBinding binding({"prog", "--library", option});
    // Only the path is used; the test writes no design file there.
    const std::filesystem::path design = home.filePath("design.norda").toStdString();
    const auto info = ZvLvxEnv::loadDeviceSupportInfo(QString::fromStdString(design.string()));
    ASSERT_TRUE(info.hasValue()) << info.status().message().toStdString();
    std::vector<std::string> expected;
    for (const QString &file : info.value().paths())
        expected.push_back(file.toStdString());
    // Without this check, two empty lists would compare equal and the test would pass having shown
    // nothing.
    ASSERT_EQ(expected.size(), 2u);

    // Starts out as an error, so the check below cannot pass unless the call stores a connection.
    client::ServerConnectionResult connection = client::HardwareConfigClientError{};
    client::connectByToolsDir(connection, "binding-e2e", LVX_STANDIN_TOOLS_DIR, 4, design, {}, true, {"MCU-1"},
                              nullptr, lvxtest::server_client::StandinServerScope::connectOptions());
    // Comes before the assertion, which leaves the test on failure: the scope is told of the
    // design in either case.
    standin.noteServerOf(design);
    ASSERT_TRUE(connection) << connection.error().fullText();
    std::vector<std::string> reported;
    connection.value()->getDeviceLibraryPaths(reported);
    EXPECT_EQ(reported, expected);
}

TEST(BindingEndToEnd, FindsToolsAndProgramsForTheFoundation)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    home.useSettingsFile();
    // Both registry folders lie in the temporary home and are set before the binding is made.
    lvxtest::ScopedPackRegistryDirs registries(home.filePath("user"), home.filePath("all"));
    lvxtest::ScopedBinding binding({"prog", QString("@TEST_TOOLS_DIR=") + LVX_STANDIN_TOOLS_DIR});

    // Through the foundation, which the binding answers while it lives.
    const auto tool = norda::config_toolkit::findTool("tesserad");
    ASSERT_TRUE(tool.hasValue()) << tool.status().message().toStdString();
    // Compared as QDir, not as text, so a different spelling of the same folder still matches.
    EXPECT_EQ(tool.value(), QDir(QString(LVX_STANDIN_TOOLS_DIR) + "/tesserad"));
    const auto executable = norda::config_toolkit::findToolExecutable("tesserad");
    ASSERT_TRUE(executable.hasValue()) << executable.status().message().toStdString();
    // The program comes back as its bare name, whereas findTool() gives the folder.
    EXPECT_EQ(executable.value(), "tesserad");
    // Whole messages are compared, so rewording one in the foundation means changing it here.
    EXPECT_EQ(norda::config_toolkit::findTool("nothing").status().message(), "Tool not found: nothing.");
    EXPECT_EQ(norda::config_toolkit::findToolExecutable("nothing").status().message(),
              "Tool 'EXE' not found for: nothing.");

    EXPECT_EQ(ZvLvxEnv::toolsDirectory(), QDir(LVX_STANDIN_TOOLS_DIR));
    EXPECT_EQ(ZvLvxEnv::toolsVersion().minor, 50);
}
