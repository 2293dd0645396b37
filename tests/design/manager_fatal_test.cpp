// Broken connections take the fatal path, which tells the user once per
// process: these cases run in a program of their own. Only the first test
// sees the process before its fatal error; the others bring one about
// themselves where the shard they run in has not had it yet.
#include "designfixture.h"
#include "scriptedserver.h"

#include "design/designfilemanager.h"
#include "foundation/records/location.h"
#include "server_client/serverconnection.h"
#include "support/timing/testtime.h"

#include <QUndoStack>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace lvxtest::design {
namespace {

using norda::config_toolkit::ZvDesignFileManager;

const QString fatalText = "A fatal error has occurred.\nThe configurator will now exit.";

using FatalServerErrors = StandinDesignTest;

TEST_F(FatalServerErrors, BrokenConnectionsEndTheProgramAfterOneMessage)
{
    ASSERT_FALSE(ZvDesignFileManager::fatalServerErrorOccurred());

    // A save whose connection breaks.
    const QString saved = designPath("saved.norda");
    writeDesign(saved, {"MCU-1"});
    scriptFaults("break-on=saveFile");
    auto first = makeManager();
    RecordingPrompts *firstPrompts = prompts;
    ASSERT_TRUE(first->openFile(saved)) << prompts->lines.join('\n').toStdString();
    noteServerOf(saved);
    QSignalSpy attempted(first.get(), &ZvDesignFileManager::saveFileAttempted);
    EXPECT_FALSE(first->saveFile(true, false));
    EXPECT_TRUE(ZvDesignFileManager::fatalServerErrorOccurred());
    EXPECT_EQ(firstPrompts->errors(), QStringList{fatalText});
    ASSERT_EQ(attempted.count(), 1);
    EXPECT_FALSE(attempted.first().at(0).toBool());
    EXPECT_TRUE(attempted.first().at(1).value<std::optional<QString>>().has_value());
    EXPECT_FALSE(attempted.first().at(2).toBool());
    // Closing talks to a dead server with a one-way call: a failure, not a
    // signal that ends the process.
    first->closeDesign();
    first->closeDesign();
}

// An open whose reading breaks leaves no connection behind; after the fatal
// error it tells only what failed.
TEST_F(FatalServerErrors, BrokenOpenLeavesNoConnection)
{
    if (!ZvDesignFileManager::fatalServerErrorOccurred()) {
        const QString saved = designPath("saved.norda");
        writeDesign(saved, {"MCU-1"});
        scriptFaults("break-on=saveFile");
        auto first = makeManager();
        ASSERT_TRUE(first->openFile(saved)) << prompts->lines.join('\n').toStdString();
        noteServerOf(saved);
        EXPECT_FALSE(first->saveFile(true, false));
        ASSERT_TRUE(ZvDesignFileManager::fatalServerErrorOccurred());
    }

    const QString broken = designPath("broken.norda");
    writeDesign(broken, {"MCU-1"});
    scriptFaults("break-on=getDeviceLibraryPaths");
    auto last = makeManager();
    EXPECT_FALSE(last->openFile(broken));
    noteServerOf(broken);
    EXPECT_FALSE(last->isConnected());
    EXPECT_EQ(last->catalog(), nullptr);
    ASSERT_EQ(prompts->errors().size(), 1);
    EXPECT_TRUE(prompts->errors().first().startsWith("Error loading file data. ")) << prompts->errors().first().toStdString();
}


// Each later case joins the server of a manager whose save breaks first, so
// that one server start serves both: the fatal error has happened before
// the case runs, whatever the order (or shard) the cases run in.
struct LaterFailure
{
    const char *name;
    const char *call; // the call whose connection breaks
    std::function<void(ZvDesignFileManager &)> run;
};

class LaterFailuresAreNotAnnounced : public StandinDesignTest, public ::testing::WithParamInterface<LaterFailure>
{};

TEST_P(LaterFailuresAreNotAnnounced, Again)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    scriptFaults(QString("break-on=saveFile,break-on=") + GetParam().call);
    auto announcer = makeManager();
    ASSERT_TRUE(announcer->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    auto manager = makeManager();
    RecordingPrompts *managerPrompts = prompts;
    ASSERT_TRUE(manager->openFile(path)) << managerPrompts->lines.join('\n').toStdString();
    EXPECT_FALSE(announcer->saveFile(true, false));
    ASSERT_TRUE(ZvDesignFileManager::fatalServerErrorOccurred());

    GetParam().run(*manager);
    EXPECT_FALSE(managerPrompts->errors().contains(fatalText)) << managerPrompts->lines.join('\n').toStdString();
}

const LaterFailure laterFailures[] = {
    {"CodeGeneration", "generateCode",
     [](ZvDesignFileManager &manager) {
         const auto status = manager.generateCode(QString());
         EXPECT_FALSE(status.isSuccess());
         EXPECT_FALSE(status.message().isEmpty());
     }},
    {"FixitInsideThePush", "applyFixits",
     [](ZvDesignFileManager &manager) {
         manager.enableUndo();
         EXPECT_FALSE(manager.setSelectedDevices(nullptr, {"OTHER-1"}).isSuccess());
         EXPECT_EQ(manager.undoStack()->count(), 0);
     }},
    {"FixitWithoutUndo", "applyFixits",
     [](ZvDesignFileManager &manager) {
         EXPECT_FALSE(manager.setSelectedDevices(nullptr, {"OTHER-1"}).isSuccess());
         EXPECT_EQ(manager.undoStack()->count(), 0);
     }},
    {"Polling", "getServerMessages", [](ZvDesignFileManager &manager) { manager.pollServerMessages(); }},
    {"Notices", "getNotices", [](ZvDesignFileManager &manager) { EXPECT_TRUE(manager.notices().isEmpty()); }},
    {"DeviceRead", "getLocations",
     [](ZvDesignFileManager &manager) {
         EXPECT_TRUE(manager.getAvailableLocations(manager.selectedDevices().front().deviceId).empty());
     }},
    {"PersonalityRead", "getInstantiatedPersonality",
     [](ZvDesignFileManager &manager) {
         const QString device = manager.selectedDevices().front().deviceId;
         const auto read = manager.getInstantiatedPersonality(device, "L1");
         EXPECT_FALSE(read.hasValue());
         EXPECT_TRUE(read.status().message().isEmpty());
     }},
    {"DeviceChangeInsideThePush", "setAliases",
     [](ZvDesignFileManager &manager) {
         manager.enableUndo();
         const QString device = manager.selectedDevices().front().deviceId;
         EXPECT_FALSE(manager.setAliases(device, nullptr, "L1", "One", {"a"}).isSuccess());
         EXPECT_EQ(manager.undoStack()->count(), 0);
     }},
    {"Snapshot", "takeSnapshot", [](ZvDesignFileManager &manager) { EXPECT_EQ(manager.takeSnapshot(), QByteArray()); }},
};

INSTANTIATE_TEST_SUITE_P(FatalServerErrors, LaterFailuresAreNotAnnounced, ::testing::ValuesIn(laterFailures),
                         [](const ::testing::TestParamInfo<LaterFailure> &info) {
                             return std::string(info.param.name);
                         });


// A call whose reply is lost (the client gave up at the call limit) leaves
// the connection out of step: no later call of the run may reach the
// server. The late reply is sent once the run is over, on the connection
// still open, so that anything the client sent after giving up would be
// served and recorded.
struct LostCall
{
    const char *name;
    const char *call;
    int occurrence; // which arrival of the call
    bool saveReplyLost;
};

void PrintTo(const LostCall &lost, std::ostream *out)
{
    *out << lost.name;
}

// What a command-line run asks of the manager after the open, step by step,
// each whatever the one before it did.
void runTheBuildSteps(ZvDesignFileManager &manager)
{
    manager.readSelectedDevices();                    // the device checks
    manager.setSelectedDevices(nullptr, {"OTHER-1"}); // its snapshot, the fix-it and the messages after it
    manager.updatePersonalities(nullptr, false);      // its snapshot and the update
    manager.saveFile(true, false);                    // the save, its code generation and notices
    manager.generateCode(QString());
    manager.notices();
    manager.pollServerMessages(); // as the poll timer does
}

const LostCall lostCalls[] = {
    {"OpenReadingTheServerLog", "logFileName", 1, false},
    {"DeviceCheck", "getDevices", 3, false},
    {"SetDevicesSnapshot", "takeSnapshot", 1, false},
    {"SetDevices", "applyFixits", 1, false},
    {"MessagesAfterSetDevices", "getServerMessages", 1, false},
    {"UpdateSnapshot", "takeSnapshot", 2, false},
    {"Update", "updateAllPersonalities", 1, false},
    {"Save", "saveFile", 1, true},
    {"CodeGenerationOfTheSave", "generateCode", 1, false},
    {"NoticesOfTheSave", "getNotices", 1, false},
    {"CodeGeneration", "generateCode", 2, false},
    {"Notices", "getNotices", 2, false},
};

class ALostCallIsTheLast : public ::testing::TestWithParam<LostCall>
{};

TEST_P(ALostCallIsTheLast, NoLaterCallReachesTheServer)
{
    const LostCall &lost = GetParam();
    // Scaled: every call before the lost one must fit in it.
    const std::chrono::milliseconds limit = lvxtest::scaled(std::chrono::milliseconds(500));
    lvxtest::ScopedEnvironment environment;
    environment.set("LVX_SERVER_CALL_TIMEOUT", QString::number(limit.count()));
    ScriptedServerFixture fixture(nullptr, [&](ScriptedHandler &server) {
        server.connectionFaults->set(lost.call, lost.occurrence, ConnectionFault::LateReply);
    });
    ASSERT_TRUE(fixture.opened) << fixture.prompts->lines.join('\n').toStdString();

    runTheBuildSteps(*fixture.manager);
    EXPECT_TRUE(fixture.manager->connectionLost());
    EXPECT_EQ(fixture.manager->saveReplyLost(), lost.saveReplyLost);

    ASSERT_TRUE(fixture.handler->connectionFaults->releaseLateReply());
    fixture.manager.reset(); // hangs up after whatever it sent
    // One connection at a time, each to its end: a server that answers
    // another client has served everything the first one sent.
    EXPECT_TRUE(norda::config_hw::client::connectPipe("scripted", std::uint32_t(::getpid()), 4, "probe",
                                                      fixture.design.toStdString(), limit)
                    .has_value());
    const std::vector<std::string> calls = fixture.handler->calls();
    std::string record;
    for (const std::string &call : calls)
        record += call + "; ";
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), lost.call) << record;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(lost.call)), lost.occurrence) << record;
}

INSTANTIATE_TEST_SUITE_P(FatalServerErrors, ALostCallIsTheLast, ::testing::ValuesIn(lostCalls),
                         [](const ::testing::TestParamInfo<LostCall> &info) { return std::string(info.param.name); });

// A save whose own reply is lost may or may not have been written: the
// server broke before serving it, after serving it, or answered too late.
TEST(LostSaveReplies, ASaveWhoseReplyIsLostSaysSo)
{
    struct Case
    {
        const char *name;
        ConnectionFault fault;
        bool served;
    };
    const Case cases[] = {
        {"broken before the save", ConnectionFault::BreakBefore, false},
        {"broken after the save", ConnectionFault::BreakAfter, true},
        {"answered after the limit", ConnectionFault::LateReply, true},
    };
    lvxtest::ScopedEnvironment environment;
    environment.set("LVX_SERVER_CALL_TIMEOUT", QString::number(lvxtest::scaledMs(500)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture(nullptr, [&](ScriptedHandler &server) {
            server.connectionFaults->set("saveFile", 1, c.fault);
        });
        ASSERT_TRUE(fixture.opened) << fixture.prompts->lines.join('\n').toStdString();
        QSignalSpy attempted(fixture.manager.get(), &ZvDesignFileManager::saveFileAttempted);
        EXPECT_FALSE(fixture.manager->saveFile(true, false));
        EXPECT_TRUE(fixture.manager->saveReplyLost());
        EXPECT_TRUE(fixture.manager->failureAfterSave().isEmpty());
        ASSERT_EQ(attempted.count(), 1);
        EXPECT_FALSE(attempted.first().at(0).toBool());
        EXPECT_FALSE(attempted.first().at(2).toBool()) << "no code generation after a lost save";
        EXPECT_EQ(fixture.handler->callCount("saveFile"), c.served ? 1 : 0);
        EXPECT_EQ(fixture.handler->callCount("generateCode"), 0);
        if (c.fault == ConnectionFault::LateReply) {
            EXPECT_TRUE(fixture.handler->connectionFaults->releaseLateReply());
        }
    }
}

} // namespace
} // namespace lvxtest::design
