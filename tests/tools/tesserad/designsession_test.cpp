// The stand-in server's design session, driven call by call as the
// dispatcher would: what each call does to the design, to the file on disk
// and to the notifications of each client.
#include "tools/tesserad/connectionhandler.h"
#include "tools/tesserad/designsession.h"
#include "tools/tesserad/designxml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lvx::standin {
namespace {

using rpc::ResponseType;

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DesignSessionTest : public ::testing::Test
{
protected:
    QString designPath() const { return m_dir.filePath(m_designName); }

    void writeDesign(const DesignModel& model) { ASSERT_EQ(design_xml::writeFile(designPath(), model), QString()); }

    void writeRaw(const QByteArray& text)
    {
        QFile file(designPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::unique_ptr<DesignSession> open(const FaultScript& faults = {})
    {
        return std::make_unique<DesignSession>(
            DesignSession::Settings{designPath(), false, {}, {}, faults, m_dir.filePath("server.log")});
    }

    std::unique_ptr<DesignSession> create(const QStringList& partNumbers)
    {
        return std::make_unique<DesignSession>(
            DesignSession::Settings{designPath(), true, partNumbers, {}, {}, m_dir.filePath("server.log")});
    }

    DesignModel onDisk() const
    {
        const Result<DesignModel> read = design_xml::readFile(designPath());
        return read.ok() ? read.value() : DesignModel{};
    }

    static DesignModel designWithPersonality()
    {
        DesignModel model = DesignModel::withDevices({"MCU-1", "CO-1"});
        model.personalities = {{"device0", "uart[0]", "uart-1.0", {{"baud", "9600"}}}};
        return model;
    }

    QTemporaryDir m_dir;
    QString m_designName = QStringLiteral("app.norda");
};

TEST_F(DesignSessionTest, CreateWritesTheDesignAtOnce)
{
    const auto session = create({"MCU-1", "CO-1"});
    EXPECT_EQ(session->loadError(), QString());
    EXPECT_EQ(onDisk(), DesignModel::withDevices({"MCU-1", "CO-1"}));
    EXPECT_EQ(session->initialize(kApiVersion, "test", 1).type, ResponseType::OK);
    EXPECT_FALSE(session->isModified());

    const auto devices = session->devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "device0");
    EXPECT_EQ(devices[0].mpn, "MCU-1");
    EXPECT_EQ(devices[0].category, "mcu");
}

TEST_F(DesignSessionTest, CreateNeverOverwritesAnExistingFile)
{
    writeRaw("precious");
    const auto session = create({"MCU-1"});
    EXPECT_TRUE(session->loadError().contains("already exists")) << session->loadError().toStdString();
    EXPECT_EQ(session->save(true).type, ResponseType::ERROR);
    EXPECT_EQ(fileContent(designPath()), "precious");
}

TEST_F(DesignSessionTest, InitializeChecksTheInterfaceVersion)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const rpc::Response wrong = session->initialize(3, "test", 1);
    EXPECT_EQ(wrong.type, ResponseType::ERROR);
    EXPECT_EQ(wrong.message, "The client speaks interface version 3, but this server speaks version 4.");
    EXPECT_EQ(session->initialize(4, "test", 1).type, ResponseType::OK);
}

TEST_F(DesignSessionTest, BadDesignIsReportedAndNeverTouched)
{
    const QByteArray bad = "<design formatVersion=\"2\"><devices><device id=\"d\"/></devices></design>";
    writeRaw(bad);
    const auto session = open();
    const rpc::Response answer = session->initialize(kApiVersion, "test", 1);
    EXPECT_EQ(answer.type, ResponseType::ERROR);
    EXPECT_NE(answer.message.find("is not a valid design: line 1"), std::string::npos) << answer.message;
    EXPECT_NE(answer.message.find("\"mpn\""), std::string::npos) << answer.message;

    // Nothing that writes gets through, and nothing is generated.
    EXPECT_EQ(session->save(true).type, ResponseType::ERROR);
    EXPECT_EQ(session->setDevices({"X"}).type, ResponseType::ERROR);
    EXPECT_EQ(session->generateCode("").type, ResponseType::ERROR);
    EXPECT_EQ(session->restoreSnapshot(design_xml::serialize(DesignModel{}).toStdString()).type, ResponseType::ERROR);
    EXPECT_EQ(fileContent(designPath()), bad);
    EXPECT_FALSE(QDir(m_dir.filePath("GeneratedSource")).exists());
}

TEST_F(DesignSessionTest, OlderFormatWarnsAndSavesOnlyWhenForced)
{
    // The file's name is quoted as written, placeholders and all.
    for (const char* name : {"app.norda", "app%2%1.norda"}) {
        SCOPED_TRACE(name);
        m_designName = QString::fromUtf8(name);
        DesignModel old = designWithPersonality();
        old.formatVersion = 1;
        writeDesign(old);
        const QByteArray before = fileContent(designPath());
        const auto session = open();

        const rpc::FilePropertyMessages messages = session->filePropertyMessages();
        ASSERT_TRUE(messages.__isset.warningFormatChangeOnSaveMsg);
        EXPECT_EQ(messages.warningFormatChangeOnSaveMsg,
                  "Saving \"" + std::string(name)
                      + "\" changes its file format from version 1 to version 2; older tools cannot open it afterwards.");
        EXPECT_FALSE(messages.__isset.infoForLastSaveWithMsg);

        const rpc::Response refused = session->save(false);
        EXPECT_EQ(refused.type, ResponseType::ERROR);
        EXPECT_EQ(refused.message, messages.warningFormatChangeOnSaveMsg);
        EXPECT_EQ(fileContent(designPath()), before);

        EXPECT_EQ(session->save(true).type, ResponseType::OK);
        EXPECT_EQ(onDisk().formatVersion, kCurrentDesignFormatVersion);
        EXPECT_FALSE(session->filePropertyMessages().__isset.warningFormatChangeOnSaveMsg);
        EXPECT_EQ(session->save(false).type, ResponseType::OK);
    }
}

TEST_F(DesignSessionTest, SetDevicesChangesTheDesignAndTellsEveryClient)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int first = session->openConnection();
    const int second = session->openConnection();

    rpc::Fixit fixit;
    fixit.action = rpc::FixitAction::SET_DEVICES;
    fixit.__set_devices({"MCU-1", "CO-2"});
    EXPECT_EQ(session->applyFixits({fixit}).type, ResponseType::OK);
    EXPECT_TRUE(session->isModified());
    EXPECT_EQ(session->devices()[1].mpn, "CO-2");
    EXPECT_EQ(onDisk(), designWithPersonality()); // not saved yet

    for (const int connection : {first, second}) {
        SCOPED_TRACE(connection);
        const auto messages = session->takeMessages(connection);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].type, rpc::ServerMessageType::DEVICES_CHANGED);
        const std::map<std::string, std::string> mapping = {{"device0", "MCU-1"}, {"device1", "CO-2"}};
        EXPECT_EQ(messages[0].deviceMapping, mapping);
        EXPECT_EQ(messages[1].type, rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
        EXPECT_TRUE(session->takeMessages(connection).empty());
    }

    // The same devices again change nothing and tell nobody anything.
    EXPECT_EQ(session->setDevices({"MCU-1", "CO-2"}).type, ResponseType::OK);
    EXPECT_TRUE(session->takeMessages(first).empty());
}

TEST_F(DesignSessionTest, FixitsApplyAllOrNothing)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    rpc::Fixit setDevices;
    setDevices.action = rpc::FixitAction::SET_DEVICES;
    setDevices.__set_devices({"OTHER"});
    rpc::Fixit setParameter;
    setParameter.action = rpc::FixitAction::PARAMETER_VALUE;
    rpc::Fixit noDevices;
    noDevices.action = rpc::FixitAction::SET_DEVICES;

    struct Case
    {
        const char* name;
        std::vector<rpc::Fixit> fixits;
        const char* message;
    };
    const Case cases[] = {
        {"unsupported action after a good one", {setDevices, setParameter},
         "The fix-it action PARAMETER_VALUE is not supported by this server."},
        {"empty device list", {noDevices}, "A design needs at least one device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rpc::Response response = session->applyFixits(c.fixits);
        EXPECT_EQ(response.type, ResponseType::ERROR);
        EXPECT_EQ(response.message, c.message);
        EXPECT_FALSE(session->isModified());
    }
}

TEST_F(DesignSessionTest, LastClientLeavingDropsUnsavedEdits)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int first = session->openConnection();
    const int second = session->openConnection();
    session->setDevices({"SAVED"});
    EXPECT_EQ(session->save(false).type, ResponseType::OK);
    session->setDevices({"UNSAVED"});
    session->setMpnsToVerify({"EXPECTED"});

    session->closeConnection(first);
    EXPECT_EQ(session->devices()[0].mpn, "UNSAVED"); // a client is still there
    EXPECT_EQ(session->notices().size(), 1u);
    session->closeConnection(second);
    EXPECT_EQ(session->devices()[0].mpn, "SAVED");
    EXPECT_FALSE(session->isModified());
    // Nor does the next client see the devices the last one expected.
    EXPECT_TRUE(session->notices().empty());
}

TEST_F(DesignSessionTest, OneClientAtATimeHoldsTheEditPermission)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int first = session->openConnection();
    const int second = session->openConnection();
    EXPECT_EQ(session->acquireEditPermission(first).type, ResponseType::OK);
    EXPECT_EQ(session->acquireEditPermission(first).type, ResponseType::OK);
    const rpc::Response refused = session->acquireEditPermission(second);
    EXPECT_EQ(refused.type, ResponseType::ERROR);
    EXPECT_EQ(refused.message, "Another client holds the edit permission for this design.");
    session->closeConnection(first);
    EXPECT_EQ(session->acquireEditPermission(second).type, ResponseType::OK);
}

TEST_F(DesignSessionTest, ExpectedDevicesThatDifferGiveANoticeWithItsFix)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    EXPECT_TRUE(session->notices().empty());

    session->setMpnsToVerify({"co-1", "mcu-1"}); // order and case do not matter
    EXPECT_TRUE(session->notices().empty());

    session->setMpnsToVerify({"MCU-2"});
    const auto notices = session->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].severity, rpc::NoticeSeverity::ERROR);
    EXPECT_EQ(notices[0].message, "The design's devices (MCU-1, CO-1) differ from the expected devices (MCU-2).");
    ASSERT_EQ(notices[0].fixits.size(), 1u);
    const rpc::Fixit& fix = notices[0].fixits[0];
    EXPECT_EQ(fix.action, rpc::FixitAction::SET_DEVICES);
    EXPECT_EQ(fix.description, "Change devices to: MCU-2");

    EXPECT_EQ(session->applyFixits({fix}).type, ResponseType::OK);
    EXPECT_TRUE(session->notices().empty());
}

TEST_F(DesignSessionTest, SnapshotRestoresTheDesign)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int connection = session->openConnection();
    const std::string snapshot = session->takeSnapshot();
    session->setDevices({"OTHER"});
    session->takeMessages(connection);

    EXPECT_EQ(session->restoreSnapshot(snapshot).type, ResponseType::OK);
    EXPECT_FALSE(session->isModified());
    EXPECT_EQ(session->takeMessages(connection).size(), 2u);

    const rpc::Response bad = session->restoreSnapshot("<design>");
    EXPECT_EQ(bad.type, ResponseType::ERROR);
    EXPECT_EQ(bad.message.rfind("The snapshot cannot be restored: ", 0), 0u) << bad.message;
    EXPECT_FALSE(session->isModified());
}

TEST_F(DesignSessionTest, GeneratesCodeFromTheEditedDesign)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    session->setDevices({"EDITED"});
    struct Case
    {
        std::string overridePath;
        QString folder;
    };
    const Case cases[] = {{"", m_dir.filePath("GeneratedSource")}, {"out/gen", m_dir.filePath("out/gen")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overridePath);
        EXPECT_EQ(session->generateCode(c.overridePath).type, ResponseType::OK);
        EXPECT_TRUE(fileContent(QDir(c.folder).filePath("design_config.c")).contains("\"EDITED\""));
        EXPECT_TRUE(QFile::exists(QDir(c.folder).filePath("design_config.h")));
    }
}

TEST_F(DesignSessionTest, PersonalitiesAreReportedCurrent)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const rpc::UpdatePersonalitiesResponse update = session->updatePersonalities(false);
    EXPECT_EQ(update.response.type, ResponseType::OK);
    ASSERT_TRUE(update.__isset.migrationResults);
    ASSERT_EQ(update.migrationResults.size(), 1u);
    EXPECT_EQ(update.migrationResults[0].displayName, "device0 uart[0]");
    EXPECT_EQ(update.migrationResults[0].status, rpc::MigrationStatus::NO_CHANGE_REQUIRED);
}

TEST_F(DesignSessionTest, ScriptedFaultsRefuseWithoutSideEffects)
{
    writeDesign(designWithPersonality());
    const QByteArray before = fileContent(designPath());
    FaultScript faults;
    faults.refuseSave = faults.failCodeGeneration = faults.refuseEditPermission = faults.failPersonalityUpdate = true;
    const auto session = open(faults);
    const int connection = session->openConnection();

    struct Case
    {
        const char* name;
        rpc::Response response;
        const char* message;
    };
    const Case cases[] = {
        {"save", session->save(true), "Saving is refused (scripted fault)."},
        {"code generation", session->generateCode(""), "Code generation failed (scripted fault)."},
        {"edit permission", session->acquireEditPermission(connection),
         "The edit permission is refused (scripted fault)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.response.type, ResponseType::ERROR);
        EXPECT_EQ(c.response.message, c.message);
    }
    EXPECT_EQ(fileContent(designPath()), before);
    EXPECT_FALSE(QDir(m_dir.filePath("GeneratedSource")).exists());

    const rpc::UpdatePersonalitiesResponse update = session->updatePersonalities(false);
    ASSERT_EQ(update.migrationResults.size(), 1u);
    EXPECT_EQ(update.migrationResults[0].status, rpc::MigrationStatus::FAILED);

    // Without personalities the failure shows in the response itself.
    session->setDevices({"OTHER"});
    EXPECT_EQ(session->updatePersonalities(false).response.type, ResponseType::ERROR);
}

TEST_F(DesignSessionTest, CallsBeyondTheServersKnowledgeChangeNothing)
{
    writeDesign(designWithPersonality());
    DesignSession session({designPath(), false, {}, {}, {}, m_dir.filePath("server.log")});
    ConnectionHandler handler(session, session.openConnection());
    rpc::Response response;
    handler.setParameters(response, rpc::LocationInfo{}, {{"baud", "1"}});
    EXPECT_EQ(response.type, ResponseType::ERROR);
    EXPECT_EQ(response.message, "'setParameters' is not supported by this configuration server.");
    EXPECT_FALSE(session.isModified());

    std::vector<rpc::LocationInfo> locations;
    handler.getLocations(locations, "device0", false, {});
    EXPECT_TRUE(locations.empty());

    rpc::LocationInfo memory;
    handler.getMemoryLocation(memory, "device0");
    EXPECT_EQ(memory.deviceId, "device0");
    EXPECT_EQ(memory.id, "");
}

} // namespace
} // namespace lvx::standin
