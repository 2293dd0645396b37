/*
 * Checks how protocol records become personality and template objects: how an id is cut into base
 * name and version, what absent optional fields turn into, which parameters are refused and how a
 * parameter is found by id. Small builders fill the protocol records with fixed values, and each
 * test changes only the fields it is about. Several tests first pass the record through
 * overTheWire, which encodes and decodes it, so the object is built from what a receiver would
 * get. An optional field therefore has to be set through its __set_ method, or it would be lost on
 * the way.
 */
#include "foundation/records/paramview.h"
#include "foundation/records/personality.h"
#include "foundation/records/personalitytemplate.h"
#include "protocol/configurator_server_types.h"
#include "tests/foundation/recordstestsupport.h"
#include "tests/support/foundation/printers.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::records::overTheWire;

// Sets the type as well as the id and value, because building an object from a parameter of an
// unknown type throws. Tests that only look at ids or counts leave the value empty.
rpc::Param stringParam(const std::string &id, const std::string &value = "")
{
    rpc::Param record;
    record.id = id;
    record.type = rpc::ParamType::STRING;
    record.value = value;
    return record;
}

// Absent and empty are different here: std::nullopt leaves the field's __isset flag down, so the
// encoder skips the field. A plain assignment to an optional Thrift field would not raise that
// flag, hence the __set_ calls.
rpc::PersonalityTemplate templateRecord(const std::string &id, std::optional<std::string> displayName,
                                        std::optional<std::string> file)
{
    rpc::PersonalityTemplate record;
    record.id = id;
    if (displayName)
        record.__set_displayName(*displayName);
    if (file)
        record.__set_file(*file);
    return record;
}

// The id is cut at its last dash, and only if a version follows it: "my-block-2.1" gives
// "my-block" and "2.1". The version text comes from the parsed version, so "uart-2" reads "2.0".
// Without a dash, or with something like "x" after it, both parts are empty.
TEST(RecordsPersonalityTemplate, IdParts)
{
    struct Case {
        const char *id;
        const char *baseName;
        const char *versionText;
    } const cases[] = {
        {"my-block-2.1", "my-block", "2.1"},
        {"adc-1.0", "adc", "1.0"},
        {"uart-2", "uart", "2.0"},
        {"spi-1.2.3.4", "spi", "1.2.3.4"},
        {"adc", "", ""},
        {"adc-x", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const ZvPersonalityTemplate personalityTemplate(c.id, "", "");
        EXPECT_EQ(personalityTemplate.baseName(), c.baseName);
        EXPECT_EQ(personalityTemplate.versionText(), c.versionText);
        // The name passed in is empty, so only the dash and the version remain: "-2.1" for the
        // first row and a bare "-" for an id without a version.
        EXPECT_EQ(personalityTemplate.displayName(), QString("-") + c.versionText);
    }
}

// An absent display name or file must give the same object as an empty one, which the second row
// checks by comparing with empty strings.
TEST(RecordsPersonalityTemplate, FromTheRecord)
{
    struct Case {
        const char *what;
        rpc::PersonalityTemplate record;
        ZvPersonalityTemplate expected;
    } const cases[] = {
        {"all fields", templateRecord("uart-2.1", "UART", "uart.xml"), {"uart-2.1", "UART", "uart.xml"}},
        {"no display name", templateRecord("uart-2.1", std::nullopt, std::nullopt), {"uart-2.1", "", ""}},
        {"no version", templateRecord("uart", "UART", std::nullopt), {"uart", "UART", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZvPersonalityTemplate(overTheWire(c.record)), c.expected);
    }
    const ZvPersonalityTemplate uart(templateRecord("uart-2.1", "UART", "uart.xml"));
    EXPECT_EQ(uart.id(), "uart-2.1");
    EXPECT_EQ(uart.displayName(), "UART-2.1");
    EXPECT_EQ(uart.file(), "uart.xml");
    // The dash is added even when the id has no version, so the shown name ends in it.
    EXPECT_EQ(ZvPersonalityTemplate(templateRecord("uart", "UART", std::nullopt)).displayName(), "UART-");
    // The selectable item carries the composed name "UART-2.1", not the bare "UART" of the record.
    EXPECT_EQ(uart.toSelectableItem(), ZvSelectableItem("uart-2.1", "UART-2.1", true, 0, "", ""));

    // Equality takes in the file and the display name, and the name is compared with case, so a
    // matching id alone is not enough.
    EXPECT_FALSE(uart == ZvPersonalityTemplate("uart-2.1", "UART", "other.xml"));
    EXPECT_FALSE(uart == ZvPersonalityTemplate("uart-2.1", "Uart", "uart.xml"));
    EXPECT_TRUE(ZvPersonalityTemplate() == ZvPersonalityTemplate());
    // A default object shows no dash at all, unlike one built from three empty strings, whose
    // display name is "-".
    EXPECT_TRUE(ZvPersonalityTemplate().displayName().isEmpty());
}

// The base record for the tests below. It leaves parentId, instanceId, allParameters and
// exposedMembers unset, so a test can use it as it is to see what their absence gives.
rpc::Personality personalityRecord()
{
    rpc::Personality record;
    record.id = "uart0";
    record.locationId.deviceId = "device0";
    // This inner id is what locationId() of the finished object returns; the device id is not part
    // of that text.
    record.locationId.id = "uart[0]";
    record.locationId.__set_displayName("not kept");
    record.personalityTemplate = templateRecord("uart-2.1", "UART", "uart.xml");
    record.parameters = {stringParam("baud", "9600")};
    record.defaultName = "UART_0";
    record.identifierName = "uart_0";
    record.lockReason = "locked";
    record.disableCodeGenReason = "no code";
    record.manuallyPlaced = true;
    return record;
}

TEST(RecordsPersonality, FromTheRecord)
{
    rpc::Personality record = personalityRecord();
    // These four fields are optional, so each goes through its __set_ method to survive the
    // encoding.
    record.__set_parentId("parent");
    record.__set_instanceId("inst");
    record.__set_allParameters({stringParam("baud", "9600"), stringParam("parity", "none")});
    record.__set_exposedMembers({{"b", "2"}, {"a", "1"}});

    const ZvPersonality personality(overTheWire(record));
    EXPECT_EQ(personality.id(), "uart0");
    EXPECT_EQ(personality.parentId(), "parent");
    EXPECT_EQ(personality.locationId(), "uart[0]");
    EXPECT_EQ(personality.instanceId(), "inst");
    EXPECT_EQ(personality.personalityTemplate(), ZvPersonalityTemplate("uart-2.1", "UART", "uart.xml"));
    // A fatal check, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(personality.parameters().size(), 1);
    EXPECT_EQ(personality.parameters()[0].value(), "9600");
    ASSERT_EQ(personality.allParameters().size(), 2);
    EXPECT_EQ(personality.allParameters()[1].id(), "parity");
    EXPECT_EQ(personality.defaultName(), "UART_0");
    EXPECT_EQ(personality.identifierName(), "uart_0");
    EXPECT_EQ(personality.lockReason(), "locked");
    EXPECT_EQ(personality.disableCodeGenReason(), "no code");
    EXPECT_EQ(personality.exposedMembers(), (QHash<QString, QString>{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(personality.exposedMember("b"), "2");
    // An unknown member name gives an empty text rather than an error, the same answer as for an
    // object without exposed members.
    EXPECT_EQ(personality.exposedMember("c"), QString());

    // Absent optional fields give empty values.
    const ZvPersonality sparse(overTheWire(personalityRecord()));
    EXPECT_TRUE(sparse.parentId().isEmpty());
    EXPECT_TRUE(sparse.instanceId().isEmpty());
    EXPECT_TRUE(sparse.allParameters().isEmpty());
    EXPECT_EQ(sparse.exposedMember("a"), QString());
    EXPECT_EQ(sparse.findParameter("baud"), std::nullopt); // only allParameters are searched
    EXPECT_EQ(sparse.findParameterRelaxed("baud"), std::nullopt);

    // This constructor takes the plain parameters only. The list of all parameters stays empty, so
    // findParameter does not see "p" although parameters() holds it.
    const ZvPersonality fromParts("id", "parent", "loc", ZvPersonalityTemplate("t-1.0", "T", ""),
                                  {LvxParamView(stringParam("p"))}, "def", "ident", "lock", "gen");
    EXPECT_EQ(fromParts.parameters().size(), 1);
    EXPECT_TRUE(fromParts.allParameters().isEmpty());
    EXPECT_TRUE(fromParts.instanceId().isEmpty());
    EXPECT_EQ(fromParts.findParameter("p"), std::nullopt);
}

// Both parameter lists are converted when the object is built, so one unknown type in either makes
// the constructor throw. In each record the bad entry follows a good one, which shows that the
// conversion does not stop at the first.
TEST(RecordsPersonality, UnknownParameterTypeThrows)
{
    rpc::Param bad = stringParam("bad");
    bad.type = rpc::ParamType::MUX_ARM;
    rpc::Personality inParameters = personalityRecord();
    inParameters.parameters.push_back(bad);
    rpc::Personality inAllParameters = personalityRecord();
    inAllParameters.__set_allParameters({stringParam("good"), bad});
    for (const rpc::Personality &record : {inParameters, inAllParameters}) {
        try {
            const ZvPersonality personality(record);
            // This failure does not leave the test, so the second record is still tried when the
            // first one wrongly succeeds.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Unknown parameter type.");
        }
    }
}

// findParameter compares the whole id, while findParameterRelaxed also accepts the text after the
// first '#'. With "a#b#c" in the list, the relaxed lookup finds "b#c" but not "c".
TEST(RecordsPersonality, ParameterLookups)
{
    rpc::Personality record = personalityRecord();
    // The order of this list matters, because among equal matches the last one wins: "rate"
    // matches both "other#rate" and "more#rate" and gives "r2".
    record.__set_allParameters({stringParam("clock", "first"), stringParam("group#clock", "grouped"),
                                stringParam("clock", "second"), stringParam("a#b#c", "nested"),
                                stringParam("other#rate", "r1"), stringParam("more#rate", "r2")});
    const ZvPersonality personality(record);

    struct Case {
        const char *id;
        std::optional<QString> exact;
        std::optional<QString> relaxed;
    } const cases[] = {
        {"clock", "second", "second"}, // the later duplicate wins; exact before suffix
        {"group#clock", "grouped", "grouped"},
        {"b#c", std::nullopt, "nested"}, // cut at the first '#' only
        {"c", std::nullopt, std::nullopt},
        {"rate", std::nullopt, "r2"}, // the later suffix wins
        {"missing", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const std::optional<LvxParamView> exact = personality.findParameter(c.id);
        const std::optional<LvxParamView> relaxed = personality.findParameterRelaxed(c.id);
        // The found parameter is reduced to its value, so a missing parameter stays distinct from
        // one that has an empty value.
        EXPECT_EQ(exact ? std::optional<QString>(exact->value()) : std::nullopt, c.exact);
        EXPECT_EQ(relaxed ? std::optional<QString>(relaxed->value()) : std::nullopt, c.relaxed);
    }
}

} // namespace
