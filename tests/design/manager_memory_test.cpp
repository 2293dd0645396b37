// The memory export that opening a design runs for each device with a memory
// location: through the binding's tool database to the helper exporter, for a
// device of the generated sample library, served by a scripted server.
#include "designhost.h"
#include "scriptedserver.h"

#include "binding/lvxenv.h"
#include "codegen/memorymodel.h"
#include "devicedb/catalog/dccatalog.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace lvxtest::design {
namespace {

using norda::config_toolkit::ZvLibraryInfo;
using norda::config_toolkit::ZvLvxEnv;
using norda::config_toolkit::devicedb::ZvDcCatalog;

// A binding whose tools folder holds one tool with a memory-export program
// (the helper exporter, for "<design>.memcfg"), and the sample library.
class MemoryExportAtOpenTest : public ::testing::Test
{
protected:
    // Each step feeds a later one: the home gives the folders, the tools folder holds the tool and
    // its exporter, and the library gives the part number. The binding comes last because its
    // arguments carry the path of the tools folder.
    MemoryExportAtOpenTest()
    {
        m_home.useSettingsFile();
        m_registries = std::make_unique<lvxtest::ScopedPackRegistryDirs>(m_home.filePath("user"),
                                                                         m_home.filePath("all"));
        const QString tools = lvxtest::makeToolsFolder(m_home.path(), "tools_1.0");
        // The "memcfg" extension matches the design.memcfg that writeConfigFile() puts beside the
        // design, and "exe" must equal the name of the link made below in the tool's folder.
        const QJsonObject program{{"id", "exporter-export"},
                                  {"exe", "memexport"},
                                  {"display-name", "Export"},
                                  {"type", "none"},
                                  {"short-name", "exporter"},
                                  {"extensions", QJsonArray{"memcfg"}},
                                  {"export-memory", "--config $$CONFIG_FILE$$ --output $$OUTPUT_FILE$$"}};
        const QJsonObject props{{"core", QJsonObject{{"id", "exporter"}, {"name", "exporter"}, {"version", "1.0"}}},
                                {"opt", QJsonObject{{"programs", QJsonArray{program}}}}};
        const QString propsPath = lvxtest::writeToolFolder(tools, "exporter", QJsonDocument(props).toJson());
        QFile::link(QStringLiteral(LVX_MEMEXPORT_HELPER), QFileInfo(propsPath).dir().filePath("memexport"));

        const auto written = norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(),
                                                              m_home.filePath("libs"));
        // A library that could not be written leaves m_partNumber empty, and so does one without
        // devices, since value(0) gives an empty string for an empty list. The test checks for
        // that before anything else.
        if (written.hasValue()) {
            m_descriptionPaths = written.value().descriptionPaths;
            m_partNumber = written.value().deviceNames.value(0);
        }
        m_binding = std::make_unique<ScopedDesignBinding>(
            QStringList{"prog", QStringLiteral("@TEST_TOOLS_DIR=") + tools});
    }

    std::vector<std::string> libraryPaths() const
    {
        std::vector<std::string> paths;
        for (const QString &path : m_descriptionPaths)
            paths.push_back(path.toStdString());
        return paths;
    }
    // The exporter's arguments land here, outside the design folder, so the file's existence shows
    // that an export ran. All cases share the one path, so it has to be removed before each open.
    QString recordPath() const { return m_home.filePath("records/design.args"); }

    // The configuration file beside the design tells the exporter to record
    // its arguments and export one external memory.
    void writeConfigFile(const QString &designFolder) const
    {
        QDir().mkpath(m_home.filePath("records"));
        lvxtest::writeTextFile(QDir(designFolder).filePath("design.memcfg"),
                               "record=" + recordPath().toUtf8() + "\nexternal=ext\n");
    }

    QStringList m_descriptionPaths;
    QString m_partNumber;

private:
    // Members are destroyed in reverse order, so the binding goes first and the home, whose
    // folders it was given, goes last.
    lvxtest::TemporaryHome m_home;
    std::unique_ptr<lvxtest::ScopedPackRegistryDirs> m_registries;
    std::unique_ptr<ScopedDesignBinding> m_binding;
};

TEST_F(MemoryExportAtOpenTest, DevicesWithANamedMemoryLocationExportTheirMemoriesAtOpen)
{
    ASSERT_FALSE(m_partNumber.isEmpty());
    struct Case
    {
        const char *name;
        const char *location;
        bool knownDevice;
        bool generatedSource;
        bool exports;
    };
    // An export needs both a location name and a device the catalog knows; the GeneratedSource
    // folder decides only whether a cache is left. The second row therefore expects a record but
    // no cache file.
    const Case cases[] = {
        {"named location, cache folder", "memory", true, true, true},
        {"named location, no cache folder", "memory", true, false, true},
        {"location without name", "", true, true, false},
        {"device the catalog lacks", "memory", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the third case would find the record of the second and look as if it had
        // exported.
        QFile::remove(recordPath());
        const std::string partNumber = c.knownDevice ? m_partNumber.toStdString() : "NOT-IN-LIBRARY";
        ScriptedServerFixture fixture(
            nullptr,
            [&](ScriptedHandler &server) {
                server.scriptDevices({partNumber});
                server.scriptLibraryPaths(libraryPaths());
                server.scriptMemoryLocation("device0", c.location);
            },
            [&](const QString &folder) {
                writeConfigFile(folder);
                if (c.generatedSource)
                    QDir(folder).mkpath("GeneratedSource");
            });
        ASSERT_TRUE(fixture.opened) << fixture.prompts->lines.join('\n').toStdString();
        // The location is asked for once even where no export follows, so a missing record is not
        // due to a question that was never put.
        EXPECT_EQ(fixture.handler->callCount("getMemoryLocation device0"), 1);

        EXPECT_EQ(QFileInfo::exists(recordPath()), c.exports);
        const QFileInfo design(fixture.design);
        const QString cache = design.dir().filePath("GeneratedSource/design.memcfg.memory-export");
        EXPECT_EQ(QFileInfo::exists(cache), c.exports && c.generatedSource);
        // Opening must not create the folder itself: in the second case it is still absent after
        // the export.
        EXPECT_EQ(QFileInfo::exists(design.dir().filePath("GeneratedSource")), c.generatedSource);
        if (!c.exports)
            continue;

        // The binding keeps the model of the open until the design closes;
        // models are kept per device name, so a catalog of the test's own
        // finds it.
        ZvDcCatalog catalog(ZvLibraryInfo(0, m_descriptionPaths));
        // Only rows with a known device get this far, so m_partNumber is the name the server was
        // given.
        const auto *device = catalog.findDevice(m_partNumber);
        ASSERT_NE(device, nullptr);
        const auto opened = ZvLvxEnv::memoryModel(*device, design);
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->exportErrors().isEmpty());
        // With the record of the open gone, a file found after loadMemories() could only come from
        // a second export.
        QFile::remove(recordPath());
        const auto memories = opened->loadMemories();
        ASSERT_TRUE(memories.hasValue()) << memories.status().message().toStdString();
        EXPECT_TRUE(memories.value().memoryIds().contains("ext"));
        EXPECT_FALSE(QFileInfo::exists(recordPath())) << "the model of the open exported already";

        ASSERT_TRUE(fixture.manager->closeDesign());
        // The old model is still held by opened, so a new one cannot reuse its address and
        // differing pointers do mean differing models.
        EXPECT_NE(ZvLvxEnv::memoryModel(*device, design).get(), opened.get());
        // The lookup just above ran after the close, so its model would otherwise be kept under
        // the same device name when the next case opens its design.
        ZvLvxEnv::clearMemoryModels();
    }
}

} // namespace
} // namespace lvxtest::design
