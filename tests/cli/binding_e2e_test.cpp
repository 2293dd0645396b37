// End to end: the libraries that the binding finds for a design given with
// --library are the ones the configuration server started for it reports.
#include "bindinghost.h"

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
    const QString option = libraries + "/db/devicesupport.xml," + libraries + "/extra/props.json";

    lvxtest::ScopedBinding binding({"prog", "--library", option});
    const std::filesystem::path design = home.filePath("design.norda").toStdString();
    const auto info = ZvLvxEnv::loadDeviceSupportInfo(QString::fromStdString(design.string()));
    ASSERT_TRUE(info.hasValue()) << info.status().message().toStdString();
    std::vector<std::string> expected;
    for (const QString &file : info.value().paths())
        expected.push_back(file.toStdString());
    ASSERT_EQ(expected.size(), 2u);

    client::ServerConnectionResult connection = client::HardwareConfigClientError{};
    client::connectByToolsDir(connection, "binding-e2e", LVX_STANDIN_TOOLS_DIR, 4, design, {}, true, {"MCU-1"},
                              nullptr, lvxtest::server_client::StandinServerScope::connectOptions());
    standin.noteServerOf(design);
    ASSERT_TRUE(connection) << connection.error().fullText();
    std::vector<std::string> reported;
    connection.value()->getDeviceLibraryPaths(reported);
    EXPECT_EQ(reported, expected);
}
