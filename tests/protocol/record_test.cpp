// Enumeration names, the records' text form, setters, swapping, copying and
// moving.

#include <locale>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "protocol/configurator_server_types.h"
#include "wire_test_support.h"

namespace rpc = norda::config_hw::rpcapi;
using namespace lvx_protocol_test;
using testing::HasSubstr;

namespace {

// Casts a plain number to the enumeration, so the table below can also ask for values that have no
// enumerator, such as 13 or INT32_MIN.
template <class Enum>
std::string name(int value)
{
    return rpc::to_string(static_cast<Enum>(value));
}

TEST(ProtocolEnumerations, NamesAndNumbers)
{
    // A value with an enumerator gives its name; one without gives its decimal number. Gaps count
    // as unnamed too: LockType 3 prints as "3" although 4 is CONTENTS. Flags are not taken apart
    // either: 96 is 32 + 64, yet it comes out as "96", not as two names.
    struct Case {
        std::string text;
        const char *expected;
    } cases[] = {
        {name<rpc::ParamType::type>(12), "PERSONALITY"},
        {name<rpc::ParamType::type>(13), "13"},
        {name<rpc::ParamType::type>(-1), "-1"},
        {name<rpc::ParamType::type>(INT32_MIN), "-2147483648"},
        {name<rpc::MemoryRegionEditableField::type>(127), "ALL"},
        {name<rpc::MemoryRegionEditableField::type>(0), "NONE"},
        {name<rpc::MemoryRegionEditableField::type>(96), "96"},
        {name<rpc::MemoryRegionCapability::type>(64), "ICACHE"},
        {name<rpc::ImagePosition::type>(0), "0"},
        {name<rpc::LockType::type>(3), "3"},
        {name<rpc::LockType::type>(4), "CONTENTS"},
        {name<rpc::NoticeSeverity::type>(0), "ERROR"},
        {name<rpc::ResponseType::type>(0), "OK"},
        {name<rpc::ResponseType::type>(1), "ERROR"},
        {name<rpc::ExistingPlacementHandling::type>(2), "MOVE_ALL"},
        {name<rpc::ServerMessageType::type>(3), "DEVICES_CHANGED"},
        {name<rpc::MigrationStatus::type>(5), "COMPLETE"},
        {name<rpc::FixitAction::type>(4), "SET_ALIAS"},
        {name<rpc::LocationDisplayMode::type>(1), "DYNAMIC"},
        {name<rpc::ChoiceGuidance::type>(1), "VALID"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);

    // Pins the number of names in each table, so an added or dropped enumerator fails here even if
    // the cases above don't mention it.
    struct Table {
        const std::map<int, const char *> &table;
        size_t size;
    } tables[] = {
        {rpc::_ChoiceGuidance_VALUES_TO_NAMES, 3},
        {rpc::_ExistingPlacementHandling_VALUES_TO_NAMES, 3},
        {rpc::_FixitAction_VALUES_TO_NAMES, 5},
        {rpc::_ImagePosition_VALUES_TO_NAMES, 3},
        {rpc::_LocationDisplayMode_VALUES_TO_NAMES, 2},
        {rpc::_LockType_VALUES_TO_NAMES, 4},
        {rpc::_MemoryRegionCapability_VALUES_TO_NAMES, 8},
        {rpc::_MemoryRegionEditableField_VALUES_TO_NAMES, 9},
        {rpc::_MigrationStatus_VALUES_TO_NAMES, 6},
        {rpc::_NoticeSeverity_VALUES_TO_NAMES, 3},
        {rpc::_ParamType_VALUES_TO_NAMES, 13},
        {rpc::_ResponseType_VALUES_TO_NAMES, 4},
        {rpc::_ServerMessageType_VALUES_TO_NAMES, 4},
    };
    for (const Table &t : tables)
        EXPECT_EQ(t.table.size(), t.size);
}

TEST(ProtocolEnumerations, StreamOutputFollowsTheStreamOnlyForNumbers)
{
    // Under default formatting, streaming an unnamed value and calling to_string agree on the
    // decimal number.
    std::ostringstream plain;
    plain << static_cast<rpc::ParamType::type>(13);
    EXPECT_EQ(plain.str(), rpc::to_string(static_cast<rpc::ParamType::type>(13)));

    // An unnamed value goes to the stream as an integer, so std::hex turns 255 into "ff". A named
    // one goes out as text, which the manipulator leaves alone.
    std::ostringstream hexStream;
    hexStream << std::hex << static_cast<rpc::ParamType::type>(255) << ' '
              << rpc::ParamType::PERSONALITY;
    EXPECT_EQ(hexStream.str(), "ff PERSONALITY");
}

// ---- Text form ----

template <class T>
std::string text(const T &record)
{
    // A new stream for each record keeps format flags set elsewhere out of the result.
    std::ostringstream out;
    out << record;
    return out.str();
}

TEST(ProtocolTextForm, PrintsFieldsInOrderWithNullForAbsentOptionals)
{
    // An optional string that was set to "" must print as "message=", while an unset one prints as
    // "message=<null>". The flag decides, not the length of the value.
    rpc::Response emptyMessage;
    emptyMessage.__set_message("");

    // The substitutions are given as b, a but expected as a, b, because the map sorts its keys.
    // The bool is expected as 1, not as "true".
    rpc::ParamImageInfo image;
    image.__set_position(rpc::ImagePosition::INLINE_FULL_WIDTH);
    image.__set_substitutions({{"b", "y"}, {"a", "x"}});
    image.__set_hideOutsetLink(true);

    rpc::MemoryRegion all;
    all.__set_editableFields(rpc::MemoryRegionEditableField::ALL);
    // 3 has no name of its own, so the text form falls back to the number just as to_string does.
    rpc::MemoryRegion nameAndSize;
    nameAndSize.__set_editableFields(static_cast<rpc::MemoryRegionEditableField::type>(3));

    // The second argument contains a comma and a closing parenthesis. Strings are printed without
    // quotes or escapes, so "[-a, b, c)]" looks like three entries though there are two; the text
    // can't be parsed back into a record.
    rpc::ParamCustomInfo custom;
    custom.__set_cmdArgs({"-a", "b, c)"});

    // Doubles are expected with up to 17 significant digits, enough to tell neighbouring values
    // apart: 0.1 shows as 0.10000000000000001, and 1e17 switches to exponent form.
    rpc::ParamRangeInfo range;
    range.__set_minimum(0.1);
    range.__set_maximum(1e17);
    range.__set_increment(1.0000000000000001e-05);
    range.__set_numDecimalPlaces(-2);

    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {text(rpc::Response()), "Response(type=OK, message=<null>)"},
        {text(emptyMessage), "Response(type=OK, message=)"},
        {text(rpc::LocationInfo()),
         "LocationInfo(deviceId=, id=, displayName=<null>, categoryName=<null>, displayPath=<null>, "
         "displayMode=<null>, idx=<null>, maxIdx=<null>, type=<null>)"},
        {text(rpc::ParamImageInfo()),
         "ParamImageInfo(position=0, substitutions=<null>, outsetLinkText=<null>, hideOutsetLink=<null>)"},
        {text(image),
         "ParamImageInfo(position=INLINE_FULL_WIDTH, substitutions={a: x, b: y}, outsetLinkText=<null>, "
         "hideOutsetLink=1)"},
        {text(rpc::ChangeDataResponse()),
         "ChangeDataResponse(response=Response(type=OK, message=<null>), changes=<null>)"},
        {text(custom), "ParamCustomInfo(path=, cmdArgs=[-a, b, c)])"},
        {text(range),
         "ParamRangeInfo(minimum=0.10000000000000001, maximum=1e+17, increment=1.0000000000000001e-05, "
         "numDecimalPlaces=-2, minimumDisplay=, maximumDisplay=, incrementDisplay=)"},
        {text(rpc::RouteResources()), "RouteResources(switches=[], wires=[])"},
        {text(rpc::DiagramShapesAndText()).substr(0, 44), "DiagramShapesAndText(shapeMap={}, textMap={}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);

    EXPECT_THAT(text(all), HasSubstr("editableFields=ALL, requiredCapabilities=NONE"));
    EXPECT_THAT(text(nameAndSize), HasSubstr("editableFields=3, requiredCapabilities=NONE"));

    // Values that binary floating point holds exactly get no padding: 0.5 stays "0.5" and 1.0
    // becomes "1". The 39 characters compared end just after the second comma.
    rpc::ParamRangeInfo plainNumbers;
    plainNumbers.__set_minimum(0.5);
    plainNumbers.__set_maximum(1.0);
    EXPECT_EQ(text(plainNumbers).substr(0, 39), "ParamRangeInfo(minimum=0.5, maximum=1, ");
}

// A stream that groups thousands and uses a decimal comma.
struct GroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // "\3" is a character with the value 3, meaning groups of three digits; the digit '3' would
    // ask for groups of 51.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ProtocolTextForm, ValuesIgnoreTheDestinationStreamsFormat)
{
    rpc::LocationInfo location;
    location.__set_idx(1234567);
    rpc::ParamRangeInfo range;
    range.__set_minimum(1234.5);

    std::ostringstream out;
    // The locale takes ownership of the facet, so nothing here deletes it. If the records wrote
    // their numbers straight to this stream, 1234.5 would come out as "1.234,5" and the integer in
    // grouped hexadecimal.
    out.imbue(std::locale(std::locale::classic(), new GroupingPunct));
    out << std::hex << location << ' ' << range;
    EXPECT_THAT(out.str(), HasSubstr("idx=1234567,"));
    EXPECT_THAT(out.str(), HasSubstr("minimum=1234.5,"));
}

// ---- Setters, swap, copy and move ----

TEST(ProtocolRecords, DefaultStateHasClearFlagsAndEmptyValues)
{
    // Being const, the record can only show what its constructor set up.
    const rpc::PersonalityResponse response;
    EXPECT_FALSE(response.__isset.personality);
    EXPECT_FALSE(response.personality.__isset.id);
    EXPECT_EQ(response.response.type, rpc::ResponseType::OK);

    const rpc::Param param;
    EXPECT_FALSE(param.__isset.rangeInfo || param.__isset.choiceInfo || param.__isset.customToolInfo ||
                 param.__isset.docInfo || param.__isset.imageInfo);
    EXPECT_EQ(param.type, rpc::ParamType::BOOLEAN);
    EXPECT_EQ(rpc::Notice().severity, rpc::NoticeSeverity::ERROR);
    // No ImagePosition has the value 0, so a default record holds a position without a name. That
    // is why its text form shows "position=0".
    EXPECT_EQ(rpc::ParamImageInfo().position, 0);
}

TEST(ProtocolRecords, SettersMarkOnlyOptionalFields)
{
    // Type is not an optional field: its setter stores the value but leaves the flag clear. A
    // clear flag on such a field therefore doesn't mean that it was never set.
    rpc::Response response;
    response.__set_type(rpc::ResponseType::WARNING);
    EXPECT_FALSE(response.__isset.type);
    response.__set_message("m");
    EXPECT_TRUE(response.__isset.message);

    // A nested record is copied with its own flags.
    rpc::LocationInfo location;
    // deviceId is not optional and displayPath is, so after the copy into the fixit just the
    // second has its flag raised.
    location.__set_deviceId("dev");
    location.__set_displayPath("a/b");
    rpc::Fixit fixit;
    fixit.__set_location(location);
    EXPECT_TRUE(fixit.__isset.location);
    EXPECT_TRUE(fixit.location.__isset.displayPath);
    EXPECT_FALSE(fixit.location.__isset.deviceId);

    // Direct assignment leaves the flag clear and write leaves the field out.
    rpc::GotoLocation target;
    // The encoded bytes hold one empty string field and the stop byte, with no trace of "p". Code
    // that assigns an optional field directly must also raise its flag, or the value is lost on
    // the wire.
    target.paramId = "p";
    EXPECT_EQ(hex(encode(target)), "0B 00 01 00 00 00 00 00");
}

TEST(ProtocolRecords, SwapExchangesValuesAndFlags)
{
    // The two records differ in the optional personality as well as in nested values, so a swap
    // that forgot the flags would change the encoded bytes.
    rpc::PersonalityResponse a;
    a.response.__set_message("first");
    a.__set_personality(rpc::Personality());
    rpc::PersonalityResponse b;
    b.response.__set_type(rpc::ResponseType::ERROR);

    const std::string aBytes = encode(a);
    const std::string bBytes = encode(b);
    // The unqualified call finds the overload in the records' own namespace through its argument
    // types.
    swap(a, b);
    EXPECT_EQ(encode(a), bBytes);
    EXPECT_EQ(encode(b), aBytes);
    EXPECT_EQ(text(a.response), "Response(type=ERROR, message=<null>)");
    EXPECT_EQ(text(b.response), "Response(type=OK, message=first)");
}

// Builds the same content on each call, so the encodings of two separately built notices can be
// compared byte for byte.
rpc::Notice filledNotice()
{
    rpc::Notice notice;
    notice.__set_ownerPath({"dev0", "scb0"});
    notice.__set_message("clock missing");
    notice.__set_severity(rpc::NoticeSeverity::WARNING);
    rpc::Fixit fixit;
    fixit.__set_description("enable it");
    fixit.__set_aliases({"a1"});
    notice.__set_fixits({fixit});
    rpc::FixitBatch batch;
    batch.__set_fixits({fixit});
    notice.__set_fixitBatches({batch});
    notice.__set_isRootCause(true);
    return notice;
}

TEST(ProtocolRecords, CopiesAreDeepAndMovesEmptyOnlyTheSourcesContainers)
{
    const rpc::Notice source = filledNotice();
    const std::string sourceBytes = encode(source);

    rpc::Notice copy(source);
    EXPECT_EQ(encode(copy), sourceBytes);
    // Changes an element inside the copy's list and empties another list; the source must still
    // encode as before, which shows that the two share no storage.
    copy.fixits.front().description = "changed";
    copy.ownerPath.clear();
    EXPECT_EQ(encode(source), sourceBytes);

    rpc::Notice donor = filledNotice();
    rpc::Notice moved(std::move(donor));
    EXPECT_EQ(encode(moved), sourceBytes);
    EXPECT_TRUE(donor.ownerPath.empty());
    EXPECT_TRUE(donor.message.empty());
    EXPECT_TRUE(donor.fixits.empty());
    // Scalars and flags are copied by a move. The donor's fixitBatches flag thus stays set
    // although its contents went to the new record, so a clear or set flag says nothing about
    // whether a record was moved from.
    EXPECT_EQ(donor.severity, rpc::NoticeSeverity::WARNING);
    EXPECT_TRUE(donor.isRootCause);
    EXPECT_TRUE(donor.__isset.fixitBatches);
    // Assigning a whole record refills the containers that the move emptied.
    donor = filledNotice(); // still usable
    EXPECT_EQ(encode(donor), sourceBytes);

    // Nested records: strings move, scalars and flags stay.
    rpc::Fixit fixit;
    // The setter stores a copy, so the display name and index are set afterwards through
    // fixit.location, the record that is later moved.
    fixit.__set_location(rpc::LocationInfo());
    fixit.location.__set_displayName("name");
    fixit.location.__set_idx(5);
    rpc::Fixit target;
    target = std::move(fixit);
    EXPECT_EQ(target.location.displayName, "name");
    EXPECT_TRUE(fixit.location.displayName.empty());
    EXPECT_EQ(fixit.location.idx, 5);
    EXPECT_TRUE(fixit.location.__isset.displayName);
}

TEST(ProtocolRecords, AssigningARecordToItselfChangesNothing)
{
    rpc::Notice notice = filledNotice();
    const std::string bytes = encode(notice);
    // Both names denote one object, so the assignments below have the same source and destination.
    rpc::Notice &alias = notice;

    notice = alias;
    EXPECT_EQ(encode(notice), bytes);
    // Moving a standard string or container onto itself may leave it with unspecified contents, so
    // a plain member-by-member move could lose data here. The bytes must stay the same.
    notice = std::move(alias);
    EXPECT_EQ(encode(notice), bytes);

    rpc::ChangeData change;
    // Repeats the self-move with a map, a list of records and a nested record, which the notice
    // above doesn't cover in the same form.
    change.parameters["k"] = "v";
    change.subPersonalities.resize(2);
    change.personalityTemplate.__set_id("t");
    const std::string changeBytes = encode(change);
    rpc::ChangeData &changeAlias = change;
    change = std::move(changeAlias);
    EXPECT_EQ(encode(change), changeBytes);
}

} // namespace
