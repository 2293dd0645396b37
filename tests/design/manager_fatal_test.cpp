// Broken connections take the fatal path, which tells the user once per
// process: these cases run in a program of their own, in order.
#include "designfixture.h"

#include "design/designfilemanager.h"
#include "foundation/records/location.h"

#include <QUndoStack>

#include <QSignalSpy>

#include <gtest/gtest.h>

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

    // Later failures are not announced again.
    struct Case
    {
        const char *name;
        QString faults;
        std::function<void(ZvDesignFileManager &, const QString &)> run;
    };
    const Case cases[] = {
        {"code generation", "break-on=generateCode",
         [](ZvDesignFileManager &manager, const QString &) {
             const auto status = manager.generateCode(QString());
             EXPECT_FALSE(status.isSuccess());
             EXPECT_FALSE(status.message().isEmpty());
         }},
        {"fix-it inside the push", "break-on=applyFixits",
         [](ZvDesignFileManager &manager, const QString &) {
             manager.enableUndo();
             EXPECT_FALSE(manager.setSelectedDevices(nullptr, {"OTHER-1"}).isSuccess());
             EXPECT_EQ(manager.undoStack()->count(), 0);
         }},
        {"fix-it without undo", "break-on=applyFixits",
         [](ZvDesignFileManager &manager, const QString &) {
             EXPECT_FALSE(manager.setSelectedDevices(nullptr, {"OTHER-1"}).isSuccess());
             EXPECT_EQ(manager.undoStack()->count(), 0);
         }},
        {"polling", "break-on=getServerMessages",
         [](ZvDesignFileManager &manager, const QString &) { manager.pollServerMessages(); }},
        {"notices", "break-on=getNotices",
         [](ZvDesignFileManager &manager, const QString &) { EXPECT_TRUE(manager.notices().isEmpty()); }},
        {"device read", "break-on=getLocations",
         [](ZvDesignFileManager &manager, const QString &) {
             EXPECT_TRUE(manager.getAvailableLocations(manager.selectedDevices().front().deviceId).empty());
         }},
        {"personality read", "break-on=getInstantiatedPersonality",
         [](ZvDesignFileManager &manager, const QString &) {
             const QString device = manager.selectedDevices().front().deviceId;
             const auto read = manager.getInstantiatedPersonality(device, "L1");
             EXPECT_FALSE(read.hasValue());
             EXPECT_TRUE(read.status().message().isEmpty());
         }},
        {"device change inside the push", "break-on=setAliases",
         [](ZvDesignFileManager &manager, const QString &) {
             manager.enableUndo();
             const QString device = manager.selectedDevices().front().deviceId;
             EXPECT_FALSE(manager.setAliases(device, nullptr, "L1", "One", {"a"}).isSuccess());
             EXPECT_EQ(manager.undoStack()->count(), 0);
         }},
        {"snapshot", "break-on=takeSnapshot",
         [](ZvDesignFileManager &manager, const QString &) { EXPECT_EQ(manager.takeSnapshot(), QString()); }},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = designPath(QString("case%1.norda").arg(index++));
        writeDesign(path, {"MCU-1"});
        scriptFaults(c.faults);
        auto manager = makeManager();
        ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
        noteServerOf(path);
        c.run(*manager, path);
        EXPECT_FALSE(prompts->errors().contains(fatalText)) << prompts->lines.join('\n').toStdString();
    }

    // An open whose reading breaks leaves no connection behind.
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

} // namespace
} // namespace lvxtest::design
