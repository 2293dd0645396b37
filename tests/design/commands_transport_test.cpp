// Design changes whose connection breaks during their service call, against
// the stand-in server: the change fails as a value, the program goes on and
// the connection counts as lost.
#include "designfixture.h"

#include "design/clipboardpersonality.h"
#include "design/designfilemanager.h"
#include "design/designundocommands.h"
#include "design/memoryregion.h"
#include "design/migrationresult.h"
#include "foundation/records/location.h"
#include "foundation/records/rpcconversions.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace lvxtest::design {
namespace {

using namespace norda::config_toolkit;

// The text that must not be shown: a connection lost during a change is reported as a status, not
// as the end of the program.
const QString fatalText = "A fatal error has occurred.\nThe configurator will now exit.";
// The migration status of a failed personality update.
constexpr int migrationFailed = 3;

// One kind of design change with the service call it makes. The name becomes part of the test's
// name, and the call goes into the fault script as "break-on=" plus its text.
struct BrokenChange
{
    const char *name;
    const char *call; // the service call whose connection breaks
    // Makes the change on the device; the status it reports.
    std::function<ZvStatus(ZvDesignFileManager &, const QString &)> run;
    // A failed personality update stays as an ordinary step.
    int stepsKept = 0;
};

// GoogleTest finds this by the argument's namespace and uses it to print the parameter. Without it
// the failure output would show the raw bytes of the struct.
void PrintTo(const BrokenChange &change, std::ostream *out)
{
    *out << change.name;
}

// Takes a command of any derived type, since its unique_ptr converts to the base, and gives up
// ownership. The caller has no command left to examine, only the status.
ZvStatus pushOrRun(ZvDesignFileManager &manager, std::unique_ptr<ZvDesignFileUndoCommand> command)
{
    return pushOrRunDesignCommand(manager, std::move(command));
}

// The lambdas capture nothing and get the manager and device id when they run, because this table
// is built before any manager exists. The call text must match the service call the change really
// makes; otherwise the connection would not break and the test would see no failure.
const BrokenChange brokenChanges[] = {
    {"Reset", "performResetParameters",
     [](ZvDesignFileManager &manager, const QString &device) {
         return pushOrRun(manager, std::make_unique<ZvResetParametersUndoCommand>(&manager, device, "Reset", nullptr,
                                                                                  "L1", "One", "uart-1.2"));
     }},
    {"Route", "performRouteUpdate",
     [](ZvDesignFileManager &manager, const QString &device) {
         return pushOrRun(manager,
                          std::make_unique<ZvRouteUndoCommand>(&manager, device, nullptr, ZvRouteUpdate("r", {})));
     }},
    {"MemoryRegions", "updateMemoryRegions",
     [](ZvDesignFileManager &manager, const QString &device) {
         return pushOrRun(manager, std::make_unique<ZvSetMemoryRegionsUndoCommand>(&manager, device, nullptr,
                                                                                   QList<ZvMemoryRegion>()));
     }},
    {"Parameters", "setParameters",
     [](ZvDesignFileManager &manager, const QString &device) {
         return pushOrRun(manager, std::make_unique<ZvSetParametersUndoCommand>(
                                       &manager, device, nullptr, "L1", "One",
                                       std::map<std::string, std::string>{{"baud", "9600"}}));
     }},
    {"Aliases", "setAliases",
     [](ZvDesignFileManager &manager, const QString &device) {
         return pushOrRun(manager, std::make_unique<ZvUpdateAliasesUndoCommand>(&manager, device, nullptr, "L1",
                                                                                "One", QStringList{"a"}));
     }},
    {"Location", "setPersonalityTemplate_v2",
     [](ZvDesignFileManager &manager, const QString &device) {
         // The instance id and the parameters are empty, so the pasted personality consists of its
         // template id alone.
         return pushOrRun(manager, std::make_unique<ZvUpdateLocationUndoCommand>(
                                       &manager, device, "Paste", nullptr, "L1", "One",
                                       ZvClipboardPersonality{"uart-1.2", "", {}}));
     }},
    // The update's failure is its single "ALL" result.
    {"PersonalityUpdate", "updateAllPersonalities",
     [](ZvDesignFileManager &manager, const QString &) {
         // This update returns a list of results instead of a status, so the lambda translates. A
         // list of another shape gives success, which the test's check for code -1 then turns into
         // a failure. Only a single failed "ALL" result passes its message on.
         const QList<ZvMigrationResult> results = manager.updatePersonalities(nullptr, false);
         EXPECT_EQ(results.size(), 1);
         if (results.size() != 1 || results.first().displayName != "ALL" || results.first().status != migrationFailed)
             return successStatus();
         return failureStatus(results.first().message);
     },
     1},
};

// StandinDesignTest is already a GoogleTest fixture, so only the parameter interface is added.
// Inheriting from TestWithParam would bring in a second Test base.
class BrokenConnectionDuringAChange : public StandinDesignTest, public ::testing::WithParamInterface<BrokenChange>
{};

TEST_P(BrokenConnectionDuringAChange, FailsTheChangeAndKeepsTheProgramRunning)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    // The script has to be set before the design is opened, since it reaches only servers started
    // afterwards.
    scriptFaults(QString("break-on=") + GetParam().call);
    auto manager = makeManager();
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    manager->enableUndo();
    // The connection must be sound up to here. Otherwise the loss checked below could come from
    // opening the design and not from the change.
    ASSERT_FALSE(manager->connectionLost());

    const ZvStatus status = GetParam().run(*manager, manager->selectedDevices().front().deviceId);
    // The change must come back as an ordinary failed status with a reason. The reason must not be
    // that no file is open, which would point to a cause other than the broken connection.
    EXPECT_EQ(status.code(), -1);
    EXPECT_FALSE(status.message().isEmpty());
    EXPECT_FALSE(status.message().contains("file not open")) << status.message().toStdString();
    EXPECT_FALSE(ZvDesignFileManager::fatalServerErrorOccurred());
    EXPECT_FALSE(prompts->errors().contains(fatalText)) << prompts->lines.join('\n').toStdString();
    EXPECT_TRUE(manager->connectionLost()) << "no later call may rely on the connection";
    // A command that fails leaves no step behind, so the count is 0. The personality update is the
    // exception with 1.
    EXPECT_EQ(manager->undoStack()->count(), GetParam().stepsKept);
}

// The name function gives readable test names such as the one ending in "Route" instead of an
// index. GoogleTest accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(DesignCommands, BrokenConnectionDuringAChange, ::testing::ValuesIn(brokenChanges),
                         [](const ::testing::TestParamInfo<BrokenChange> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lvxtest::design
