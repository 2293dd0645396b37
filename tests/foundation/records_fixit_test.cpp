/*
 * Checks how fix-it changes are turned from the server's records into the toolkit's classes and
 * back, mostly with a pass through overTheWire in between. The tables pair one input with the
 * change, or with the set of sent field ids, expected from it. Both directions lose or rewrite
 * some fields, and the round trip test pins down which. The later tests cover the functions that
 * build changes for the configurator's own edits, and the grouping of changes into a fix-it or a
 * batch.
 */
#include "foundation/records/fixit.h"
#include "foundation/records/personalitytemplate.h"
#include "protocol/configurator_server_types.h"
#include "tests/foundation/recordstestsupport.h"
#include "tests/support/foundation/printers.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::records::overTheWire;
using lvxtest::records::sentFields;

// Field ids of the protocol's Fixit.
enum FixitField {
    // The enum is unscoped so that its values convert to int and can be listed directly in the
    // sets compared with sentFields.
    Action = 1,
    Description = 2,
    Location = 3,
    LocationDisplay = 4,
    Template = 5,
    ParamId = 6,
    ParamDisplay = 7,
    ParamValue = 8,
    Devices = 9,
    Aliases = 10,
    ArmId = 11,
};

// Both ids are assigned plainly, while the tests give optional fields through the __set_
// functions, which also mark them as present. An optional Thrift field assigned without its mark
// is not written.
rpc::LocationInfo locationInfo(const std::string &deviceId, const std::string &id)
{
    rpc::LocationInfo location;
    location.deviceId = deviceId;
    location.id = id;
    return location;
}

// Follows the constructor's argument order, with everything after the action optional. The arm id
// stands between the parameter's id and its display text, and the display text comes before the
// value. The action is a plain int so that tests can pass numbers outside the enumeration, such as
// 5 or -3.
ZvFixitChange change(int action, const QString &deviceId = {}, const QString &description = {},
                     const QString &locationId = {}, const QString &locationDisplay = {},
                     const ZvPersonalityTemplate &personalityTemplate = {}, const QString &paramId = {},
                     const QString &armId = {}, const QString &paramDisplay = {}, const QString &paramValue = {},
                     const QStringList &devices = {}, const QStringList &aliases = {})
{
    return ZvFixitChange(action, deviceId, description, locationId, locationDisplay, personalityTemplate, paramId,
                         armId, paramDisplay, paramValue, devices, aliases);
}

// Each case edits a fresh record that has only a description, and compares the change read from
// it. Action numbers the conversion does not know, here 7 and -1, become DisableBlock, the same as
// 1. Cases that leave the action alone expect EnableBlock, whose number is 0.
TEST(RecordsFixit, ChangeFromTheRecord)
{
    struct Case {
        const char *what;
        // Edits the record in place, so a case names just the fields it is about.
        std::function<void(rpc::Fixit &)> edit;
        ZvFixitChange expected;
    } const cases[] = {
        {"nothing optional", [](rpc::Fixit &f) { f.action = rpc::FixitAction::PARAMETER_VALUE; },
         change(ZvFixitChange::ParameterValue, "", "described")},
        {"action 1", [](rpc::Fixit &f) { f.action = rpc::FixitAction::type(1); },
         change(ZvFixitChange::DisableBlock, "", "described")},
        {"action 7", [](rpc::Fixit &f) { f.action = rpc::FixitAction::type(7); },
         change(ZvFixitChange::DisableBlock, "", "described")},
        {"action -1", [](rpc::Fixit &f) { f.action = rpc::FixitAction::type(-1); },
         change(ZvFixitChange::DisableBlock, "", "described")},
        {"location: its display name is not read",
         [](rpc::Fixit &f) {
             rpc::LocationInfo location = locationInfo("device0", "uart[0]");
             location.__set_displayName("UART 0");
             f.__set_location(location);
         },
         change(ZvFixitChange::EnableBlock, "device0", "described", "uart[0]")},
        {"location display without a location", [](rpc::Fixit &f) { f.__set_locationDisplay("Shown"); },
         change(ZvFixitChange::EnableBlock, "", "described", "", "Shown")},
        {"parameter fields, each on its own",
         [](rpc::Fixit &f) {
             // No location and no parameter display text are given: the three fields must arrive
             // without them, and the display text stays empty instead of being filled from the
             // value.
             f.__set_paramId("baud");
             f.__set_paramValue("9600");
             f.__set_armId("arm");
         },
         change(ZvFixitChange::EnableBlock, "", "described", "", "", {}, "baud", "arm", "", "9600")},
        {"template: the id alone",
         [](rpc::Fixit &f) {
             // The record's name and file are set so that the test can show them being left out:
             // the expected template has the id adc-1.0 and two empty texts.
             rpc::PersonalityTemplate personalityTemplate;
             personalityTemplate.id = "adc-1.0";
             personalityTemplate.__set_displayName("ADC");
             personalityTemplate.__set_file("adc.xml");
             f.__set_personalityTemplate(personalityTemplate);
         },
         change(ZvFixitChange::EnableBlock, "", "described", "", "", ZvPersonalityTemplate("adc-1.0", "", ""))},
        {"lists",
         [](rpc::Fixit &f) {
             // The second device has a letter of two UTF-8 bytes, so reading the bytes as Latin-1
             // would give a longer, different text.
             f.action = rpc::FixitAction::SET_DEVICES;
             f.__set_devices({"A", "B \xC3\xA4"});
             f.__set_aliases({"x"});
         },
         change(ZvFixitChange::SetDevices, "", "described", "", "", {}, "", "", "", "", {"A", QString::fromUtf8("B \xC3\xA4")},
                {"x"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::Fixit record;
        record.description = "described";
        c.edit(record);
        // The conversion sees the record after the transfer, not the one the case filled in, so
        // presence marks count as they would for a record from the server.
        const ZvFixitChange converted(overTheWire(record));
        EXPECT_EQ(converted, c.expected);
        // Compared separately, so that the name is checked whether or not equality of changes
        // takes it into account.
        EXPECT_EQ(converted.personalityTemplate().displayName(), c.expected.personalityTemplate().displayName());
    }
}

// Checks which fields a change puts into its record. A location needs a location id; a device id
// or display text alone sends none. A parameter id brings its display text and value along even
// when both are empty, while the arm id goes by itself. Devices are sent for action 3 and aliases
// for action 4, even as empty lists, and neither for the other actions tried.
TEST(RecordsFixit, ChangeToTheRecordSendsOnlyWhatIsGiven)
{
    const ZvPersonalityTemplate adc("adc-1.0", "ADC", "adc.xml");
    struct Case {
        const char *what;
        ZvFixitChange change;
        std::set<int> sent;
        // The number expected in the record. Unknown actions are sent as 1, so 5 and -3 do not
        // come back as they were.
        int action;
    } const cases[] = {
        {"bare", change(ZvFixitChange::EnableBlock), {Action, Description}, 0},
        {"unknown action", change(5), {Action, Description}, 1},
        {"negative action", change(-3), {Action, Description}, 1},
        {"device without a location id", change(ZvFixitChange::DisableBlock, "device0", "d", "", "Shown"),
         {Action, Description}, 1},
        {"location with its display", change(ZvFixitChange::DisableBlock, "device0", "d", "uart[0]", "Shown"),
         {Action, Description, Location, LocationDisplay}, 1},
        {"location without a display", change(ZvFixitChange::DisableBlock, "", "d", "uart[0]"),
         {Action, Description, Location}, 1},
        {"parameter with an empty value",
         change(ZvFixitChange::ParameterValue, "device0", "d", "", "", {}, "baud"),
         {Action, Description, ParamId, ParamDisplay, ParamValue}, 2},
        {"value without a parameter id",
         change(ZvFixitChange::ParameterValue, "", "d", "", "", {}, "", "", "shown", "9600"),
         {Action, Description}, 2},
        {"arm id", change(ZvFixitChange::ParameterValue, "", "d", "", "", {}, "", "arm"),
         {Action, Description, ArmId}, 2},
        {"template", change(ZvFixitChange::EnableBlock, "", "d", "", "", adc), {Action, Description, Template}, 0},
        {"template without an id", change(ZvFixitChange::EnableBlock, "", "d", "", "", {"", "ADC", "adc.xml"}),
         {Action, Description}, 0},
        {"empty device list", change(ZvFixitChange::SetDevices), {Action, Description, Devices}, 3},
        {"device list only for its action",
         change(ZvFixitChange::SetAlias, "", "", "", "", {}, "", "", "", "", {"A"}, {}),
         {Action, Description, Aliases}, 4},
        {"no lists for other actions",
         change(ZvFixitChange::EnableBlock, "", "", "", "", {}, "", "", "", "", {"A"}, {"x"}),
         {Action, Description}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const rpc::Fixit record = toRpcFixit(c.change);
        // Examines the record as converted, before any transfer, so a field marked as present by
        // mistake shows up here.
        EXPECT_EQ(sentFields(record), c.sent);
        const rpc::Fixit received = overTheWire(record);
        EXPECT_EQ(received.action, c.action);
        EXPECT_EQ(received.description, c.change.description().toStdString());
    }

    // What the sent location and template hold.
    const rpc::Fixit located = overTheWire(toRpcFixit(change(1, "device0", "d", "uart[0]", "Shown")));
    // The display text is sent twice, as the location's own display name and as the fix-it's
    // location display. Field 3 of the location is that name: it is missing from the set when no
    // display text was given, as the last check of this group shows.
    EXPECT_EQ(located.location.deviceId, "device0");
    EXPECT_EQ(located.location.id, "uart[0]");
    EXPECT_TRUE(located.location.__isset.displayName);
    EXPECT_EQ(located.location.displayName, "Shown");
    EXPECT_EQ(located.locationDisplay, "Shown");
    EXPECT_EQ(sentFields(located.location), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(sentFields(overTheWire(toRpcFixit(change(1, "", "d", "uart[0]"))).location), (std::set<int>{1, 2}));

    const rpc::Fixit withTemplate = overTheWire(toRpcFixit(change(0, "", "d", "", "", adc)));
    EXPECT_EQ(withTemplate.personalityTemplate.id, "adc-1.0");
    // The name sent is put together from the template's name and the part of its id after the
    // dash: ADC and adc-1.0 give ADC-1.0. The file is not sent, which leaves the fields 1 and 2.
    EXPECT_EQ(withTemplate.personalityTemplate.displayName, "ADC-1.0");
    EXPECT_EQ(sentFields(withTemplate.personalityTemplate), (std::set<int>{1, 2}));
    const rpc::Fixit bareTemplate = overTheWire(toRpcFixit(change(0, "", "d", "", "", {"x", "", ""})));
    // With an empty name and an id without a dash, just the joining dash is left. The field is
    // still sent.
    EXPECT_EQ(bareTemplate.personalityTemplate.displayName, "-");
    EXPECT_EQ(sentFields(bareTemplate.personalityTemplate), (std::set<int>{1, 2}));
}

// Pins down what a record loses when it is read into a change and written again. Code that passes
// a server's fix-it back must not count on getting the same record.
TEST(RecordsFixit, RoundTripIsNotTheIdentity)
{
    rpc::Fixit record;
    record.action = rpc::FixitAction::ENABLE_BLOCK;
    record.description = "Enable ADC";
    rpc::LocationInfo location = locationInfo("device0", "adc[0]");
    location.__set_displayName("ADC 0");
    location.__set_categoryName("Analog");
    record.__set_location(location);
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.id = "adc-1.0";
    personalityTemplate.__set_displayName("ADC");
    personalityTemplate.__set_file("adc.xml");
    record.__set_personalityTemplate(personalityTemplate);
    // The action is ENABLE_BLOCK, so this list is expected to be gone afterwards: devices are
    // written for the set-devices action alone.
    record.__set_devices({"A"});

    const rpc::Fixit back = overTheWire(toRpcFixit(ZvFixitChange(overTheWire(record))));
    EXPECT_EQ(back.location.deviceId, "device0");
    EXPECT_EQ(back.location.id, "adc[0]");
    EXPECT_FALSE(back.location.__isset.displayName); // dropped: no location display
    EXPECT_FALSE(back.location.__isset.categoryName);
    EXPECT_FALSE(back.__isset.locationDisplay);
    EXPECT_EQ(back.personalityTemplate.id, "adc-1.0");
    // The name ADC was not read from the record, so the name is rebuilt from an empty text and the
    // version in adc-1.0.
    EXPECT_EQ(back.personalityTemplate.displayName, "-1.0");
    EXPECT_FALSE(back.personalityTemplate.__isset.file);
    EXPECT_FALSE(back.__isset.devices);

    // The record still holds everything set above, including the location's name ADC 0, so the
    // second pass differs from the first by this field alone.
    record.__set_locationDisplay("Shown");
    const rpc::Fixit shown = overTheWire(toRpcFixit(ZvFixitChange(overTheWire(record))));
    EXPECT_EQ(shown.location.displayName, "Shown"); // replaced by the location display
    EXPECT_EQ(shown.locationDisplay, "Shown");
}

// Compares each building function with a change spelled out field by field. parameterValueChange
// takes the value before its display text, the other way round from change, so 9600 and 9600 Bd
// swap places between the two columns. The disable and device functions make up their own
// descriptions; the others are given one.
TEST(RecordsFixit, ChangesOfTheConfiguratorsOwnEdits)
{
    struct Case {
        const char *what;
        // For a disabled block, the third argument becomes the location display and the fourth
        // goes into the description. The case with %1 and %2 in the name makes sure that such
        // markers come out unchanged and are not taken for places to fill in. An empty device list
        // leaves the description ending in a colon and a space.
        ZvFixitChange made;
        ZvFixitChange expected;
    } const cases[] = {
        {"enable", enableBlockChange("device0", "adc[0]", "ADC 0", "adc-1.0", "Enable"),
         change(0, "device0", "Enable", "adc[0]", "ADC 0", ZvPersonalityTemplate("adc-1.0", "", ""))},
        {"disable", disableBlockChange("device0", "uart[0]", "UART 0", "UART 0"),
         change(1, "device0", "'UART 0' Disabled", "uart[0]", "UART 0")},
        {"disable with a marker in the name", disableBlockChange("d", "l", "x", "%1 and %2"),
         change(1, "d", "'%1 and %2' Disabled", "l", "x")},
        {"parameter", parameterValueChange("device0", "uart[0]", "UART 0", "baud", "9600", "9600 Bd", "Set baud"),
         change(2, "device0", "Set baud", "uart[0]", "UART 0", {}, "baud", "", "9600 Bd", "9600")},
        {"devices", setDevicesChange({"A", "B"}), change(3, "", "Change devices to: A, B", "", "", {}, "", "", "", "", {"A", "B"})},
        {"no devices", setDevicesChange({}), change(3, "", "Change devices to: ")},
        {"aliases", setAliasChange("device0", "pin[1]", "P1", {"LED", "RED"}, "Name it"),
         change(4, "device0", "Name it", "pin[1]", "P1", {}, "", "", "", "", {}, {"LED", "RED"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.made, c.expected);
        // A mismatch in the description is reported by its text here, apart from the comparison of
        // the whole change.
        EXPECT_EQ(c.made.description(), c.expected.description());
    }
    // No name is passed to enableBlockChange, so the template's display name starts with the dash:
    // adc-1.0 gives -1.0, and adc, which has no version, gives a lone dash.
    EXPECT_EQ(enableBlockChange("d", "l", "x", "adc-1.0", "e").personalityTemplate().displayName(), "-1.0");
    EXPECT_EQ(enableBlockChange("d", "l", "x", "adc", "e").personalityTemplate().displayName(), "-");
}

TEST(RecordsFixit, FixitsAndBatches)
{
    const ZvFixitChange devices = setDevicesChange({"A"});
    // A fix-it made from one change takes over that change's description; one made from a batch
    // takes the batch's.
    const ZvFixit single(devices);
    EXPECT_EQ(single.description(), "Change devices to: A");
    ASSERT_EQ(single.changes().size(), 1u);
    EXPECT_EQ(single.changes()[0], devices);

    rpc::FixitBatch empty;
    empty.description = "Nothing";
    const ZvFixit none(overTheWire(empty));
    EXPECT_EQ(none.description(), "Nothing");
    EXPECT_TRUE(none.changes().empty());
    const rpc::FixitBatch sentEmpty = toRpcFixitBatch(none);
    // An empty list of changes is still sent as a field, so the receiver gets both fields of the
    // batch.
    EXPECT_EQ(sentFields(sentEmpty), (std::set<int>{1, 2}));
    EXPECT_TRUE(overTheWire(sentEmpty).fixits.empty());

    rpc::FixitBatch batch;
    batch.description = "Both";
    // The two changes differ in action, so the checks below would notice if their order were lost
    // in either direction.
    batch.fixits = {toRpcFixit(setDevicesChange({"A"})), toRpcFixit(disableBlockChange("d", "l", "x", "x"))};
    const ZvFixit both(overTheWire(batch));
    EXPECT_EQ(both.description(), "Both");
    ASSERT_EQ(both.changes().size(), 2u);
    EXPECT_EQ(both.changes()[0], setDevicesChange({"A"}));
    EXPECT_EQ(both.changes()[1].action(), ZvFixitChange::DisableBlock);
    const rpc::FixitBatch sent = overTheWire(toRpcFixitBatch(both));
    EXPECT_EQ(sent.description, "Both");
    ASSERT_EQ(sent.fixits.size(), 2u);
    EXPECT_EQ(sent.fixits[0].devices, std::vector<std::string>{"A"});
    EXPECT_EQ(sent.fixits[1].action, rpc::FixitAction::DISABLE_BLOCK);

    // A single record converts to the same fix-it as the change it was written from, description
    // included.
    const ZvFixit fromRecord(overTheWire(toRpcFixit(devices)));
    EXPECT_EQ(fromRecord, single);

    // Equality of fix-its covers the number of changes and the description: one copy has a third
    // change, the other just a new description. The unaltered batch, converted once more, must
    // still be equal.
    rpc::FixitBatch longer = batch;
    longer.fixits.push_back(toRpcFixit(setDevicesChange({"B"})));
    EXPECT_FALSE(ZvFixit(longer) == both);
    rpc::FixitBatch renamed = batch;
    renamed.description = "Other";
    EXPECT_FALSE(ZvFixit(renamed) == both);
    EXPECT_TRUE(ZvFixit(batch) == both);
}

} // namespace
