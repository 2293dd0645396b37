// Broken connections take the fatal path, which tells the user once per
// process: these cases run in a program of their own. Only the first test
// sees the process before its fatal error; the others bring one about
// themselves where the shard they run in has not had it yet.
#include "designfixture.h"

#include "design/designfilemanager.h"
#include "foundation/records/location.h"

#include <QUndoStack>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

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
    EXPECT_FALSE(last->client());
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
    {"Snapshot", "takeSnapshot", [](ZvDesignFileManager &manager) { EXPECT_EQ(manager.takeSnapshot(), QString()); }},
};

INSTANTIATE_TEST_SUITE_P(FatalServerErrors, LaterFailuresAreNotAnnounced, ::testing::ValuesIn(laterFailures),
                         [](const ::testing::TestParamInfo<LaterFailure> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lvxtest::design
