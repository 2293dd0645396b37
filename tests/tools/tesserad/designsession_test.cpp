// The stand-in server's design session, driven call by call as the
// dispatcher would: what each call does to the design, to the file on disk
// and to the notifications of each client.
#include "tests/tools/tesserad/designsizes.h"
#include "tools/tesserad/connectionhandler.h"
#include "tools/tesserad/designsession.h"
#include "tools/tesserad/designsnapshot.h"
#include "tools/tesserad/designxml.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace lvx::standin {
namespace {

using rpc::ResponseType;

// The marker keeps a missing file apart from an empty one. Two reads of a missing file still
// compare equal, which lets the disk tests use one comparison before and after a call, whether the
// file was changed or deleted.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The design a snapshot holds; none for one that cannot be read.
std::optional<DesignModel> designOf(const std::string& snapshot)
{
    // An empty optional compares unequal to every model, so an unreadable snapshot fails a
    // comparison with an expected design instead of passing as an empty design.
    const Result<DesignSnapshot> read = design_snapshot::parse(snapshot);
    return read.ok() ? std::optional<DesignModel>(read.value().model) : std::nullopt;
}

// Each test gets a folder of its own through the fixture. The helpers work out the design path
// from m_designName at each call, so changing the name moves all of them to another file, while a
// session already opened keeps the path it was given.
class DesignSessionTest : public ::testing::Test
{
protected:
    QString designPath() const { return m_dir.filePath(m_designName); }

    // writeFile() answers with an error text that is empty on success. A failed ASSERT leaves only
    // this helper: the test is marked as failed but runs on, so later failures may just follow
    // from this one.
    void writeDesign(const DesignModel& model) { ASSERT_EQ(design_xml::writeFile(designPath(), model), QString()); }

    // Puts bytes on disk without the serializer, which is how broken, compact or oversized files
    // get there. The file is closed when the helper returns, so the content is complete before a
    // session reads it.
    void writeRaw(const QByteArray& text)
    {
        QFile file(designPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Settings is filled by position, here, in create() and in the last test of this file, so a
    // change to the order of its fields has to be followed in all three places. The false here and
    // the true in create() choose between using the file that is there and making a new one from
    // part numbers.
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

    // A file that cannot be read gives a default model, not a failure. Compare the result with a
    // design that has devices; a comparison with an empty design would pass for a broken file too.
    DesignModel onDisk() const
    {
        const Result<DesignModel> read = design_xml::readFile(designPath());
        return read.ok() ? read.value() : DesignModel{};
    }

    // The only personality sits on device0. Replacing just the second device therefore keeps it,
    // while a list that starts with another part number drops it; several tests below rely on one
    // or the other.
    static DesignModel designWithPersonality()
    {
        DesignModel model = DesignModel::withDevices({"MCU-1", "CO-1"});
        model.personalities = {{"device0", "uart[0]", "uart-1.0", {{"baud", "9600"}}}};
        return model;
    }

    QTemporaryDir m_dir;
    QString m_designName = QStringLiteral("app.norda");
};

// What clients of one server see when the design file changes on disk
// between them, and whose edits a call may touch. The server stays up
// between clients as it does between command-line runs.
class DesignFileOnDiskTest : public DesignSessionTest
{
protected:
    // A design of its own for each row of a table: one folder each.
    void startRow(const char* name, bool throughLink)
    {
        // The row's name becomes its folder, so "edited in place" uses edited-in-place/app.norda.
        // Names must differ within a test: a second row of the same name would meet the files of
        // the first, and creating the link would fail because the path is already taken.
        m_designName = QStringLiteral("%1/app.norda").arg(QLatin1String(name).toString().replace(' ', '-'));
        ASSERT_TRUE(QDir().mkpath(folder()));
        if (!throughLink) {
            writeDesign(DesignModel::withDevices({"OLD"}));
            return;
        }
        ASSERT_EQ(design_xml::writeFile(inFolder("a.norda"), DesignModel::withDevices({"OLD"})), QString());
        // The link's target is relative, so it is resolved from the folder that holds the link and
        // not from the folder the test runs in.
        ASSERT_TRUE(QFile::link("a.norda", designPath()));
    }

    QString folder() const { return QFileInfo(designPath()).absolutePath(); }
    QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }
    QByteArray generatedCode() const { return fileContent(inFolder("GeneratedSource/design_config.c")); }
    // The existence check follows links. A link whose target was removed counts as leading nowhere
    // although the link itself is still there, so the rows "deleted" and "link target deleted"
    // give the same answer.
    bool designPathLeadsNowhere() const { return !QFileInfo::exists(designPath()); }

    // Rewrites the file where it is: same inode, new content.
    void editInPlace(const DesignModel& model)
    {
        QFile file(designPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(design_xml::serialize(model));
    }
    // Another file takes the design's name, as a checkout or an editor's save does.
    void replaceFile(const DesignModel& model) { writeDesign(model); }
    void deleteFile() { ASSERT_TRUE(QFile::remove(designPath())); }
    // The design path, a link to a.norda, is made to lead to b.norda.
    void repointLink(const DesignModel& model)
    {
        // The new target is written first and the old link removed before the new one is made,
        // because QFile::link() does not replace an existing name. Removing the path removes the
        // link and not what it points to: a.norda stays with its old content, and tests check that
        // a save does not reach it.
        ASSERT_EQ(design_xml::writeFile(inFolder("b.norda"), model), QString());
        ASSERT_TRUE(QFile::remove(designPath()));
        ASSERT_TRUE(QFile::link("b.norda", designPath()));
    }

    // The part numbers of the design as `connection` reads it.
    static QStringList partNumbers(const DesignSession& session, int connection)
    {
        QStringList result;
        for (const rpc::DeviceDesc& device : session.devices(connection))
            result.append(QString::fromStdString(device.mpn));
        return result;
    }

    // The whole text is compared, path included. It is expected whenever something is still at the
    // path, even in the "broken" row, where that something is no valid design.
    std::string changedText() const
    {
        return "'" + designPath().toStdString() + "' changed on disk since it was read; it was not saved.";
    }
    std::string deletedText() const
    {
        return "'" + designPath().toStdString() + "' was deleted since it was read; it was not saved.";
    }
};

// startRow() writes a design whose only device is OLD, so one part number is enough to tell which
// version of the file a client reads or code was generated from.
const DesignModel kNewOnDisk = DesignModel::withDevices({"NEW"});

// Declared ahead because the two types need each other: a DiskChange holds a function that takes
// the fixture, and the fixture returns a table of DiskChange.
class DiskChanges;

// The ways a design file changes on disk behind the server's back.
struct DiskChange
{
    const char* name;
    bool throughLink; // the design path is a link to a.norda
    // Takes the fixture as an argument because the table is built in a static method and has no
    // fixture to capture. The functions are written inside DiskChanges, which gives them access to
    // its protected helpers.
    std::function<void(DiskChanges&)> apply;
    bool readable;    // afterwards the path leads to a design holding kNewOnDisk
    bool deleted;     // afterwards the path leads nowhere
};

class DiskChanges : public DesignFileOnDiskTest
{
protected:
    static std::vector<DiskChange> changes()
    {
        // The two flags at the end are not opposites. The first three rows leave a readable
        // design, the two deletions leave nothing at the path, and "broken" is neither: a file is
        // there, but it holds no design. Tests pick the expected error from the combination.
        return {
            {"edited in place", false, [](DiskChanges& t) { t.editInPlace(kNewOnDisk); }, true, false},
            {"replaced by another file", false, [](DiskChanges& t) { t.replaceFile(kNewOnDisk); }, true, false},
            {"link re-pointed", true, [](DiskChanges& t) { t.repointLink(kNewOnDisk); }, true, false},
            {"deleted", false, [](DiskChanges& t) { t.deleteFile(); }, false, true},
            {"link target deleted", true, [](DiskChanges& t) { ASSERT_TRUE(QFile::remove(t.inFolder("a.norda"))); },
             false, true},
            {"broken", false, [](DiskChanges& t) { t.writeRaw("<design"); }, false, false},
        };
    }
};

// Pairs a connection with the handler that a dispatcher would call for it. Going out of scope does
// not end the connection; a test that wants the client to leave has to call closeConnection()
// itself.
struct Client
{
    explicit Client(DesignSession& session) : id(session.openConnection()), handler(session, id) {}

    // Must stay declared before the handler. Members are initialised in the order of their
    // declaration, and the handler is constructed from this value.
    int id;
    ConnectionHandler handler;
};

TEST_F(DesignSessionTest, CreateWritesTheDesignAtOnce)
{
    const auto session = create({"MCU-1", "CO-1"});
    EXPECT_EQ(session->loadError(), QString());
    // Checked before any client connects: the file is written when the session is created, not by
    // the first client or the first save. This is also why the design does not count as modified
    // below.
    EXPECT_EQ(onDisk(), DesignModel::withDevices({"MCU-1", "CO-1"}));
    const int client = session->openConnection();
    EXPECT_EQ(session->initialize(client, kApiVersion, "test", 1).type, ResponseType::OK);
    EXPECT_FALSE(session->isModified(client));

    const auto devices = session->devices(client);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "device0");
    EXPECT_EQ(devices[0].mpn, "MCU-1");
    EXPECT_EQ(devices[0].category, "mcu");
}

TEST_F(DesignSessionTest, CreateNeverOverwritesAnExistingFile)
{
    // The content is no valid design either, so the error has to come from finding a file at all
    // and not from parsing it.
    writeRaw("precious");
    const auto session = create({"MCU-1"});
    const int client = session->openConnection();
    EXPECT_TRUE(session->loadError().contains("already exists")) << session->loadError().toStdString();
    // After a failed creation the session stays usable for calls, so the forced save is the way
    // the existing file could still be lost; it must be refused as well.
    EXPECT_EQ(session->save(client, true).type, ResponseType::ERROR);
    EXPECT_EQ(fileContent(designPath()), "precious");
}

TEST_F(DesignSessionTest, InitializeChecksTheInterfaceVersion)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int client = session->openConnection();
    const rpc::Response wrong = session->initialize(client, 3, "test", 1);
    EXPECT_EQ(wrong.type, ResponseType::ERROR);
    // Both numbers are written out, so a new interface version means changing this text and the
    // call below. The refusal does not end the connection: the same client then succeeds with
    // version 4.
    EXPECT_EQ(wrong.message, "The client speaks interface version 3, but this server speaks version 4.");
    EXPECT_EQ(session->initialize(client, 4, "test", 1).type, ResponseType::OK);
}

TEST_F(DesignSessionTest, BadDesignIsReportedAndNeverTouched)
{
    const QByteArray bad = "<design formatVersion=\"2\"><devices><device id=\"d\"/></devices></design>";
    writeRaw(bad);
    const auto session = open();
    const int client = session->openConnection();
    const rpc::Response answer = session->initialize(client, kApiVersion, "test", 1);
    EXPECT_EQ(answer.type, ResponseType::ERROR);
    EXPECT_NE(answer.message.find("is not a valid design: line 1"), std::string::npos) << answer.message;
    EXPECT_NE(answer.message.find("\"mpn\""), std::string::npos) << answer.message;

    // Nothing that writes gets through, and nothing is generated.
    EXPECT_EQ(session->save(client, true).type, ResponseType::ERROR);
    EXPECT_EQ(session->setDevices(client, {"X"}).type, ResponseType::ERROR);
    EXPECT_EQ(session->generateCode(client, "").type, ResponseType::ERROR);
    EXPECT_EQ(session->restoreSnapshot(client, design_xml::serialize(DesignModel{}).toStdString()).type,
              ResponseType::ERROR);
    EXPECT_EQ(fileContent(designPath()), bad);
    EXPECT_FALSE(QDir(m_dir.filePath("GeneratedSource")).exists());
}

TEST_F(DesignSessionTest, OlderFormatWarnsAndSavesOnlyWhenForced)
{
    // The file's name is quoted as written, placeholders and all.
    for (const char* name : {"app.norda", "app%2%1.norda"}) {
        SCOPED_TRACE(name);
        // The second name holds "%2%1", which would be filled in if the message were built by
        // replacing placeholders one after another with the file name among the earlier values.
        // Both files lie side by side in the test's folder, each with a session of its own.
        m_designName = QString::fromUtf8(name);
        DesignModel old = designWithPersonality();
        // The writer puts out the version the model carries and does not raise it by itself, which
        // is what makes it possible to lay down an old file here.
        old.formatVersion = 1;
        writeDesign(old);
        const QByteArray before = fileContent(designPath());
        const auto session = open();
        const int client = session->openConnection();

        const rpc::FilePropertyMessages messages = session->filePropertyMessages();
        ASSERT_TRUE(messages.__isset.warningFormatChangeOnSaveMsg);
        EXPECT_EQ(messages.warningFormatChangeOnSaveMsg,
                  "Saving \"" + std::string(name)
                      + "\" changes its file format from version 1 to version 2; older tools cannot open it afterwards.");
        EXPECT_FALSE(messages.__isset.infoForLastSaveWithMsg);

        // The unforced save is refused with the very text of the warning, so a client that never
        // asked for the messages still learns why. The file must not have been touched by then.
        const rpc::Response refused = session->save(client, false);
        EXPECT_EQ(refused.type, ResponseType::ERROR);
        EXPECT_EQ(refused.message, messages.warningFormatChangeOnSaveMsg);
        EXPECT_EQ(fileContent(designPath()), before);

        EXPECT_EQ(session->save(client, true).type, ResponseType::OK);
        EXPECT_EQ(onDisk().formatVersion, kCurrentDesignFormatVersion);
        // The forced save has raised the format to version 2, so there is nothing left to warn
        // about and the next save needs no force.
        EXPECT_FALSE(session->filePropertyMessages().__isset.warningFormatChangeOnSaveMsg);
        EXPECT_EQ(session->save(client, false).type, ResponseType::OK);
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
    // Only the second part number differs. The personality on device0 therefore survives, and the
    // mapping checked below shows an unchanged and a changed device together.
    fixit.__set_devices({"MCU-1", "CO-2"});
    EXPECT_EQ(session->applyFixits(first, {fixit}).type, ResponseType::OK);
    EXPECT_TRUE(session->isModified(first));
    EXPECT_EQ(session->devices(first)[1].mpn, "CO-2");
    EXPECT_EQ(onDisk(), designWithPersonality()); // not saved yet

    // The client that made the change is told in the same way as the other. The mapping leads from
    // each old device id to its part number now, so the unchanged device0 is listed too. Device
    // changes come before the refresh request, and taking the messages empties the queue, so a
    // second call returns nothing.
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
    EXPECT_EQ(session->setDevices(first, {"MCU-1", "CO-2"}).type, ResponseType::OK);
    EXPECT_TRUE(session->takeMessages(first).empty());
}

TEST_F(DesignSessionTest, FixitsApplyAllOrNothing)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int client = session->openConnection();
    rpc::Fixit setDevices;
    setDevices.action = rpc::FixitAction::SET_DEVICES;
    // Differs from the design on disk on purpose: if this fix-it were applied before the
    // unsupported one is noticed, the design would count as modified and the check below would
    // fail.
    setDevices.__set_devices({"OTHER"});
    rpc::Fixit setParameter;
    setParameter.action = rpc::FixitAction::PARAMETER_VALUE;
    rpc::Fixit noDevices;
    // The device list is left out, and the answer is the one for an empty list. The design must
    // not end up without devices.
    noDevices.action = rpc::FixitAction::SET_DEVICES;

    struct Case
    {
        const char* name;
        std::vector<rpc::Fixit> fixits;
        const char* message;
    };
    // Both rows share one session. That works only because each refusal leaves the design as it
    // was; a row that changed it would also spoil the check of the next one.
    const Case cases[] = {
        {"unsupported action after a good one", {setDevices, setParameter},
         "The fix-it action PARAMETER_VALUE is not supported by this server."},
        {"empty device list", {noDevices}, "A design needs at least one device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rpc::Response response = session->applyFixits(client, c.fixits);
        EXPECT_EQ(response.type, ResponseType::ERROR);
        EXPECT_EQ(response.message, c.message);
        EXPECT_FALSE(session->isModified(client));
    }
}

TEST_F(DesignSessionTest, LeavingClientsTakeTheirEditsAndExpectedDevices)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int first = session->openConnection();
    const int second = session->openConnection();
    session->setDevices(first, {"SAVED"});
    EXPECT_EQ(session->save(first, false).type, ResponseType::OK);
    session->setDevices(first, {"UNSAVED"});
    session->setMpnsToVerify(second, {"EXPECTED"});

    // At this point SAVED is on disk and UNSAVED is only an edit of the first client. Its leaving
    // drops the edit but not the save, so the second client reads SAVED and sees nothing modified.
    // SAVED still differs from EXPECTED, which gives the one notice.
    session->closeConnection(first);
    EXPECT_EQ(session->devices(second)[0].mpn, "SAVED");
    EXPECT_FALSE(session->isModified(second));
    EXPECT_EQ(session->notices(second).size(), 1u);
    session->closeConnection(second);
    // Nor does the next client see the devices the last one expected.
    EXPECT_TRUE(session->notices(session->openConnection()).empty());
}

TEST_F(DesignSessionTest, OneClientAtATimeHoldsTheEditPermission)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int first = session->openConnection();
    const int second = session->openConnection();
    EXPECT_EQ(session->acquireEditPermission(first).type, ResponseType::OK);
    // Asking again while holding the permission is no error, so a client need not remember whether
    // it already has it. No edit is made in this test: the permission alone keeps the second
    // client out, and it is free again once the holder's connection closes.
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
    const int client = session->openConnection();
    EXPECT_TRUE(session->notices(client).empty());

    session->setMpnsToVerify(client, {"co-1", "mcu-1"}); // order and case do not matter
    EXPECT_TRUE(session->notices(client).empty());

    // The lists now differ, and the message names the design's devices in the design's own order,
    // followed by the expected ones. The notice carries the fix-it that resolves it: applied
    // unchanged, it sets the devices to MCU-2 and the notice is gone.
    session->setMpnsToVerify(client, {"MCU-2"});
    const auto notices = session->notices(client);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].severity, rpc::NoticeSeverity::ERROR);
    EXPECT_EQ(notices[0].message, "The design's devices (MCU-1, CO-1) differ from the expected devices (MCU-2).");
    ASSERT_EQ(notices[0].fixits.size(), 1u);
    const rpc::Fixit& fix = notices[0].fixits[0];
    EXPECT_EQ(fix.action, rpc::FixitAction::SET_DEVICES);
    EXPECT_EQ(fix.description, "Change devices to: MCU-2");

    EXPECT_EQ(session->applyFixits(client, {fix}).type, ResponseType::OK);
    EXPECT_TRUE(session->notices(client).empty());
}

// Each client's expected devices are its own: another client's give it no
// notice, and no fix-it to apply to its design, and they go with that client.
TEST_F(DesignSessionTest, ExpectedDevicesAreEachClientsOwn)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const auto noticesOf = [](Client& client) {
        std::vector<rpc::Notice> notices;
        client.handler.getNotices(notices);
        return notices;
    };
    rpc::Response response;
    Client editor(*session);
    // Expects exactly what the design holds, so this client has no notice of its own. If the
    // expected devices were shared, the other client's OTHER would give it one.
    editor.handler.setMpnsToVerify(response, {"MCU-1", "CO-1"});
    ASSERT_EQ(response.type, ResponseType::OK);
    {
        Client build(*session);
        build.handler.setMpnsToVerify(response, {"OTHER"});
        ASSERT_EQ(response.type, ResponseType::OK);
        const auto buildNotices = noticesOf(build);
        ASSERT_EQ(buildNotices.size(), 1u);
        EXPECT_EQ(buildNotices[0].message,
                  "The design's devices (MCU-1, CO-1) differ from the expected devices (OTHER).");
        EXPECT_TRUE(noticesOf(editor).empty());
        // The end of the block destroys the object but not the connection, so the client is made
        // to leave here. The client that joins next must not inherit its expected devices.
        session->closeConnection(build.id);
    }
    Client next(*session);
    EXPECT_TRUE(noticesOf(next).empty());
    EXPECT_TRUE(noticesOf(editor).empty());
}

TEST_F(DesignSessionTest, SnapshotRestoresTheDesign)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int connection = session->openConnection();
    const std::string snapshot = session->takeSnapshot(connection);
    session->setDevices(connection, {"OTHER"});
    // Empties the queue of the messages about the change, so the two counted after the restore
    // come from the restore alone.
    session->takeMessages(connection);

    EXPECT_EQ(session->restoreSnapshot(connection, snapshot).type, ResponseType::OK);
    // Restoring the saved design makes it unmodified again: what counts is whether the design
    // differs from the saved one, not whether it was ever changed.
    EXPECT_FALSE(session->isModified(connection));
    EXPECT_EQ(session->takeMessages(connection).size(), 2u);

    const rpc::Response bad = session->restoreSnapshot(connection, "<design>");
    EXPECT_EQ(bad.type, ResponseType::ERROR);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves the parser's own reason open.
    EXPECT_EQ(bad.message.rfind("The snapshot cannot be restored: ", 0), 0u) << bad.message;
    EXPECT_FALSE(session->isModified(connection));
}

// Designs at the reader's limits, changed as `-d` and a window change them:
// a change is made only where the design before and after it reads back
// once written, so each can be saved and the snapshot taken before it
// restores; a refused change names the file and the limit, and leaves the
// design, the file and the client's snapshots as they were.
TEST_F(DesignSessionTest, ChangesStayWithinWhatTheReaderReadsBack)
{
    using namespace designsizes;
    const qint64 cap = readerByteCap();
    const QString limit = QStringLiteral(" than the %1 allowed").arg(cap);
    struct Case
    {
        const char* what;
        QByteArray file;
        std::vector<std::string> devices; // set as `-d` does; empty: a snapshot of `restored` is restored
        QByteArray restored = {};
        const char* refusal = nullptr; // how the refusal starts; none: changed
    };
    // Leaves 40 bytes of room, less than one more device entry takes once written. The file itself
    // is readable, so only the change can be refused.
    const QByteArray underCap = design_xml::serialize(designWrittenAs(cap - 40));
    // The two refusals mean different things. "was not changed" stands for a result that would be
    // too large. "cannot be changed" stands for a design that is already too large once the server
    // writes it, so even the row that removes devices is refused: the snapshot of the state before
    // could not be restored. The second row shows that the limit itself is still allowed, since a
    // design written at exactly the cap opens and can be changed and saved.
    const Case cases[] = {
        {"written 40 bytes under the cap, a device added", underCap, {"MCU-1", "NR20-RADIO"}, {},
         "The design \"%1\" was not changed"},
        {"written at the cap, the device replaced by a shorter part number",
         design_xml::serialize(designWrittenAs(cap)), {"MCU"}},
        {"compact, '>' in its values, a device added", compactDesignGrowingWhenWritten(), {"MCU-1", "NR20-RADIO"},
         {}, "The design \"%1\" cannot be changed"},
        {"compact, '>' in its values, the devices removed but one", compactDesignGrowingWhenWritten(), {"MCU-2"}, {},
         "The design \"%1\" cannot be changed"},
        {"a compact snapshot past the cap once written", underCap, {}, compactDesignGrowingWhenWritten(),
         "The design \"%1\" was not changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(c.file);
        const auto session = open();
        const int window = session->openConnection();
        ASSERT_EQ(session->initialize(window, kApiVersion, "window", 1).type, ResponseType::OK);
        const std::string before = session->takeSnapshot(window);

        // An empty device list marks the rows that restore a snapshot. It cannot be meant as a
        // change, because a design without devices is refused anyway.
        const rpc::Response changed = c.devices.empty()
            ? session->restoreSnapshot(window, c.restored.toStdString())
            : session->setDevices(window, c.devices);

        if (c.refusal) {
            EXPECT_EQ(changed.type, ResponseType::ERROR);
            EXPECT_EQ(changed.message.rfind(QString::fromLatin1(c.refusal).arg(designPath()).toStdString(), 0), 0u)
                << changed.message;
            EXPECT_NE(changed.message.find(limit.toStdString()), std::string::npos) << changed.message;
            EXPECT_FALSE(session->isModified(window));
            // Compares the snapshot texts byte for byte, which covers the whole design and also
            // shows that an unchanged design gives the same snapshot again.
            EXPECT_EQ(session->takeSnapshot(window), before);
        } else {
            ASSERT_EQ(changed.type, ResponseType::OK) << changed.message;
            // Undo: the design before the change comes back.
            EXPECT_EQ(session->restoreSnapshot(window, before).type, ResponseType::OK);
            EXPECT_FALSE(session->isModified(window));
            // The undo has put the old design back, so the change is made a second time before the
            // save. The file is then read once more, because a save that succeeds must leave
            // something the reader accepts.
            ASSERT_EQ(session->setDevices(window, c.devices).type, ResponseType::OK);
            ASSERT_EQ(session->save(window, false).type, ResponseType::OK);
            EXPECT_EQ(design_xml::readFile(designPath()).ok(), true);
        }
        if (c.refusal)
            EXPECT_EQ(fileContent(designPath()), c.file);
        session->closeConnection(window);
    }
}

// A design that, as the server writes it, is past the reader's limits is
// never saved, forced or not: the file stays as it is, and code is still
// generated from it.
TEST_F(DesignSessionTest, ADesignPastTheReaderOnceWrittenIsNotSaved)
{
    const QByteArray compact = designsizes::compactDesignGrowingWhenWritten();
    writeRaw(compact);
    const auto session = open();
    const int connection = session->openConnection();
    // The compact file as it stands is within the limits and loads without error. Only the form in
    // which the server would write it is too large, so nothing is wrong until the save.
    ASSERT_EQ(session->initialize(connection, kApiVersion, "cli", 1).type, ResponseType::OK);

    // Forced, because force only agrees to a change of the file format. It does not lift the
    // reader's limits.
    const rpc::Response saved = session->save(connection, true);

    EXPECT_EQ(saved.type, ResponseType::ERROR);
    EXPECT_EQ(saved.message.rfind(QStringLiteral("The design file \"%1\" was not saved").arg(designPath()).toStdString(),
                                  0),
              0u)
        << saved.message;
    EXPECT_NE(saved.message.find(QStringLiteral(" than the %1 allowed").arg(designsizes::readerByteCap()).toStdString()),
              std::string::npos)
        << saved.message;
    EXPECT_EQ(fileContent(designPath()), compact);
    // Generating code needs the design that was read and not a written copy of it, so the limit on
    // writing does not stand in its way.
    EXPECT_EQ(session->generateCode(connection, "").type, ResponseType::OK);
}

TEST_F(DesignSessionTest, GeneratesCodeFromTheEditedDesign)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const int client = session->openConnection();
    session->setDevices(client, {"EDITED"});
    struct Case
    {
        std::string overridePath;
        QString folder;
    };
    // An empty path selects the GeneratedSource folder beside the design. A relative one is taken
    // from the design's folder, not from the folder the server runs in: "out/gen" ends up below
    // the test's folder. The folders do not exist beforehand.
    const Case cases[] = {{"", m_dir.filePath("GeneratedSource")}, {"out/gen", m_dir.filePath("out/gen")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overridePath);
        EXPECT_EQ(session->generateCode(client, c.overridePath).type, ResponseType::OK);
        // The change was not saved, so EDITED can only come from the client's edits; the file on
        // disk still names MCU-1.
        EXPECT_TRUE(fileContent(QDir(c.folder).filePath("design_config.c")).contains("\"EDITED\""));
        EXPECT_TRUE(QFile::exists(QDir(c.folder).filePath("design_config.h")));
    }
}

TEST_F(DesignSessionTest, PersonalitiesAreReportedCurrent)
{
    writeDesign(designWithPersonality());
    const auto session = open();
    const rpc::UpdatePersonalitiesResponse update = session->updatePersonalities(session->openConnection(), false);
    EXPECT_EQ(update.response.type, ResponseType::OK);
    ASSERT_TRUE(update.__isset.migrationResults);
    ASSERT_EQ(update.migrationResults.size(), 1u);
    // The name is made of the device id and the location, joined by a space: "device0" and
    // "uart[0]" give "device0 uart[0]".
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
    // The calls run here, in the order of the rows, while the table is being built; the loop only
    // looks at the stored answers. The save is forced to show that force does not get past a
    // scripted fault.
    const Case cases[] = {
        {"save", session->save(connection, true), "Saving is refused (scripted fault)."},
        {"code generation", session->generateCode(connection, ""), "Code generation failed (scripted fault)."},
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

    const rpc::UpdatePersonalitiesResponse update = session->updatePersonalities(connection, false);
    ASSERT_EQ(update.migrationResults.size(), 1u);
    // With a personality in the design the failure is reported on its item, not only as a general
    // error.
    EXPECT_EQ(update.migrationResults[0].status, rpc::MigrationStatus::FAILED);

    // Without personalities the failure shows in the response itself.
    session->setDevices(connection, {"OTHER"});
    // OTHER takes the place of MCU-1, and the personality on device0 goes with it. No item is left
    // to carry the failure. The change itself goes through although the edit permission is refused
    // by the script, because setDevices() does not depend on having asked for it.
    EXPECT_EQ(session->updatePersonalities(connection, false).response.type, ResponseType::ERROR);
}

// A client that joins with no edits pending gets the file as it is now; one
// that cannot be read is the load error, and nothing writes it.
TEST_F(DiskChanges, NextClientSeesTheFileAsItIsNow)
{
    for (const DiskChange& change : changes()) {
        SCOPED_TRACE(change.name);
        startRow(change.name, change.throughLink);
        const auto session = open();
        const int build = session->openConnection();
        ASSERT_EQ(session->initialize(build, kApiVersion, "first", 1).type, ResponseType::OK);
        // Code is generated once before the change, so the rows with an unreadable file have
        // output to compare: it must stay as it was when generation is refused.
        ASSERT_EQ(session->generateCode(build, "").type, ResponseType::OK);
        session->closeConnection(build);

        change.apply(*this);
        // Read after the change and before the next client joins, so it is the state that joining
        // and the refused calls must leave alone. For the two deletions it is the marker for a
        // missing file.
        const QByteArray onDiskNow = fileContent(designPath());
        const int next = session->openConnection();
        const rpc::Response joined = session->initialize(next, kApiVersion, "next", 2);
        if (change.readable) {
            ASSERT_EQ(joined.type, ResponseType::OK) << joined.message;
            EXPECT_EQ(partNumbers(*session, next), QStringList{"NEW"});
            EXPECT_EQ(session->generateCode(next, "").type, ResponseType::OK);
            EXPECT_TRUE(generatedCode().contains("\"NEW\"")) << generatedCode().toStdString();
            // Its history starts at the design it was given: no snapshot of
            // it is told invalid, so its first step stays undoable.
            for (const rpc::ServerMessage& message : session->takeMessages(next))
                EXPECT_NE(message.type, rpc::ServerMessageType::SNAPSHOTS_INVALID);
            const std::string beforeFirstStep = session->takeSnapshot(next);
            ASSERT_EQ(session->setDevices(next, {"UNDONE"}).type, ResponseType::OK);
            const rpc::Response undone = session->restoreSnapshot(next, beforeFirstStep);
            EXPECT_EQ(undone.type, ResponseType::OK) << undone.message;
            EXPECT_EQ(partNumbers(*session, next), QStringList{"NEW"});
            // A save writes the design read now, where the path leads now.
            ASSERT_EQ(session->setDevices(next, {"NEW", "ADDED"}).type, ResponseType::OK);
            ASSERT_EQ(session->save(next, false).type, ResponseType::OK);
            EXPECT_EQ(onDisk().partNumbers(), (QStringList{"NEW", "ADDED"}));
            if (change.throughLink) {
                // The save must go through the link and not replace it: the path is still a link,
                // it leads to b.norda, and a.norda, where the link led when the session was
                // opened, still holds OLD.
                EXPECT_EQ(QFileInfo(designPath()).symLinkTarget(), inFolder("b.norda"));
                EXPECT_EQ(design_xml::readFile(inFolder("a.norda")).value().partNumbers(), QStringList{"OLD"});
            }
            continue;
        }
        EXPECT_EQ(joined.type, ResponseType::ERROR);
        // The client that joins gets the load error as its answer, and the loop below expects the
        // same text from every refused call, so a user sees the cause whichever call comes first.
        EXPECT_EQ(joined.message, session->loadError().toStdString());
        const std::string reason = change.deleted ? "cannot be opened" : "is not a valid design";
        EXPECT_NE(joined.message.find(reason), std::string::npos) << joined.message;
        const QByteArray codeBefore = generatedCode();
        // All five calls are made while the list is built, before the first answer is checked. One
        // of them restores the client's own fresh snapshot, which shows that even putting back the
        // current state is refused while the file cannot be read.
        for (const rpc::Response& write :
             {session->save(next, true), session->save(next, false), session->setDevices(next, {"X"}),
              session->restoreSnapshot(next, session->takeSnapshot(next)), session->generateCode(next, "")}) {
            EXPECT_EQ(write.type, ResponseType::ERROR);
            EXPECT_EQ(write.message, joined.message);
        }
        // A refused save must not bring back a deleted file, and equally must not remove a broken
        // one.
        EXPECT_EQ(designPathLeadsNowhere(), change.deleted);
        EXPECT_EQ(fileContent(designPath()), onDiskNow);
        EXPECT_EQ(generatedCode(), codeBefore);

        // A repaired file is read anew by the next client.
        session->closeConnection(next);
        // In the row "link target deleted" the path is still a link that leads nowhere, so the
        // repair is written through that path as well.
        replaceFile(DesignModel::withDevices({"REPAIRED"}));
        const int afterRepair = session->openConnection();
        EXPECT_EQ(session->initialize(afterRepair, kApiVersion, "after repair", 3).type, ResponseType::OK);
        EXPECT_EQ(partNumbers(*session, afterRepair), QStringList{"REPAIRED"});
    }
}

// Unsaved edits are never dropped for the file: a client joining meanwhile
// sees them, and their save over a file that changed on disk is refused,
// leaving what is there (or is not) as it is.
TEST_F(DiskChanges, SaveOverAFileChangedOnDiskIsRefused)
{
    for (const DiskChange& change : changes()) {
        SCOPED_TRACE(change.name);
        startRow(change.name, change.throughLink);
        const auto session = open();
        const int editor = session->openConnection();
        ASSERT_EQ(session->initialize(editor, kApiVersion, "editor", 1).type, ResponseType::OK);
        ASSERT_EQ(session->acquireEditPermission(editor).type, ResponseType::OK);
        ASSERT_EQ(session->setDevices(editor, {"EDITED"}).type, ResponseType::OK);

        change.apply(*this);
        const QByteArray onDiskNow = fileContent(designPath());
        const int joining = session->openConnection();
        // Succeeds even in the rows where the file is broken or gone. Pending edits keep the
        // session on the design it has, so the joining client does not run into the load error
        // that it would get without them.
        EXPECT_EQ(session->initialize(joining, kApiVersion, "joining", 2).type, ResponseType::OK);
        EXPECT_EQ(partNumbers(*session, editor), QStringList{"EDITED"});

        // Force makes no difference here. It agrees to a newer file format, not to overwriting
        // what somebody else put on disk, so both answers carry the same text.
        for (const bool force : {false, true}) {
            SCOPED_TRACE(force ? "forced" : "not forced");
            const rpc::Response saved = session->save(editor, force);
            EXPECT_EQ(saved.type, ResponseType::ERROR);
            EXPECT_EQ(saved.message, change.deleted ? deletedText() : changedText());
        }
        EXPECT_EQ(designPathLeadsNowhere(), change.deleted);
        EXPECT_EQ(fileContent(designPath()), onDiskNow);
        // The file is missing in the row "link target deleted", hence the check. After the link
        // was re-pointed it must still hold OLD: a refused save may write neither to the new
        // target nor to the old one.
        if (change.throughLink && QFileInfo::exists(inFolder("a.norda"))) {
            EXPECT_EQ(design_xml::readFile(inFolder("a.norda")).value().partNumbers(), QStringList{"OLD"});
        }
        // The refusal costs the editor nothing: its edits are still there and still count as
        // unsaved, so it can decide what to do with them.
        EXPECT_TRUE(session->isModified(editor));
        EXPECT_EQ(partNumbers(*session, editor), QStringList{"EDITED"});
    }
}

// A file rewritten with the bytes the server read (touched, checked out or
// synced again, replaced by a copy, its link re-pointed to a copy) holds no
// change a save could lose: the save goes through instead of costing the
// editor its edits.
TEST_F(DesignFileOnDiskTest, SaveOverTheSameBytesWrittenAgainGoesThrough)
{
    struct Case
    {
        const char* name;
        bool throughLink;
        std::function<void()> rewrite;
    };
    // The same design that startRow() writes, in the serializer's own form. The loop checks that
    // the bytes on disk match it both before the session opens and after the rewrite, so no row
    // can turn into a real change unnoticed.
    const auto sameBytes = [] { return design_xml::serialize(DesignModel::withDevices({"OLD"})); };
    const Case cases[] = {
        {"touched", false,
         [this] {
             QFile file(designPath());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The time is moved a full minute ahead, so it differs from the old one even where
             // file times are stored coarsely. Only the time changes, not a byte of content.
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
         }},
        {"written in place", false, [&, this] { editInPlace(DesignModel::withDevices({"OLD"})); }},
        {"replaced by a copy", false,
         [&, this] {
             const QString copy = inFolder("copy.norda");
             QFile file(copy);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(file.write(sameBytes()), sameBytes().size());
             // Closed before the rename, so all bytes have reached the file when it takes the
             // design's name.
             file.close();
             // Uses the C function because QFile::rename() refuses to overwrite an existing file.
             // The design path then names a different file with the same bytes.
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(designPath()).constData()), 0);
         }},
        {"link re-pointed to a copy", true, [this] { repointLink(DesignModel::withDevices({"OLD"})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRow(c.name, c.throughLink);
        ASSERT_EQ(fileContent(designPath()), sameBytes());
        const auto session = open();
        const int editor = session->openConnection();
        ASSERT_EQ(session->acquireEditPermission(editor).type, ResponseType::OK);
        ASSERT_EQ(session->setDevices(editor, {"EDITED"}).type, ResponseType::OK);

        c.rewrite();
        ASSERT_EQ(fileContent(designPath()), sameBytes());
        const rpc::Response saved = session->save(editor, false);
        EXPECT_EQ(saved.type, ResponseType::OK) << saved.message;
        EXPECT_EQ(onDisk().partNumbers(), QStringList{"EDITED"});
        EXPECT_FALSE(session->isModified(editor));
        // Saved over its own writing, and over a change made after that.
        ASSERT_EQ(session->setDevices(editor, {"AGAIN"}).type, ResponseType::OK);
        EXPECT_EQ(session->save(editor, false).type, ResponseType::OK);
        // After its own save the server has to measure changes against what it wrote last, not
        // against the bytes it first read. The save of AGAIN shows that its own writing is no
        // foreign change, and NEW shows that a real one is still noticed afterwards.
        replaceFile(DesignModel::withDevices({"NEW"}));
        ASSERT_EQ(session->setDevices(editor, {"LOST"}).type, ResponseType::OK);
        EXPECT_EQ(session->save(editor, false).message, changedText());
        EXPECT_EQ(onDisk().partNumbers(), QStringList{"NEW"});
    }
}

// Once edits end, discarded or with the client that held them, the design
// is the file as it is now: after a save refused for a change on disk, the
// next save writes over the file's own content instead of being refused
// again and again until every client has left.
TEST_F(DiskChanges, EditsThatEndGiveWayToTheFileAsItIsNow)
{
    for (const bool editorLeaves : {false, true}) {
        for (const DiskChange& change : changes()) {
            // The way the edits end is part of the row's name, because startRow() turns the name
            // into a folder and each kind of change is run twice in one test.
            const std::string row = std::string(change.name) + (editorLeaves ? ", editor leaves" : ", discarded");
            SCOPED_TRACE(row);
            startRow(row.c_str(), change.throughLink);
            const auto session = open();
            const int editor = session->openConnection();
            const int other = session->openConnection();
            ASSERT_EQ(session->initialize(editor, kApiVersion, "editor", 1).type, ResponseType::OK);
            ASSERT_EQ(session->initialize(other, kApiVersion, "other", 2).type, ResponseType::OK);
            ASSERT_EQ(session->acquireEditPermission(editor).type, ResponseType::OK);
            ASSERT_EQ(session->setDevices(editor, {"EDITED"}).type, ResponseType::OK);
            change.apply(*this);
            // The refused save comes first on purpose: the refusal must not stick to the session
            // once the edits it protected are gone.
            ASSERT_EQ(session->save(editor, false).type, ResponseType::ERROR);
            const QByteArray onDiskNow = fileContent(designPath());
            // Drops what the client was told about the edits, so the messages checked further down
            // come only from the edits' end.
            session->takeMessages(other);

            // The client that carries on: the remaining one if the editor leaves, otherwise the
            // editor itself, which stays connected after discarding.
            const int next = editorLeaves ? other : editor;
            if (editorLeaves)
                session->closeConnection(editor);
            else
                ASSERT_EQ(session->discardEdits(editor).type, ResponseType::OK);
            EXPECT_FALSE(session->isModified(next));
            if (!change.readable) {
                // Nothing writes a file that cannot be read, nor brings back a deleted one.
                EXPECT_EQ(session->save(next, true).type, ResponseType::ERROR);
                EXPECT_EQ(designPathLeadsNowhere(), change.deleted);
                EXPECT_EQ(fileContent(designPath()), onDiskNow);
                continue;
            }
            EXPECT_EQ(partNumbers(*session, next), QStringList{"NEW"});
            const auto told = session->takeMessages(other);
            ASSERT_FALSE(told.empty());
            // Only the last message is fixed here. Others may come before it, but the request to
            // refresh must follow them, so that the client ends up with the file's design.
            EXPECT_EQ(told.back().type, rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
            ASSERT_EQ(session->setDevices(next, {"NEW", "ADDED"}).type, ResponseType::OK);
            // Needs no force: the design in use was read from the file after the change, so the
            // save overwrites content the server knows.
            const rpc::Response saved = session->save(next, false);
            EXPECT_EQ(saved.type, ResponseType::OK) << saved.message;
            EXPECT_EQ(onDisk().partNumbers(), (QStringList{"NEW", "ADDED"}));
        }
    }
}

// Code generated for a client without edits of its own comes from the file
// as it is now, though the client joined before the file changed.
TEST_F(DiskChanges, CodeIsGeneratedFromTheFileAsItIsNow)
{
    for (const bool anotherEdits : {false, true}) {
        for (const DiskChange& change : changes()) {
            const std::string row = std::string(change.name) + (anotherEdits ? ", another client editing" : "");
            SCOPED_TRACE(row);
            startRow(row.c_str(), change.throughLink);
            const auto session = open();
            const int builder = session->openConnection();
            ASSERT_EQ(session->initialize(builder, kApiVersion, "builder", 1).type, ResponseType::OK);
            const int editor = session->openConnection();
            ASSERT_EQ(session->initialize(editor, kApiVersion, "editor", 2).type, ResponseType::OK);
            // With a second client editing, the file has to be read for the builder without
            // touching the editor's design; without one, the plain case is tested.
            if (anotherEdits) {
                ASSERT_EQ(session->acquireEditPermission(editor).type, ResponseType::OK);
                ASSERT_EQ(session->setDevices(editor, {"EDITED"}).type, ResponseType::OK);
            }

            change.apply(*this);
            // The builder joined before the change and makes no call in between, so the file must
            // be looked at again as part of generating.
            const rpc::Response generated = session->generateCode(builder, "");
            if (change.readable) {
                EXPECT_EQ(generated.type, ResponseType::OK) << generated.message;
                EXPECT_TRUE(generatedCode().contains("\"NEW\"")) << generatedCode().toStdString();
            } else {
                EXPECT_EQ(generated.type, ResponseType::ERROR);
                EXPECT_NE(generated.message.find(designPath().toStdString()), std::string::npos) << generated.message;
                // No code was generated earlier in this row, so the marker shows that the refused
                // call left no output from the old design behind.
                EXPECT_EQ(generatedCode(), "<missing>");
            }
            EXPECT_EQ(designPathLeadsNowhere(), change.deleted);
            if (anotherEdits) {
                // Reading the file anew for the builder must not drop the other client's unsaved
                // edits, not even when the file turns out to be broken or gone.
                EXPECT_EQ(partNumbers(*session, editor), QStringList{"EDITED"});
            }
        }
    }
}

// A call from a client while another one owns the unsaved edits.
struct OtherClientCall
{
    // Ignored is for the call that gives no answer: with nothing to compare, the test relies on
    // the checks that follow, which show that the edits are still there.
    enum class Outcome { Refused, Ignored, GeneratedFromTheFile };

    const char* name;
    // Each entry goes through the handler, as a client's call would. The snapshot is used only by
    // the restoreSnapshot row; the wrapper below drops it for the others.
    std::function<rpc::Response(ConnectionHandler&, const std::string& savedSnapshot)> call;
    Outcome outcome;
};

std::vector<OtherClientCall> otherClientCalls()
{
    using Outcome = OtherClientCall::Outcome;
    rpc::Fixit setDevices;
    setDevices.action = rpc::FixitAction::SET_DEVICES;
    // A valid change that would succeed for the owner, so the refusal can only come from
    // ownership. The rows hold copies of it, because they outlive this function.
    setDevices.__set_devices({"FIXED"});
    // Turns a call that fills in a response into a function that returns one, so the table can
    // treat all handler methods alike.
    const auto answer = [](auto method) {
        return [method](ConnectionHandler& handler, const std::string&) {
            rpc::Response response;
            method(handler, response);
            return response;
        };
    };
    return {
        {"discardEdits", answer([](ConnectionHandler& h, rpc::Response& r) { h.discardEdits(r); }), Outcome::Refused},
        {"discardEditsAsync",
         [](ConnectionHandler& h, const std::string&) {
             h.discardEditsAsync();
             return rpc::Response{};
         },
         Outcome::Ignored},
        {"saveFile", answer([](ConnectionHandler& h, rpc::Response& r) { h.saveFile(r, false); }), Outcome::Refused},
        {"saveFile forced", answer([](ConnectionHandler& h, rpc::Response& r) { h.saveFile(r, true); }),
         Outcome::Refused},
        {"setDevices", answer([](ConnectionHandler& h, rpc::Response& r) { h.setDevices(r, {"OTHER"}); }),
         Outcome::Refused},
        {"applyFixits",
         answer([setDevices](ConnectionHandler& h, rpc::Response& r) { h.applyFixits(r, {setDevices}); }),
         Outcome::Refused},
        {"applyFixit", answer([setDevices](ConnectionHandler& h, rpc::Response& r) { h.applyFixit(r, setDevices); }),
         Outcome::Refused},
        {"restoreSnapshot",
         [](ConnectionHandler& h, const std::string& snapshot) {
             rpc::Response response;
             h.restoreSnapshot(response, snapshot);
             return response;
         },
         Outcome::Refused},
        {"generateCode", answer([](ConnectionHandler& h, rpc::Response& r) { h.generateCode(r, ""); }),
         Outcome::GeneratedFromTheFile},
    };
}

// How a client comes to own the edits.
struct Ownership
{
    const char* name;
    bool asksForPermission; // otherwise its first change makes it the owner
};
const Ownership kOwnerships[] = {{"edit permission", true}, {"first change", false}};

// Edits belong to their owner: another client's call neither changes, saves
// nor discards them, and its code comes from the file.
TEST_F(DesignFileOnDiskTest, EditsBelongToTheirOwner)
{
    using Outcome = OtherClientCall::Outcome;
    for (const Ownership& ownership : kOwnerships) {
        for (const OtherClientCall& c : otherClientCalls()) {
            const std::string row = std::string(c.name) + ", owner by " + ownership.name;
            SCOPED_TRACE(row);
            startRow(row.c_str(), false);
            const QByteArray saved = fileContent(designPath());
            const auto session = open();
            Client editor(*session);
            Client other(*session);
            Client watcher(*session);
            // Taken by the calling client before any edit, so it is a snapshot it could normally
            // restore. The restore must fail because of the owner, not because the snapshot is
            // unusable.
            const std::string savedSnapshot = session->takeSnapshot(other.id);
            if (ownership.asksForPermission) {
                ASSERT_EQ(session->acquireEditPermission(editor.id).type, ResponseType::OK);
            }
            ASSERT_EQ(session->setDevices(editor.id, {"EDITED"}).type, ResponseType::OK);
            // Takes away the messages about the owner's edit. Whatever the watcher finds later
            // would come from the other client's call, and it has to find nothing.
            session->takeMessages(watcher.id);

            const rpc::Response answer = c.call(other.handler, savedSnapshot);
            switch (c.outcome) {
            case Outcome::Refused:
                EXPECT_EQ(answer.type, ResponseType::ERROR);
                EXPECT_EQ(answer.message, "Another client is editing the design; only that client can change, save "
                                          "or discard it now.");
                break;
            case Outcome::Ignored:
                break;
            case Outcome::GeneratedFromTheFile:
                EXPECT_EQ(answer.type, ResponseType::OK) << answer.message;
                // The file still holds OLD and the owner's edits hold EDITED, so the two checks
                // tell which design the code was made from.
                EXPECT_TRUE(generatedCode().contains("\"OLD\"")) << generatedCode().toStdString();
                EXPECT_FALSE(generatedCode().contains("\"EDITED\""));
                break;
            }
            // Nothing lost: the edits, the file, and nobody told of a change.
            EXPECT_EQ(partNumbers(*session, editor.id), QStringList{"EDITED"});
            EXPECT_TRUE(session->isModified(editor.id));
            EXPECT_EQ(fileContent(designPath()), saved);
            EXPECT_TRUE(session->takeMessages(watcher.id).empty());
            // The answer is the same in the rows where the owner never asked for the permission: a
            // first change takes it implicitly.
            EXPECT_EQ(session->acquireEditPermission(other.id).message,
                      "Another client holds the edit permission for this design.");

            // The owner's own code and save carry its edits.
            rpc::Response response;
            // Writes to the same folder as the other client's code did, so EDITED now replaces OLD
            // in the row that generated before. The save after it needs no force, since the file
            // has not changed since it was read.
            editor.handler.generateCode(response, "");
            EXPECT_EQ(response.type, ResponseType::OK);
            EXPECT_TRUE(generatedCode().contains("\"EDITED\""));
            editor.handler.saveFile(response, false);
            EXPECT_EQ(response.type, ResponseType::OK) << response.message;
            EXPECT_EQ(onDisk().partNumbers(), QStringList{"EDITED"});
        }
    }
}

// What a client reads of the design: the owner its edits, any other client
// the design it would generate, the file as it is now.
TEST_F(DesignFileOnDiskTest, OthersReadTheFileWhileAClientOwnsTheEdits)
{
    struct Reads
    {
        QStringList devices;
        QStringList snapshotDevices;
        bool modified;
        std::vector<std::string> notices;
    };
    // Collects all reads through the handler at one moment, so they can be compared as a whole.
    // The marker for an unreadable snapshot keeps it from looking like a design without devices.
    const auto readsOf = [](Client& client) {
        Reads reads;
        std::vector<rpc::DeviceDesc> devices;
        client.handler.getDevices(devices);
        for (const rpc::DeviceDesc& device : devices)
            reads.devices.append(QString::fromStdString(device.mpn));
        std::string snapshot;
        client.handler.takeSnapshot(snapshot);
        const std::optional<DesignModel> parsed = designOf(snapshot);
        reads.snapshotDevices = parsed ? parsed->partNumbers() : QStringList{"<unreadable>"};
        reads.modified = client.handler.isFileModified();
        std::vector<rpc::Notice> notices;
        client.handler.getNotices(notices);
        for (const rpc::Notice& notice : notices)
            reads.notices.push_back(notice.message);
        return reads;
    };
    // The devices and the snapshot must tell the same design. A client that saw the file's devices
    // but took a snapshot of the owner's edits could carry those edits into its own work.
    const auto expectReads = [](const Reads& reads, const QStringList& devices, bool modified,
                                const std::vector<std::string>& notices) {
        EXPECT_EQ(reads.devices, devices);
        EXPECT_EQ(reads.snapshotDevices, devices);
        EXPECT_EQ(reads.modified, modified);
        EXPECT_EQ(reads.notices, notices);
    };
    for (const Ownership& ownership : kOwnerships) {
        SCOPED_TRACE(ownership.name);
        startRow(ownership.name, false);
        const auto session = open();
        Client editor(*session);
        Client other(*session);
        rpc::Response response;
        // Both clients expect the same part number, so the notices depend only on which design
        // each one reads: the owner reads EDITED and has none, the other reads OLD and has one.
        for (Client* client : {&editor, &other})
            client->handler.setMpnsToVerify(response, {"EDITED"});
        if (ownership.asksForPermission) {
            ASSERT_EQ(session->acquireEditPermission(editor.id).type, ResponseType::OK);
        }
        ASSERT_EQ(session->setDevices(editor.id, {"EDITED"}).type, ResponseType::OK);

        expectReads(readsOf(editor), {"EDITED"}, true, {});
        expectReads(readsOf(other), {"OLD"}, false,
                    {"The design's devices (OLD) differ from the expected devices (EDITED)."});
        // The file as it is now, also after a change on disk.
        replaceFile(DesignModel::withDevices({"NEW"}));
        // The client makes no call that loads the file; the reads themselves must notice the
        // change. The owner's reads stay as they were.
        expectReads(readsOf(other), {"NEW"}, false,
                    {"The design's devices (NEW) differ from the expected devices (EDITED)."});
        expectReads(readsOf(editor), {"EDITED"}, true, {});
    }
}

// Ownership taken by a change lasts while its edits are unsaved; the edit
// permission until its holder discards its edits or leaves. A window asks
// for the permission to undo, and discards once back at the saved design.
// Then the next change makes its client the owner.
TEST_F(DesignFileOnDiskTest, OwnershipEndsWithTheOwnersEditsOrWithTheOwner)
{
    struct Case
    {
        const char* name;
        bool asksForPermission;
        // Runs the step that should end the ownership. The snapshot was taken from the saved
        // design before any edit, so restoring it is a complete undo.
        std::function<void(DesignSession&, int owner, const std::string& savedSnapshot)> end;
        bool ownerLeaves;
        bool stillOwner;
    };
    const auto save = [](DesignSession& s, int owner, const std::string&) {
        EXPECT_EQ(s.save(owner, false).type, ResponseType::OK);
    };
    const auto discard = [](DesignSession& s, int owner, const std::string&) {
        EXPECT_EQ(s.discardEdits(owner).type, ResponseType::OK);
    };
    const auto undo = [](DesignSession& s, int owner, const std::string& savedSnapshot) {
        EXPECT_EQ(s.restoreSnapshot(owner, savedSnapshot).type, ResponseType::OK);
    };
    const auto undoToSavedAndDiscard = [](DesignSession& s, int owner, const std::string& savedSnapshot) {
        EXPECT_EQ(s.restoreSnapshot(owner, savedSnapshot).type, ResponseType::OK);
        EXPECT_EQ(s.discardEdits(owner).type, ResponseType::OK);
    };
    const auto leave = [](DesignSession& s, int owner, const std::string&) { s.closeConnection(owner); };
    // The rows come in pairs. Saving, for example, frees the design if a change made the owner,
    // but a client that asked for the permission keeps it after saving, and this is the only row
    // with stillOwner set. For a changer, undoing back to the saved design is enough, because no
    // unsaved edit is left.
    const Case cases[] = {
        {"changer saves", false, save, false, false},
        {"changer discards", false, discard, false, false},
        {"changer undoes to the saved design", false, undo, false, false},
        {"changer leaves", false, leave, true, false},
        {"permission holder saves", true, save, false, true},
        {"permission holder discards", true, discard, false, false},
        {"permission holder undoes to the saved design and discards", true, undoToSavedAndDiscard, false, false},
        {"permission holder leaves", true, leave, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRow(c.name, false);
        const auto session = open();
        const int owner = session->openConnection();
        const int other = session->openConnection();
        const std::string savedSnapshot = session->takeSnapshot(owner);
        if (c.asksForPermission) {
            ASSERT_EQ(session->acquireEditPermission(owner).type, ResponseType::OK);
        }
        ASSERT_EQ(session->setDevices(owner, {"EDITED"}).type, ResponseType::OK);
        // Makes sure that the ownership exists before it is ended; without this a row could pass
        // though nobody ever owned the edits.
        ASSERT_EQ(session->setDevices(other, {"OTHER"}).type, ResponseType::ERROR);

        c.end(*session, owner, savedSnapshot);
        const rpc::Response next = session->setDevices(other, {"OTHER"});
        if (c.stillOwner) {
            EXPECT_EQ(next.type, ResponseType::ERROR);
            continue;
        }
        EXPECT_EQ(next.type, ResponseType::OK) << next.message;
        EXPECT_EQ(partNumbers(*session, other), QStringList{"OTHER"});
        // A closed connection can make no more calls, so the swapped roles are checked only where
        // the old owner is still there.
        if (!c.ownerLeaves) {
            EXPECT_EQ(session->setDevices(owner, {"MINE"}).type, ResponseType::ERROR);
            // Compared with the file and not with a fixed name, because the rows differ: after a
            // save the file holds EDITED, after discarding or undoing it still holds OLD.
            EXPECT_EQ(partNumbers(*session, owner), onDisk().partNumbers());
        }
    }
}

// A call that changes nothing, refused or failed, makes no owner: another
// client's change afterwards goes through.
TEST_F(DesignFileOnDiskTest, ACallThatChangesNothingMakesNoOwner)
{
    rpc::Fixit unsupported;
    unsupported.action = rpc::FixitAction::PARAMETER_VALUE;
    // The caller tries while another client owns the edits, is refused twice, and then the owner
    // leaves. The refused attempts must not be remembered as a claim that takes effect once the
    // design is free.
    const auto refusedWhileAnotherOwned = [](DesignSession& s, int caller) {
        const int owner = s.openConnection();
        EXPECT_EQ(s.setDevices(owner, {"OWNED"}).type, ResponseType::OK);
        EXPECT_EQ(s.setDevices(caller, {"MINE"}).type, ResponseType::ERROR);
        EXPECT_EQ(s.restoreSnapshot(caller, design_xml::serialize(DesignModel::withDevices({"MINE"})).toStdString())
                      .type,
                  ResponseType::ERROR);
        s.closeConnection(owner);
    };
    struct Case
    {
        const char* name;
        std::function<void(DesignSession&, int caller)> call;
    };
    const auto refused = [](rpc::Response response) { EXPECT_EQ(response.type, ResponseType::ERROR); };
    const Case cases[] = {
        {"unsupported fix-it", [&](DesignSession& s, int caller) { refused(s.applyFixits(caller, {unsupported})); }},
        {"no devices", [&](DesignSession& s, int caller) { refused(s.setDevices(caller, {})); }},
        {"broken snapshot", [&](DesignSession& s, int caller) { refused(s.restoreSnapshot(caller, "<design")); }},
        {"the same devices",
         [](DesignSession& s, int caller) { EXPECT_EQ(s.setDevices(caller, {"OLD"}).type, ResponseType::OK); }},
        {"refused while another client owned the edits", refusedWhileAnotherOwned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRow(c.name, false);
        const auto session = open();
        const int caller = session->openConnection();
        const int next = session->openConnection();
        c.call(*session, caller);
        EXPECT_FALSE(session->isModified(caller));

        const rpc::Response changed = session->setDevices(next, {"NEXT"});
        EXPECT_EQ(changed.type, ResponseType::OK) << changed.message;
        // The caller has no edits, and the design now belongs to the client that changed it after
        // the call, so even a plain save by the caller is refused.
        EXPECT_EQ(session->save(caller, false).type, ResponseType::ERROR);
        EXPECT_EQ(session->save(next, false).type, ResponseType::OK);
        EXPECT_EQ(onDisk().partNumbers(), QStringList{"NEXT"});
    }
}

// The owner's unsaved edits end when it leaves, and the others are told;
// another client leaving takes nothing of them.
TEST_F(DesignFileOnDiskTest, OwnersEditsEndWhenItLeaves)
{
    struct Case
    {
        const char* name;
        std::function<void(DesignSession&, int editor)> edit;
        bool editorLeaves;
        std::vector<rpc::ServerMessageType::type> told; // each remaining client, in order
    };
    // Has the same device as the file but a personality the file lacks, so the design differs
    // while the devices do not. The clients then get a request to refresh and no message about
    // devices.
    DesignModel otherPersonalities = DesignModel::withDevices({"OLD"});
    otherPersonalities.personalities = {{"device0", "spi[0]", "spi-1.0", {}}};
    // A plain serialized design is accepted as a snapshot, which lets a test bring in a design
    // that setDevices() could not produce.
    const std::string personalitySnapshot = design_xml::serialize(otherPersonalities).toStdString();
    const Case cases[] = {
        {"editor with other devices leaves",
         [](DesignSession& s, int editor) { s.setDevices(editor, {"EDITED"}); }, true,
         {rpc::ServerMessageType::DEVICES_CHANGED, rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED}},
        {"editor with other personalities leaves",
         [&](DesignSession& s, int editor) { s.restoreSnapshot(editor, personalitySnapshot); }, true,
         {rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED}},
        {"another client leaves", [](DesignSession& s, int editor) { s.setDevices(editor, {"EDITED"}); }, false, {}},
    };
    for (const Ownership& ownership : kOwnerships) {
        for (const Case& c : cases) {
            const std::string row = std::string(c.name) + ", owner by " + ownership.name;
            SCOPED_TRACE(row);
            startRow(row.c_str(), false);
            const QByteArray saved = fileContent(designPath());
            const auto session = open();
            const int editor = session->openConnection();
            const int first = session->openConnection();
            const int second = session->openConnection();
            if (ownership.asksForPermission) {
                ASSERT_EQ(session->acquireEditPermission(editor).type, ResponseType::OK);
            }
            c.edit(*session, editor);
            // The edits in the table do not check their own answers, so this guards against a row
            // in which nothing was changed and nothing could be lost.
            ASSERT_TRUE(session->isModified(editor));
            for (const int client : {first, second})
                session->takeMessages(client);

            session->closeConnection(c.editorLeaves ? editor : first);
            // Also asked for a connection that is already closed when the editor has left; the
            // answer is then false.
            EXPECT_EQ(session->isModified(editor), !c.editorLeaves);
            EXPECT_EQ(fileContent(designPath()), saved);
            for (const int client : {first, second}) {
                // This client has just left and has no messages to take.
                if (!c.editorLeaves && client == first)
                    continue;
                std::vector<rpc::ServerMessageType::type> told;
                for (const rpc::ServerMessage& message : session->takeMessages(client))
                    told.push_back(message.type);
                EXPECT_EQ(told, c.told) << client;
            }
            if (c.editorLeaves) {
                // The remaining client sees the file's design and can take the edit permission, so
                // nothing of the editor's hold on the design has stayed behind.
                EXPECT_EQ(designOf(session->takeSnapshot(second)), DesignModel::withDevices({"OLD"}));
                EXPECT_EQ(session->acquireEditPermission(second).type, ResponseType::OK);
            }
        }
    }
}

// The others read the file while a client owns the edits: its save changes
// their design, and they are told as of an edit, their snapshots invalid; the
// saver is told nothing.
TEST_F(DesignFileOnDiskTest, OthersAreToldWhenTheOwnerSavesTheFileTheyRead)
{
    using Told = std::vector<rpc::ServerMessageType::type>;
    struct Case
    {
        const char* name;
        DesignModel edited;
        Told told;
        std::map<std::string, std::string> mapping; // of DEVICES_CHANGED, when told
    };
    DesignModel otherPersonalities = DesignModel::withDevices({"OLD"});
    otherPersonalities.personalities = {{"device0", "spi[0]", "spi-1.0", {}}};
    const Case cases[] = {
        {"other devices", DesignModel::withDevices({"EDITED", "ADDED"}),
         {rpc::ServerMessageType::SNAPSHOTS_INVALID, rpc::ServerMessageType::DEVICES_CHANGED,
          rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED},
         {{"device0", "EDITED"}}},
        {"other personalities",
         otherPersonalities,
         {rpc::ServerMessageType::SNAPSHOTS_INVALID, rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED},
         {}},
    };
    for (const Ownership& ownership : kOwnerships) {
        for (const Case& c : cases) {
            const std::string row = std::string(c.name) + ", owner by " + ownership.name;
            SCOPED_TRACE(row);
            startRow(row.c_str(), false);
            const auto session = open();
            const int owner = session->openConnection();
            const int other = session->openConnection();
            for (const int client : {owner, other})
                ASSERT_EQ(session->initialize(client, kApiVersion, "client", client).type, ResponseType::OK);
            if (ownership.asksForPermission) {
                ASSERT_EQ(session->acquireEditPermission(owner).type, ResponseType::OK);
            }
            // The edit is made by restoring a snapshot, because that sets the whole design,
            // personalities included, and so serves both rows.
            ASSERT_EQ(session->restoreSnapshot(owner, design_xml::serialize(c.edited).toStdString()).type,
                      ResponseType::OK);
            for (const int client : {owner, other})
                session->takeMessages(client);
            // Confirms the state before the save: the other client still reads OLD, so the save
            // really changes the design under it.
            ASSERT_EQ(designOf(session->takeSnapshot(other)), DesignModel::withDevices({"OLD"}));

            ASSERT_EQ(session->save(owner, false).type, ResponseType::OK);
            // The owner already works on the design it saves. Telling it that its snapshots are
            // invalid would take away its undo for no reason.
            EXPECT_TRUE(session->takeMessages(owner).empty());
            Told told;
            std::map<std::string, std::string> mapping;
            for (const rpc::ServerMessage& message : session->takeMessages(other)) {
                told.push_back(message.type);
                if (message.type == rpc::ServerMessageType::DEVICES_CHANGED)
                    mapping = message.deviceMapping;
            }
            EXPECT_EQ(told, c.told);
            EXPECT_EQ(mapping, c.mapping);
            EXPECT_EQ(designOf(session->takeSnapshot(other)), c.edited);
        }
    }
}

// A client's undo never puts back what changed under it: once the design it
// sees was changed by another client's save or by its file read again, the
// client is told its snapshots are invalid, and those it took before are
// refused, whether or not it read the message yet. Its own save, and edits
// another client dropped, change nothing it sees.
TEST_F(DesignFileOnDiskTest, SnapshotsOlderThanAChangeUnderTheirClientAreRefused)
{
    struct Case
    {
        const char* name;
        // Runs after the window has set EDITED and saved it, so that is the design in the file
        // when the change happens.
        std::function<void(DesignSession&, int window, int other)> change;
        bool windowInvalidated;
        bool otherInvalidated;
        QStringList afterChange; // the window's design
    };
    // What counts is whether the design a client reads has changed without its doing. A file read
    // again affects both clients, whichever call led to the reading, while a save affects only
    // those who did not make it. Writing EDITED again changes the file's time but not the design,
    // so the snapshots stay valid.
    const Case cases[] = {
        {"another client's save",
         [](DesignSession& s, int, int other) {
             ASSERT_EQ(s.setDevices(other, {"OTHER"}).type, ResponseType::OK);
             ASSERT_EQ(s.save(other, false).type, ResponseType::OK);
         },
         true, false, {"OTHER"}},
        {"file read again for another client's build",
         [this](DesignSession& s, int, int other) {
             writeDesign(DesignModel::withDevices({"OTHER"}));
             ASSERT_EQ(s.generateCode(other, "").type, ResponseType::OK);
         },
         true, true, {"OTHER"}},
        {"file read again for the window's own call",
         [this](DesignSession& s, int window, int) {
             writeDesign(DesignModel::withDevices({"OTHER"}));
             ASSERT_EQ(s.generateCode(window, "").type, ResponseType::OK);
         },
         true, true, {"OTHER"}},
        {"file written again with the same design",
         [this](DesignSession& s, int, int other) {
             writeDesign(DesignModel::withDevices({"EDITED"}));
             ASSERT_EQ(s.generateCode(other, "").type, ResponseType::OK);
         },
         false, false, {"EDITED"}},
        {"another client's edits discarded",
         [](DesignSession& s, int, int other) {
             ASSERT_EQ(s.setDevices(other, {"OTHER"}).type, ResponseType::OK);
             ASSERT_EQ(s.discardEdits(other).type, ResponseType::OK);
         },
         false, false, {"EDITED"}},
        {"no change but the window's own save", [](DesignSession&, int, int) {}, false, false,
         {"EDITED"}},
    };
    // Takes all messages of the client as it looks, so it can be asked only once for each change.
    const auto toldInvalid = [](DesignSession& session, int connection) {
        bool told = false;
        for (const rpc::ServerMessage& message : session.takeMessages(connection))
            told = told || message.type == rpc::ServerMessageType::SNAPSHOTS_INVALID;
        return told;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRow(c.name, false);
        const auto session = open();
        const int window = session->openConnection();
        const int other = session->openConnection();
        ASSERT_EQ(session->initialize(window, kApiVersion, "window", 1).type, ResponseType::OK);
        ASSERT_EQ(session->initialize(other, kApiVersion, "other", 2).type, ResponseType::OK);
        const std::string beforeEdit = session->takeSnapshot(window);
        ASSERT_EQ(session->setDevices(window, {"EDITED"}).type, ResponseType::OK);
        ASSERT_EQ(session->save(window, false).type, ResponseType::OK);
        for (const int client : {window, other})
            session->takeMessages(client);

        c.change(*session, window, other);
        ASSERT_EQ(partNumbers(*session, window), c.afterChange);
        const QByteArray onDiskNow = fileContent(designPath());
        // Only the other client's messages are read at this point. The window's stay unread until
        // after its restore, which shows that the refusal does not wait for the client to learn of
        // the change.
        EXPECT_EQ(toldInvalid(*session, other), c.otherInvalidated);
        const std::string afterChange = session->takeSnapshot(window);

        // The snapshot holds OLD, from before the window's own edit and save. In the valid rows
        // the window gets OLD back and counts as modified, because the file holds EDITED. In the
        // others restoring it would wipe out a change the window never saw.
        const rpc::Response undone = session->restoreSnapshot(window, beforeEdit);
        if (c.windowInvalidated) {
            EXPECT_EQ(undone.type, ResponseType::ERROR);
            EXPECT_EQ(undone.message, "The design changed after this snapshot was taken (saved by another client, or "
                                      "read again from its file); restoring it would undo that change.");
            EXPECT_EQ(partNumbers(*session, window), c.afterChange);
            EXPECT_FALSE(session->isModified(window));
        } else {
            EXPECT_EQ(undone.type, ResponseType::OK) << undone.message;
            EXPECT_EQ(partNumbers(*session, window), QStringList{"OLD"});
            EXPECT_TRUE(session->isModified(window));
        }
        EXPECT_EQ(toldInvalid(*session, window), c.windowInvalidated);
        // Nothing of the refusal reaches the file, and a save keeps what is there.
        ASSERT_EQ(session->save(window, false).type, ResponseType::OK);
        EXPECT_EQ(onDisk().partNumbers(), c.windowInvalidated ? c.afterChange : QStringList{"OLD"});
        if (c.windowInvalidated) {
            // After a refusal there is nothing to save, and the save that is made all the same
            // must leave the file byte for byte as the change left it.
            EXPECT_EQ(fileContent(designPath()), onDiskNow);
        }

        // A snapshot taken since is as good as ever.
        EXPECT_EQ(session->restoreSnapshot(window, afterChange).type, ResponseType::OK);
        EXPECT_EQ(partNumbers(*session, window), c.afterChange);
    }
}

// The personality update reports on the design the client reads: another
// client's edits, which dropped the file's personality, are not its.
TEST_F(DesignFileOnDiskTest, PersonalityUpdateReportsTheDesignTheClientReads)
{
    const auto reported = [](const rpc::UpdatePersonalitiesResponse& update) {
        std::vector<std::string> names;
        for (const rpc::MigrationItem& item : update.migrationResults)
            names.push_back(item.displayName);
        return names;
    };
    for (const Ownership& ownership : kOwnerships) {
        SCOPED_TRACE(ownership.name);
        startRow(ownership.name, false);
        // Replaces the design written by startRow(), before the session is opened, because this
        // test needs a personality in the file.
        writeDesign(designWithPersonality());
        const auto session = open();
        const int owner = session->openConnection();
        const int other = session->openConnection();
        if (ownership.asksForPermission) {
            ASSERT_EQ(session->acquireEditPermission(owner).type, ResponseType::OK);
        }
        ASSERT_EQ(session->setDevices(owner, {"OTHER"}).type, ResponseType::OK);

        const rpc::UpdatePersonalitiesResponse ofOther = session->updatePersonalities(other, false);
        EXPECT_EQ(ofOther.response.type, ResponseType::OK);
        EXPECT_EQ(reported(ofOther), std::vector<std::string>{"device0 uart[0]"});
        // Setting OTHER replaced the device at position 0 and with it the only personality, so the
        // owner's list is empty while the other client still gets the file's item.
        EXPECT_TRUE(reported(session->updatePersonalities(owner, false)).empty());
    }
}

TEST_F(DesignSessionTest, CallsBeyondTheServersKnowledgeChangeNothing)
{
    writeDesign(designWithPersonality());
    DesignSession session({designPath(), false, {}, {}, {}, m_dir.filePath("server.log")});
    const int client = session.openConnection();
    ConnectionHandler handler(session, client);
    rpc::Response response;
    // The handler knows this call but does not support it: it has to answer with an error that
    // names the call, and leave the design alone.
    handler.setParameters(response, rpc::LocationInfo{}, {{"baud", "1"}});
    EXPECT_EQ(response.type, ResponseType::ERROR);
    EXPECT_EQ(response.message, "'setParameters' is not supported by this configuration server.");
    EXPECT_FALSE(session.isModified(client));

    std::vector<rpc::LocationInfo> locations;
    handler.getLocations(locations, "device0", false, {});
    // A query without a response field has no place for an error, so it answers with an empty
    // list.
    EXPECT_TRUE(locations.empty());

    rpc::LocationInfo memory;
    handler.getMemoryLocation(memory, "device0");
    // The answer repeats the device id from the call, so the caller can tell which device it
    // belongs to.
    EXPECT_EQ(memory.deviceId, "device0");
    EXPECT_EQ(memory.id, "");
}

} // namespace
} // namespace lvx::standin
