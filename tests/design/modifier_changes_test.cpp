// The device modifier's changes: the calls each makes, what stays on the
// undo stack, undo, the personality choice when enabling, and the direct
// changes, against the scripted server.
#include "scriptedserver.h"

#include "design/clipboardpersonality.h"
#include "design/designundocommands.h"
#include "design/devicemodifier.h"
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/records/rpcconversions.h"
#include "protocol/configurator_server_types.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace lvxtest::design {
namespace {

namespace rpc = norda::config_hw::rpcapi;
using namespace norda::config_toolkit;

// The generated setters also mark an optional field as set, which a plain assignment would not do.
rpc::PersonalityTemplate changeTemplate(const std::string &id)
{
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.__set_id(id);
    personalityTemplate.__set_displayName("T");
    return personalityTemplate;
}

// L1 holds a uart personality and offers one template; L2 offers none, L3
// two families, L4 two versions of one family.
ScriptedDeviceData changesData()
{
    ScriptedDeviceData data;
    rpc::Personality personality;
    personality.__set_id("p");
    personality.__set_personalityTemplate(changeTemplate("uart-1.2"));
    // Changing the personality of L1 must send this id on, while the baud value below must stay
    // out of the call.
    personality.__set_instanceId("instance-7");
    rpc::Param baud;
    baud.__set_id("baud");
    baud.__set_value("9600");
    baud.__set_editable(true);
    baud.__set_type(rpc::ParamType::STRING);
    personality.__set_parameters({baud});
    data.personalities["L1"] = personality;
    // L2 has no entry here, and that is what makes it the location without templates.
    data.templates = {{"L1", {changeTemplate("uart-1.2")}},
                      {"L3", {changeTemplate("uart-1.2"), changeTemplate("spi-2.0")}},
                      {"L4", {changeTemplate("adc-1.2"), changeTemplate("adc-1.10")}}};
    data.enabled = {"L1", "L5", "L6"};
    // With L6 depending on L5 and both enabled, disabling L5 has to report the two of them.
    data.dependants = {{"L5", {"L6"}}};
    return data;
}

// Opens a design on the scripted server with the data above and then forgets the calls made so
// far, so a test sees just the calls of its own change. Tests check server.opened before they use
// modifier(), which dereferences the device's modifier.
struct ChangesFixture
{
    explicit ChangesFixture(bool undoOn = false)
        : server(nullptr, [](ScriptedHandler &handler) { handler.setDeviceData("device0", changesData()); })
    {
        // The tests turn undo on by giving the stack a limit. Qt accepts a new limit only while
        // the stack is empty, so it is set here, before any change is made.
        if (undoOn)
            server.manager->undoStack()->setUndoLimit(10);
        server.handler->clearCalls();
    }
    ZvDesignFileDeviceModifier &modifier() { return *server.manager->deviceModifier("device0"); }
    QUndoStack &stack() { return *server.manager->undoStack(); }

    ScriptedServerFixture server;
};

// The template id travels in the MIME type, after the format prefix, and the payload holds the
// instance id and the parameters. A paste thus learns "uart-1.2" from the type and not from the
// data.
std::unique_ptr<QMimeData> pasteData(const QString &instanceId, const ZvClipboardParameters &parameters)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString(personalityFormatV2) + "uart-1.2", clipboardPayloadV2(instanceId, parameters));
    return data;
}

using Change = std::function<ZvStatus(ZvDesignFileDeviceModifier &)>;

// A route change reports a bool where the other changes return a status. This adapter lets it
// share the table, at the price of the server's message, which is replaced by a fixed text.
ZvStatus routeStatus(bool changed)
{
    return changed ? successStatus() : failureStatus("route failed");
}

// Ten changes run with undo on and off and with five kinds of reply, 100 runs in all. The expected
// calls are the same for success and refusal, so a refused change still has the server messages
// fetched after it.
TEST(ModifierChanges, CallsAndTheUndoStack)
{
    struct Case
    {
        const char *name;
        Change change;
        // The full list in order, without the calls made while opening. In each case the snapshot
        // is taken directly before the changing call, after any reads, so it holds the state that
        // undo must bring back.
        std::vector<std::string> calls;
        // The call whose reply decides.
        std::string changeCall;
        // The text of the command on the stack when undo is on. Memory regions leave it empty even
        // then.
        QString text;
    };
    const std::vector<std::string> done{"getServerMessages"};
    const Case cases[] = {
        {"memory regions", [](auto &m) { return m.changeMemoryRegions(nullptr, {}); },
         {"takeSnapshot", "updateMemoryRegions", "getServerMessages"}, "updateMemoryRegions", ""},
        {"reset", [](auto &m) { return m.resetParameters(nullptr, "L1", "Disp"); },
         {"getInstantiatedPersonality L1", "takeSnapshot", "performResetParameters", "getServerMessages"},
         "performResetParameters", "Reset 'Disp' Parameters"},
        {"route",
         [](auto &m) {
             return routeStatus(m.changeRoute(nullptr, ZvRouteUpdate("r1", ZvRouteResources({"s"}, {"w"})), false));
         },
         {"getRouteData device0", "takeSnapshot", "performRouteUpdate", "getServerMessages"}, "performRouteUpdate",
         "Routing Changed"},
        {"paste",
         [](auto &m) {
             // The paste gets a bare pointer, so the local owner has to live until the call has
             // returned.
             const auto data = pasteData("i", {{"baud", QString("1")}});
             return m.pastePersonality(nullptr, "Paste", "L1", "Disp", data.get());
         },
         {"takeSnapshot", "setPersonalityTemplate_v2", "getServerMessages"}, "setPersonalityTemplate_v2", "Paste"},
        {"personality",
         [](auto &m) { return m.changePersonality(nullptr, "L1", "Disp", "uart-2.0"); },
         {"getInstantiatedPersonality L1", "getInstantiatedPersonality L1 +params", "takeSnapshot",
          "setPersonalityTemplate_v2", "getServerMessages"},
         "setPersonalityTemplate_v2", "'Disp' Personality Changed"},
        {"aliases", [](auto &m) { return m.changeAliases(nullptr, "L1", "Disp", {"a"}); },
         {"takeSnapshot", "setAliases", "getServerMessages"}, "setAliases", "'Disp' Alias Changed"},
        {"parameters", [](auto &m) { return m.changeParameters(nullptr, "L1", "Disp", {{"baud", "1"}}); },
         {"takeSnapshot", "setParameters", "getServerMessages"}, "setParameters", "'Disp' Parameters Set"},
        {"enable", [](auto &m) { return m.enableLocation(nullptr, "L1", "Disp"); },
         {"getPersonalityTemplateChoices L1", "takeSnapshot", "applyFixits", "getServerMessages"}, "applyFixits",
         "'Disp' Enabled"},
        {"disable", [](auto &m) { return m.disableLocation(nullptr, "L1", "Disp"); },
         {"takeSnapshot", "applyFixits", "getServerMessages", "getServerMessages"}, "applyFixits", "'Disp' Disabled"},
        {"parameter", [](auto &m) { return m.changeParameter(nullptr, "L1", "Disp", "baud", "Baud", "1"); },
         {"takeSnapshot", "applyFixits", "getServerMessages"}, "applyFixits", "'Baud' Changed"},
    };
    struct Reply
    {
        ReplyKind kind;
        bool succeeds;
    };
    // Only Ok counts as success. Warning and Info are refusals too: a change that meets them must
    // fail with their message and leave no command behind.
    const Reply replies[] = {{ReplyKind::Ok, true},
                             {ReplyKind::Error, false},
                             {ReplyKind::Warning, false},
                             {ReplyKind::Info, false},
                             {ReplyKind::ApplicationException, false}};
    for (const Case &c : cases) {
        for (const bool undoOn : {true, false}) {
            for (const Reply &reply : replies) {
                SCOPED_TRACE(std::string(c.name) + (undoOn ? ", undo on, " : ", undo off, ")
                             + std::to_string(int(reply.kind)));
                // A new fixture for each run starts with an empty stack and an empty call list;
                // without it the counts below would add up over the runs.
                ChangesFixture fixture(undoOn);
                ASSERT_TRUE(fixture.server.opened);
                // Just the deciding call gets this reply. The reads and the snapshot before it
                // keep their normal answers, so the change gets as far as that call.
                fixture.server.handler->setReply(c.changeCall, reply.kind, "refused");
                const ZvStatus status = c.change(fixture.modifier());
                EXPECT_EQ(status.isSuccess(), reply.succeeds) << status.message().toStdString();
                // The route case carries the adapter's "route failed" and not the server's
                // "refused", so its message is left out of the comparison.
                if (!reply.succeeds && std::string(c.name) != "route") {
                    EXPECT_EQ(status.message(), "refused");
                }
                EXPECT_EQ(fixture.server.handler->calls(), c.calls);
                // A failure leaves nothing; with undo off a success leaves
                // one command without text.
                ASSERT_EQ(fixture.stack().count(), reply.succeeds ? 1 : 0);
                if (reply.succeeds) {
                    EXPECT_EQ(fixture.stack().text(0), undoOn ? c.text : QString());
                }
                // A refused change is not rolled back by restoring the snapshot, and a successful
                // one does not touch it before an undo.
                EXPECT_EQ(fixture.server.handler->callCount("restoreSnapshot snapshot"), 0);
            }
        }
    }
}

// Redoing a change must not take a new snapshot, or a later undo would go back to a state recorded
// after the first change and not to the one before it.
TEST(ModifierChanges, UndoRestoresTheFirstSnapshot)
{
    const Change changes[] = {
        [](auto &m) { return m.changeAliases(nullptr, "L1", "Disp", {"a"}); },
        [](auto &m) { return m.resetParameters(nullptr, "L1", "Disp"); },
        [](auto &m) { return m.changeParameter(nullptr, "L1", "Disp", "baud", "Baud", "1"); },
    };
    for (const Change &change : changes) {
        ChangesFixture fixture(true);
        ASSERT_TRUE(fixture.server.opened);
        // Numbered snapshots can be told apart; with one fixed name, a restore of a second
        // snapshot would look like a restore of the first.
        fixture.server.handler->numberSnapshots();
        ASSERT_TRUE(change(fixture.modifier()).isSuccess());
        // Three rounds of undo and redo and the undo after them make four undos. Each must restore
        // snapshot-1, hence four restores against a single takeSnapshot.
        for (int round = 0; round < 3; ++round) {
            fixture.stack().undo();
            fixture.stack().redo();
        }
        fixture.stack().undo();
        EXPECT_EQ(fixture.server.handler->callCount("takeSnapshot"), 1);
        EXPECT_EQ(fixture.server.handler->callCount("restoreSnapshot snapshot-1"), 4);
    }
}

TEST(ModifierChanges, PastedAndChangedPersonalitiesSendWhatTheyCarry)
{
    ChangesFixture fixture;
    ASSERT_TRUE(fixture.server.opened);
    ZvDesignFileDeviceModifier &modifier = fixture.modifier();

    // Another template keeps the instance and drops the parameters.
    ASSERT_TRUE(modifier.changePersonality(nullptr, "L1", "Disp", "uart-2.0").isSuccess());
    // A copy of what the server last received; it is read again after each change below.
    rpc::PersonalityTemplateData sent = fixture.server.handler->lastTemplateData();
    EXPECT_EQ(sent.personalityTemplate.id, "uart-2.0");
    EXPECT_EQ(sent.location.id, "L1");
    EXPECT_EQ(sent.location.displayName, "Disp");
    EXPECT_TRUE(sent.__isset.instanceId);
    EXPECT_EQ(sent.instanceId, "instance-7");
    // The flag is checked and not the map, because an unset field and an empty map are different
    // things to the receiver.
    EXPECT_FALSE(sent.__isset.parameters);

    // Neither instance nor parameters: both left unset.
    ASSERT_TRUE(modifier.pastePersonality(nullptr, "Paste", "L2", "Two", pasteData("", {}).get()).isSuccess());
    // The temporary returned by pasteData lives until the end of this whole statement, so the
    // pointer stays valid during the paste. An empty instance id must leave the field unset and
    // not send an empty string.
    sent = fixture.server.handler->lastTemplateData();
    EXPECT_EQ(sent.personalityTemplate.id, "uart-1.2");
    EXPECT_FALSE(sent.__isset.instanceId);
    EXPECT_FALSE(sent.__isset.parameters);

    ASSERT_TRUE(
        modifier.pastePersonality(nullptr, "Paste", "L2", "Two", pasteData("i", {{"baud", QString("1")}}).get())
            .isSuccess());
    sent = fixture.server.handler->lastTemplateData();
    EXPECT_EQ(sent.instanceId, "i");
    EXPECT_EQ(sent.parameters, (std::map<std::string, std::string>{{"baud", "1"}}));

    // Clipboard data that do not read fail the paste before anything is sent.
    fixture.server.handler->clearCalls();
    QMimeData bad;
    // The type is a known format with a usable template id, so the refusal can only come from the
    // payload.
    bad.setData(QString(personalityFormatV2) + "uart-1.2", QByteArray::fromHex("00000000"));
    const ZvStatus refused = modifier.pastePersonality(nullptr, "Paste", "L2", "Two", &bad);
    EXPECT_EQ(refused.message(), "Unrecognized clipboard data format");
    // Not even a snapshot is requested: the payload is read before the change starts.
    EXPECT_TRUE(fixture.server.handler->calls().empty());
}

// The number of template families offered decides what happens: none gives an error prompt, one is
// enabled without a question, and several lead to a choice. Within one family the latest version
// is taken.
TEST(ModifierChanges, EnablingChoosesThePersonality)
{
    struct Case
    {
        const char *name;
        QString location;
        // What the scripted prompt returns for the choice; an empty answer means the user
        // declined.
        QString answer;
        QString sentTemplate; // empty: nothing applied
        QStringList shown;
        // True exactly for the cases where nothing was applied: the location is then reported as
        // changed although the server state stayed the same.
        bool reportedChanged;
    };
    // The templates of L3 are scripted as uart, spi but offered as "spi-2.0,uart-1.2", so the
    // choice is sorted. For L4, version 1.10 must win over 1.2: compared as numbers 10 is more
    // than 2, while compared as text "1.10" would come first.
    const Case cases[] = {
        {"no template", "L2", "", "", {"ERROR Error enabling 'Disp'. | No personality templates available."}, true},
        {"one template", "L1", "", "uart-1.2", {}, false},
        {"several, declined", "L3", "",
         "",
         {"ITEM 'Disp' supports multiple personalities. Select the one that should be enabled here. | "
          "spi-2.0,uart-1.2"},
         true},
        {"several, chosen", "L3", "spi-2.0", "spi-2.0",
         {"ITEM 'Disp' supports multiple personalities. Select the one that should be enabled here. | "
          "spi-2.0,uart-1.2"},
         false},
        {"one family, its latest version", "L4", "", "adc-1.10", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChangesFixture fixture;
        ASSERT_TRUE(fixture.server.opened);
        fixture.server.prompts->itemAnswer = c.answer;
        std::vector<std::pair<QString, std::set<QString>>> changed;
        QObject::connect(fixture.server.manager.get(), &ILvxDesignFileManager::locationChanged,
                         [&](const QString &deviceId, const std::set<QString> &ids) {
                             changed.emplace_back(deviceId, ids);
                         });
        // Having no template and declining the choice both return success; the status alone does
        // not tell whether the location was enabled.
        EXPECT_TRUE(fixture.modifier().enableLocation(nullptr, c.location, "Disp").isSuccess());
        EXPECT_EQ(fixture.server.prompts->lines, c.shown);
        EXPECT_EQ(fixture.server.handler->callCount("applyFixits"), c.sentTemplate.isEmpty() ? 0 : 1);
        if (!c.sentTemplate.isEmpty()) {
            const std::vector<rpc::Fixit> fixits = fixture.server.handler->lastFixits();
            // The assertion stops the test before an empty list is indexed.
            ASSERT_EQ(fixits.size(), 1u);
            EXPECT_EQ(fixits[0].action, rpc::FixitAction::ENABLE_BLOCK);
            EXPECT_EQ(QString::fromStdString(fixits[0].personalityTemplate.id), c.sentTemplate);
        }
        ASSERT_EQ(changed.size(), c.reportedChanged ? 1u : 0u);
        if (c.reportedChanged) {
            EXPECT_EQ(changed.front().first, "device0");
            EXPECT_EQ(changed.front().second, std::set<QString>{c.location});
        }
    }
}

// The direct calls return a record of the device, locations and parameters concerned. The record
// does not say whether the server agreed: a refusal goes to the prompts, and the names are
// returned all the same.
TEST(ModifierChanges, DirectChangesNameWhatChanged)
{
    ChangesFixture fixture;
    ASSERT_TRUE(fixture.server.opened);
    ZvDesignFileDeviceModifier &modifier = fixture.modifier();

    // Disabling takes its dependant along.
    ZvDesignChanges disabled = modifier.updateInstantiatedPersonality("L5", "Five", "");
    EXPECT_EQ(disabled.deviceId, "device0");
    EXPECT_EQ(disabled.ids, (std::set<QString>{"L5", "L6"}));
    EXPECT_TRUE(disabled.paramIds.empty());

    fixture.server.handler->setReply("setParameters", ReplyKind::Error, "refused");
    // A parameter is reported as a pair of location and parameter id, and the list of whole
    // locations stays empty, so a receiver can tell the two kinds of change apart.
    const ZvDesignChanges parameter = modifier.setParameter("L1", "One", "baud", "Baud", "1");
    EXPECT_TRUE(parameter.ids.empty());
    EXPECT_EQ(parameter.paramIds, (std::set<std::pair<QString, QString>>{{"L1", "baud"}}));
    EXPECT_EQ(fixture.server.prompts->errors(), QStringList{"Error setting parameter.\n[One, Baud] | refused"});

    fixture.server.handler->setReply("setAliases", ReplyKind::ApplicationException, "no aliases");
    // An exception from the server is treated like an error reply: the prompt shows its message
    // and L1 is still named.
    EXPECT_EQ(modifier.setAliases("L1", "One", {"a"}).ids, std::set<QString>{"L1"});
    EXPECT_EQ(fixture.server.prompts->errors().last(), "Error setting aliases.\nOne | no aliases");

    // A set-devices fix-it changes nothing here but has the server polled.
    QSignalSpy polled(&modifier, &ZvDesignFileDeviceModifier::pollServerNotifications);
    const ZvDesignChanges devices = modifier.applyFixitDirect(setDevicesChange({"MCU-2"}));
    EXPECT_TRUE(devices.isEmpty());
    // The record is empty down to the device id, so a receiver must not expect a device in each
    // record; the signal counted below is the only trace of this call.
    EXPECT_TRUE(devices.deviceId.empty());
    EXPECT_EQ(polled.count(), 1);

    const ZvFixitChange enable = enableBlockChange("device0", "L2", "Two", "uart-1.2", "'Two' Enabled");
    // Enabling a block is not supported by the direct path and ends in an exception, not in a
    // status or a prompt, so callers have to keep such fix-its away from it.
    EXPECT_THROW(modifier.applyFixitDirect(enable), std::runtime_error);

    // The moved-from record is empty.
    ZvDesignChanges moved = std::move(disabled);
    // A standard move leaves strings in an unspecified state, so emptiness is a promise of this
    // type itself. The record held L5 and L6 before the move, and both must arrive in the target.
    EXPECT_TRUE(disabled.isEmpty());
    EXPECT_TRUE(disabled.deviceId.empty());
    EXPECT_EQ(moved.ids.size(), 2u);

    // Route updates fail as values.
    fixture.server.handler->setReply("performRouteUpdate", ReplyKind::Warning, "busy");
    EXPECT_EQ(modifier.updateRoute(ZvRouteUpdate("r", {})).message(), "busy");
}

// The manager is built without a file. The calls must then still return, with their errors in the
// prompts or in the status, and must not need a server.
TEST(ModifierChanges, DirectChangesWithoutAServer)
{
    auto *prompts = new RecordingPrompts;
    ZvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
    ZvDesignFileDeviceModifier modifier(&manager, {"MCU-1", "device0", "MCU-1", "mcu"});

    const ZvDesignChanges disabled = modifier.updateInstantiatedPersonality("L1", "One", "uart-1.2");
    // The location is named even though nothing could be read or changed.
    EXPECT_EQ(disabled.ids, std::set<QString>{"L1"});
    // Only the reads of the enabled locations complain.
    EXPECT_EQ(prompts->errors(), (QStringList{"getEnabledLocationIds: Internal error: File not open",
                                              "getEnabledLocationIds: Internal error: File not open"}));
    // The two read errors are dropped here, so the error checked next belongs to setAliases.
    prompts->lines.clear();
    modifier.setAliases("L1", "One", {});
    EXPECT_EQ(prompts->errors().last(), "Error setting aliases.\nOne | setAliases: file not open");
    EXPECT_EQ(modifier.updateRoute(ZvRouteUpdate("r", {})).message(), "updateRoute: file not open");
}

// Each command is run without an open file. It must keep its text, start with a good status and
// end with a failure that names the operation it could not do.
TEST(DesignCommands, TextsAndFailuresWithoutAServer)
{
    ZvDesignFileManager manager(std::nullopt, new RecordingPrompts, new QUndoStack, nullptr, false);
    struct Case
    {
        const char *name;
        std::unique_ptr<ZvDesignFileUndoCommand> command;
        QString text;
        QString failure;
    };
    // The commands for parameters and aliases fail under the name applyFixit, since that is the
    // operation they report; the other four have messages of their own.
    Case cases[] = {
        {"reset",
         std::make_unique<ZvResetParametersUndoCommand>(&manager, "d", "Reset it", nullptr, "L", "D", "t-1.0"),
         "Reset it", "resetParameters: file not open"},
        {"route", std::make_unique<ZvRouteUndoCommand>(&manager, "d", nullptr, ZvRouteUpdate("r", {})),
         "Routing Changed", "routeUpdate: file not open"},
        {"memory regions", std::make_unique<ZvSetMemoryRegionsUndoCommand>(&manager, "d", nullptr,
            QList<ZvMemoryRegion>()),
         "", "setMemoryRegions: file not open"},
        {"parameters",
         std::make_unique<ZvSetParametersUndoCommand>(&manager, "d", nullptr, "L", "D",
                                                      std::map<std::string, std::string>{{"p", "1"}}),
         "'D' Parameters Set", "applyFixit: file not open"},
        {"aliases", std::make_unique<ZvUpdateAliasesUndoCommand>(&manager, "d", nullptr, "L", "D", QStringList{"a"}),
         "'D' Alias Changed", "applyFixit: file not open"},
        {"location",
         std::make_unique<ZvUpdateLocationUndoCommand>(&manager, "d", "Paste", nullptr, "L", "D",
                                                       ZvClipboardPersonality{"t-1.0", "", {}}),
         "Paste", "updateLocation: file not open"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.command->text(), c.text);
        // A command that has not run reads as successful, so its status means something only after
        // runBody.
        EXPECT_TRUE(c.command->status().isSuccess());
        // The body is run directly and not by a push, so the undo stack plays no part in the
        // result.
        c.command->runBody();
        EXPECT_EQ(c.command->status().code(), -1);
        EXPECT_EQ(c.command->status().message(), c.failure);
    }

    // Without a reply the reset's callback hears of no refusal.
    ZvResetParametersUndoCommand reset(&manager, "d", "Reset it", nullptr, "L", "D", "t-1.0");
    std::vector<bool> heard;
    // The callback has been called by the time this returns, so the list can be checked at once.
    // It hears true although the command failed, so a caller must look at the status as well to
    // learn whether the reset was made.
    reset.resetParameters([&](bool ok) { heard.push_back(ok); });
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_FALSE(reset.status().isSuccess());
}

} // namespace
} // namespace lvxtest::design
