// Byte-exact encodings of records and message holders with the binary
// protocol, round trips, tolerant decoding and the nesting-depth limit.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/ConfiguratorServerThrift.h"
#include "protocol/configurator_server_types.h"
#include "wire_test_support.h"

namespace rpc = norda::config_hw::rpcapi;
using apache::thrift::protocol::TProtocolException;
using namespace lvx_protocol_test;

namespace {

// Pairs the bytes a write produced with the byte total that write reported, so that the table test
// can hold one against the other.
struct Encoded {
    std::string bytes;
    uint32_t count = 0;
};

// Goes through encode for the bytes and hands it the address of count to fill in. Being a
// template, it serves records as well as the argument and result holders of the calls.
template <class T>
Encoded encoded(const T &value)
{
    Encoded result;
    result.bytes = encode(value, &result.count);
    return result;
}

// Two empty strings under ids 1 and 2, then the stop byte: 3 header bytes and a 4-byte length for
// each string make 7 + 7 + 1 = 15 bytes. The text must keep the spacing and upper case that hex()
// produces, because the table compares strings, not bytes.
const char *const kEmptyLocationInfo = "0B 00 01 00 00 00 00 0B 00 02 00 00 00 00 00";

// One row of the encoding table. Size and reported count are checked for each row; the two hex
// members are optional, and an empty one switches its check off. A row with neither pins only the
// length.
struct EncodingCase {
    const char *name;
    // Builds and encodes the value only when the test loop calls it, so a failure or exception
    // falls under that row's trace.
    std::function<Encoded()> make;
    // Length in bytes of the whole encoding, including the stop byte that closes the outermost
    // record.
    size_t size;
    std::string exactHex = {};    // whole encoding, when given
    std::string containsHex = {}; // a run of bytes that must occur, when given
};

std::vector<EncodingCase> encodingCases()
{
    // Sizes follow from the binary protocol: 3 bytes of field header, 4 for an i32 or a string
    // length, 5 for a list or set header, 6 for a map header, 1 for the stop byte. Sums left
    // unevaluated show the parts: a Param with a flagged rangeInfo is the default 52, plus a
    // 3-byte header, plus the 62 bytes of a default ParamRangeInfo.
    return {
        {"Response ERROR without message",
         [] { rpc::Response r; r.__set_type(rpc::ResponseType::ERROR); return encoded(r); },
         8, "08 00 01 00 00 00 01 00"},
        {"Response WARNING with message",
         [] {
             // The message is written only because its setter flags it; the row above leaves it
             // out and stops at 8 bytes. Here the string adds 3 + 4 + 2 = 9, giving 17.
             rpc::Response r;
             r.__set_type(rpc::ResponseType::WARNING);
             r.__set_message("hi");
             return encoded(r);
         },
         17, "08 00 01 00 00 00 02 0B 00 02 00 00 00 02 68 69 00"},
        {"PersonalityTemplate with id only",
         [] { rpc::PersonalityTemplate t; t.__set_id("x"); return encoded(t); },
         9, "0B 00 01 00 00 00 01 78 00"},
        {"PersonalityTemplate with unflagged displayName",
         [] { rpc::PersonalityTemplate t; t.id = "x"; t.displayName = "shown?"; return encoded(t); },
         9, "0B 00 01 00 00 00 01 78 00"},
        {"default LocationInfo", [] { return encoded(rpc::LocationInfo()); }, 15, kEmptyLocationInfo},
        {"default LocationAndTemplate", [] { return encoded(rpc::LocationAndTemplate()); }, 30,
         std::string("0C 00 01 ") + kEmptyLocationInfo + " 0C 00 02 0B 00 01 00 00 00 00 00 00"},
        {"ServerMessage with dirtyState",
         [] { rpc::ServerMessage m; m.__set_dirtyState(true); return encoded(m); },
         12, "08 00 01 00 00 00 00 02 00 02 01 00"},
        {"default FilePropertyMessages", [] { return encoded(rpc::FilePropertyMessages()); }, 1, "00"},
        {"default Param", [] { return encoded(rpc::Param()); }, 52},
        {"Param with rangeInfo flagged",
         [] { rpc::Param p; p.__isset.rangeInfo = true; return encoded(p); },
         52 + 3 + 62, "", "0C 00 09 04 00 01"},
        {"default ParamRangeInfo", [] { return encoded(rpc::ParamRangeInfo()); }, 62},
        {"ParamRangeInfo minimum 1.5",
         [] { rpc::ParamRangeInfo r; r.__set_minimum(1.5); return encoded(r); },
         62, "", "04 00 01 3F F8 00 00 00 00 00 00"},
        {"default ParamCustomInfo", [] { return encoded(rpc::ParamCustomInfo()); }, 16,
         "0B 00 01 00 00 00 00 0F 00 03 0B 00 00 00 00 00"},
        {"ParamCustomInfo with path and arguments",
         [] {
             // The path takes 3 + 4 + 1 = 8 bytes. The list takes 3 + 5 for its headers, then 6
             // for "-a" and 5 for "b", which is 19. With the stop byte the total is 28.
             rpc::ParamCustomInfo c;
             c.__set_path("p");
             c.__set_cmdArgs({"-a", "b"});
             return encoded(c);
         },
         28, "0B 00 01 00 00 00 01 70 0F 00 03 0B 00 00 00 02 00 00 00 02 2D 61 00 00 00 01 62 00"},
        {"ParamDocInfo", [] { rpc::ParamDocInfo d; d.__set_linkText("a"); return encoded(d); }, 9,
         "0B 00 01 00 00 00 01 61 00"},
        {"default ParamImageInfo", [] { return encoded(rpc::ParamImageInfo()); }, 8,
         "08 00 01 00 00 00 00 00"},
        {"default ParamChoiceInfo", [] { return encoded(rpc::ParamChoiceInfo()); }, 13,
         "0F 00 01 0C 00 00 00 00 02 00 02 00 00"},
        {"default PersonalityResponse", [] { return encoded(rpc::PersonalityResponse()); }, 12,
         "0C 00 01 08 00 01 00 00 00 00 00 00"},
        {"default ChangeDataResponse", [] { return encoded(rpc::ChangeDataResponse()); }, 12,
         "0C 00 01 08 00 01 00 00 00 00 00 00"},
        {"default UpdatePersonalitiesResponse", [] { return encoded(rpc::UpdatePersonalitiesResponse()); },
         12, "0C 00 01 08 00 01 00 00 00 00 00 00"},
        {"default RouteResult", [] { return encoded(rpc::RouteResult()); }, 12,
         "0C 00 01 08 00 01 00 00 00 00 00 00"},
        {"default ChangeData", [] { return encoded(rpc::ChangeData()); }, 65, "",
         "0D 00 04 0B 0B 00 00 00 00 0F 00 05 0C 00 00 00 00 00"},
        {"ChangeData with one parameter",
         [] { rpc::ChangeData c; c.parameters["k"] = "v"; return encoded(c); },
         75, "", "0D 00 04 0B 0B 00 00 00 01 00 00 00 01 6B 00 00 00 01 76"},
        {"ChangeDataResponse with one change",
         [] {
             // The changes list is absent from a default response, which takes 12 bytes. Setting
             // it adds a 3-byte field header, a 5-byte list header and one default ChangeData of
             // 65 bytes: 12 + 3 + 5 + 65 = 85.
             rpc::ChangeDataResponse r;
             r.__set_changes({rpc::ChangeData()});
             return encoded(r);
         },
         85},
        {"default Personality", [] { return encoded(rpc::Personality()); }, 77},
        {"default MigrationItem", [] { return encoded(rpc::MigrationItem()); }, 22,
         "0B 00 01 00 00 00 00 0B 00 02 00 00 00 00 08 00 03 00 00 00 00 00"},
        {"default Fixit", [] { return encoded(rpc::Fixit()); }, 15,
         "08 00 01 00 00 00 00 0B 00 02 00 00 00 00 00"},
        {"Fixit SET_DEVICES with unflagged devices",
         [] {
             // Assigning devices directly leaves its presence flag unset, so the two names stay
             // off the wire and the size equals that of a default Fixit. Only the action value
             // differs, 3 instead of 0.
             rpc::Fixit f;
             f.__set_action(rpc::FixitAction::SET_DEVICES);
             f.devices = {"A", "B"};
             return encoded(f);
         },
         15, "08 00 01 00 00 00 03 0B 00 02 00 00 00 00 00"},
        {"default FixitBatch", [] { return encoded(rpc::FixitBatch()); }, 16,
         "0B 00 01 00 00 00 00 0F 00 02 0C 00 00 00 00 00"},
        {"default Notice", [] { return encoded(rpc::Notice()); }, 42},
        {"default MemoryRegion", [] { return encoded(rpc::MemoryRegion()); }, 66},
        {"MemoryRegion address",
         [] { rpc::MemoryRegion m; m.__set_address(0x10000000); return encoded(m); },
         66, "", "0A 00 04 00 00 00 00 10 00 00 00"},
        {"MemoryRegion editableFields ALL",
         [] {
             // The field is a fixed-width i32 that a default record writes too, so changing its
             // value leaves the size at 66 and only the four value bytes differ.
             rpc::MemoryRegion m;
             m.__set_editableFields(rpc::MemoryRegionEditableField::ALL);
             return encoded(m);
         },
         66, "", "08 00 07 00 00 00 7F"},
        {"default RouteResources", [] { return encoded(rpc::RouteResources()); }, 17,
         "0F 00 01 0B 00 00 00 00 0F 00 02 0B 00 00 00 00 00"},
        {"default Route", [] { return encoded(rpc::Route()); }, 82},
        {"default RouteUpdate", [] { return encoded(rpc::RouteUpdate()); }, 8, "0B 00 01 00 00 00 00 00"},
        {"RouteUpdate with locked flagged",
         [] { rpc::RouteUpdate u; u.__isset.locked = true; return encoded(u); }, 28},
        {"default DynamicSwitchInfo", [] { return encoded(rpc::DynamicSwitchInfo()); }, 15},
        {"default DynamicSwitchGroupInfo", [] { return encoded(rpc::DynamicSwitchGroupInfo()); }, 16},
        {"default DiagramShapesAndText", [] { return encoded(rpc::DiagramShapesAndText()); }, 59},
        {"map keys in byte order",
         [] {
             // Keys go in out of order and must come out as B, ab, abc, b: upper case sorts before
             // lower case, and a prefix before the longer key. Four entries with one-character
             // keys and values would take 10 bytes each; the + 2 and + 1 are the extra characters
             // of "abc" and "ab".
             rpc::PersonalityTemplateData d;
             d.parameters["b"] = "2";
             d.parameters["abc"] = "3";
             d.parameters["ab"] = "1";
             d.parameters["B"] = "0";
             d.__isset.parameters = true;
             return encoded(d);
         },
         30 + 3 + 6 + 4 * 10 + 2 + 1, "",
         "0D 00 03 0B 0B 00 00 00 04 00 00 00 01 42 00 00 00 01 30 00 00 00 02 61 62 00 00 00 01 31 "
         "00 00 00 03 61 62 63 00 00 00 01 33 00 00 00 01 62 00 00 00 01 32"},

        // Message holders.
        {"updateAllPersonalities arguments",
         [] {
             // A pargs holder stores pointers to the arguments, so dryRun has to outlive the
             // encoded() call. It does, since both live in this lambda and the bytes are copied
             // out before it returns.
             const bool dryRun = true;
             rpc::ConfiguratorServerThrift_updateAllPersonalities_pargs args;
             args.dryRun = &dryRun;
             return encoded(args);
         },
         5, "02 00 01 01 00"},
        {"default calculatePlacements arguments",
         [] { return encoded(rpc::ConfiguratorServerThrift_calculatePlacements_args()); }, 30,
         "0F 00 01 0C 00 00 00 00 08 00 02 00 00 00 00 08 00 03 00 00 00 00 0B 00 04 00 00 00 00 00"},
        {"calculatePlacements with an unnamed placement handling",
         [] {
             // An enum travels as a plain i32, and writing does not check that the value has a
             // name. Minus one becomes FF FF FF FF and the total stays at the default 30 bytes.
             rpc::ConfiguratorServerThrift_calculatePlacements_args args;
             args.handleExistingPlacements = static_cast<rpc::ExistingPlacementHandling::type>(-1);
             return encoded(args);
         },
         30, "", "08 00 03 FF FF FF FF"},
        {"call without arguments", [] { return encoded(rpc::ConfiguratorServerThrift_getNotices_pargs()); },
         1, "00"},
        {"saveFile sends force false",
         [] { return encoded(rpc::ConfiguratorServerThrift_saveFile_args()); }, 5, "02 00 01 00 00"},
        {"generateCode sends an empty overridePath",
         [] { return encoded(rpc::ConfiguratorServerThrift_generateCode_args()); }, 8,
         "0B 00 01 00 00 00 00 00"},
        {"setDevices sends an empty list",
         [] { return encoded(rpc::ConfiguratorServerThrift_setDevices_args()); }, 9,
         "0F 00 01 0B 00 00 00 00 00"},
        {"setMpnsToVerify sends an empty list",
         [] { return encoded(rpc::ConfiguratorServerThrift_setMpnsToVerify_args()); }, 9,
         "0F 00 01 0B 00 00 00 00 00"},
        {"applyFixits sends an empty list",
         [] { return encoded(rpc::ConfiguratorServerThrift_applyFixits_args()); }, 9,
         "0F 00 01 0C 00 00 00 00 00"},
        {"getLocations with defaults keeps every argument",
         [] { return encoded(rpc::ConfiguratorServerThrift_getLocations_args()); }, 20,
         "0B 00 01 00 00 00 00 02 00 02 00 0F 00 03 0C 00 00 00 00 00"},
        {"getDiagramShapesAndText sends requiresRoutingData false",
         [] { return encoded(rpc::ConfiguratorServerThrift_getDiagramShapesAndText_args()); }, 26, "",
         "02 00 04 00 00"},
        {"getEnabledLocations result set",
         [] {
             // Inserted as b, a but expected as a, b, because the set is written in sorted order.
             // Size: 3 + 5 for the headers, 5 for each one-letter string, 1 for the stop byte, so
             // 19.
             rpc::ConfiguratorServerThrift_getEnabledLocations_result result;
             result.success.insert("b");
             result.success.insert("a");
             result.__isset.success = true;
             return encoded(result);
         },
         19, "0E 00 00 0B 00 00 00 02 00 00 00 01 61 00 00 00 01 62 00"},
        {"empty set result",
         [] {
             // A flagged but empty set still sends its field and element headers, 9 bytes. A
             // result whose flag is unset is a lone stop byte, so a caller can tell an empty
             // answer from no answer.
             rpc::ConfiguratorServerThrift_getEnabledLocations_result result;
             result.__isset.success = true;
             return encoded(result);
         },
         9, "0E 00 00 0B 00 00 00 00 00"},
        {"isLocationEnabled result true",
         [] {
             // Result holders carry the return value as field 0. Both the value and its flag are
             // set by hand here, since without the flag the value would not be written.
             rpc::ConfiguratorServerThrift_isLocationEnabled_result result;
             result.success = true;
             result.__isset.success = true;
             return encoded(result);
         },
         5, "02 00 00 01 00"},
        {"result without its flag", [] { return encoded(rpc::ConfiguratorServerThrift_filename_result()); },
         1, "00"},
        {"getLockReasons result with one reason",
         [] {
             // The map header names i32 keys and list values. After the 3 + 6 header bytes come
             // the key (4), the list header (5) and "x" with its length (5); the stop byte makes
             // 24.
             rpc::ConfiguratorServerThrift_getLockReasons_result result;
             result.success[1] = {"x"};
             result.__isset.success = true;
             return encoded(result);
         },
         24, "0D 00 00 08 0F 00 00 00 01 00 00 00 01 0B 00 00 00 01 00 00 00 01 78 00"},
        {"getLockReasons result empty",
         [] {
             // With no entries the map header still states both element types and a zero count: 3
             // + 6 + 1 = 10 bytes.
             rpc::ConfiguratorServerThrift_getLockReasons_result result;
             result.__isset.success = true;
             return encoded(result);
         },
         10, "0D 00 00 08 0F 00 00 00 00 00"},
        {"getLockReasons keys in signed order",
         [] {
             // Minus one must come first although its bytes FF FF FF FF would be the largest if
             // compared unsigned. Each entry is a 4-byte key and the 5-byte header of an empty
             // list, hence 4 * 9 on top of the 10 bytes of an empty result.
             rpc::ConfiguratorServerThrift_getLockReasons_result result;
             result.success[4] = {};
             result.success[1] = {};
             result.success[-1] = {};
             result.success[2] = {};
             result.__isset.success = true;
             return encoded(result);
         },
         10 + 4 * 9, "",
         "FF FF FF FF 0B 00 00 00 00 00 00 00 01 0B 00 00 00 00 00 00 00 02 0B 00 00 00 00 "
         "00 00 00 04 0B 00 00 00 00"},
    };
}

// Runs the whole table with non-fatal checks, so one wrong row does not hide the others.
TEST(ProtocolEncoding, RecordsAndHoldersEncodeAsGiven)
{
    for (const EncodingCase &c : encodingCases()) {
        SCOPED_TRACE(c.name);
        const Encoded result = c.make();
        EXPECT_EQ(result.bytes.size(), c.size);
        EXPECT_EQ(result.count, result.bytes.size()) << "write must count every byte it put on the wire";
        if (!c.exactHex.empty()) {
            EXPECT_EQ(hex(result.bytes), c.exactHex);
        }
        if (!c.containsHex.empty()) {
            // The search runs over the spaced hex text. The spaces keep a match on byte
            // boundaries, so half of one byte and half of the next cannot match by accident.
            EXPECT_NE(hex(result.bytes).find(c.containsHex), std::string::npos) << hex(result.bytes);
        }
    }
}

// The three calls differ in name, but the name belongs to the message header and not to the
// argument record. Their bodies must therefore be identical for the same device and regions.
TEST(ProtocolEncoding, MemoryRegionCallsSendTheSameBody)
{
    rpc::MemoryRegion region;
    region.__set_name("sram");
    region.__set_cores({"cm4", "cm0p"});
    const std::string device = "dev0";
    // The holders below keep only pointers to device and to this vector, so both must stay alive
    // until the last encode.
    const std::vector<rpc::MemoryRegion> regions{region};

    rpc::ConfiguratorServerThrift_setMemoryRegions_pargs set;
    set.device = &device;
    set.regions = &regions;
    rpc::ConfiguratorServerThrift_setMemoryRegions2_pargs set2;
    set2.device = &device;
    set2.regions = &regions;
    rpc::ConfiguratorServerThrift_updateMemoryRegions_pargs update;
    update.device = &device;
    update.regions = &regions;

    EXPECT_EQ(encode(set), encode(set2));
    EXPECT_EQ(encode(set), encode(update));
}

// ---- Round trips ----

rpc::Param sampleParam(int index)
{
    // Setters are used throughout because they also raise the presence flag; an optional field
    // assigned directly would be dropped on writing and go untested.
    rpc::Param param;
    param.__set_id("param" + std::to_string(index));
    param.__set_displayName("Parameter " + std::to_string(index));
    param.__set_groups({"General", "Advanced"});
    param.__set_value("42");
    param.__set_visible(true);
    param.__set_type(rpc::ParamType::CHOICE);
    rpc::ParamChoiceEntry entry;
    entry.__set_id("c1");
    entry.__set_guidance(rpc::ChoiceGuidance::CONSTRAINED);
    rpc::ParamChoiceInfo choices;
    // One entry has its guidance set and the other is left at its defaults, so the same list holds
    // a present and an absent optional field.
    choices.__set_choices({entry, rpc::ParamChoiceEntry()});
    choices.__set_emptyAllowed(false);
    param.__set_choiceInfo(choices);
    rpc::ParamRangeInfo range;
    range.__set_minimum(-0.25);
    range.__set_maximum(1e17);
    param.__set_rangeInfo(range);
    rpc::ParamImageInfo image;
    // A number without a name in the enum, which must survive the trip unchanged; the round-trip
    // test looks for 99 again after decoding.
    image.__set_position(static_cast<rpc::ImagePosition::type>(99));
    param.__set_imageInfo(image);
    rpc::GotoLocation target;
    target.__set_locationId("loc");
    param.__set_gotoLocations({target});
    return param;
}

// Compares encodings instead of objects: a record is written, read and written again, and the
// second bytes must equal the first. A lost field, flag or order would show up as a difference. A
// few values are then checked directly, since an error made alike in both directions would leave
// the bytes equal.
TEST(ProtocolEncoding, RecordsSurviveARoundTrip)
{
    rpc::Personality personality;
    personality.__set_id("uart0");
    // Changes the nested record in place. It is written as part of the personality and needs no
    // setter call on the outer object.
    personality.locationId.__set_deviceId("dev0");
    personality.locationId.__set_displayMode(rpc::LocationDisplayMode::DYNAMIC);
    personality.locationId.__set_idx(-3);
    personality.__set_parameters({sampleParam(1), sampleParam(2)});
    personality.__set_allParameters({sampleParam(3)});
    personality.__set_exposedMembers({{"z", "1"}, {"a", ""}});
    personality.__set_manuallyPlaced(true);

    rpc::Notice notice;
    notice.__set_ownerPath({"dev0", "uart0"});
    // Negative and unnamed enum values, here and in the region below, must pass through as plain
    // numbers.
    notice.__set_severity(static_cast<rpc::NoticeSeverity::type>(-7));
    rpc::Fixit fixit;
    fixit.__set_action(rpc::FixitAction::SET_DEVICES);
    fixit.__set_devices({"MPN-1"});
    fixit.__set_location(personality.locationId);
    notice.__set_fixits({fixit});
    rpc::FixitBatch batch;
    batch.__set_fixits({fixit, fixit});
    notice.__set_fixitBatches({batch});

    rpc::MemoryRegion region;
    // Minus one and INT64_MAX exercise the sign bit and the full width of the 64-bit fields.
    region.__set_address(-1);
    region.__set_size(INT64_MAX);
    region.__set_editableFields(static_cast<rpc::MemoryRegionEditableField::type>(3));
    region.__set_requiredCapabilities(static_cast<rpc::MemoryRegionCapability::type>(96));
    region.__set_protection("rw");

    const std::string personalityBytes = encode(personality);
    const std::string noticeBytes = encode(notice);
    const std::string regionBytes = encode(region);

    EXPECT_EQ(encode(decode<rpc::Personality>(personalityBytes)), personalityBytes);
    EXPECT_EQ(encode(decode<rpc::Notice>(noticeBytes)), noticeBytes);
    EXPECT_EQ(encode(decode<rpc::MemoryRegion>(regionBytes)), regionBytes);

    const auto readBack = decode<rpc::Personality>(personalityBytes);
    // Indexing with at(1) picks the second parameter, so this also shows that list elements after
    // the first are read in full.
    EXPECT_EQ(readBack.parameters.at(1).imageInfo.position, 99);
    EXPECT_EQ(readBack.locationId.idx, -3);
    EXPECT_TRUE(readBack.__isset.exposedMembers);
    // instanceId was not set above, and reading must not raise a flag for a field the bytes do not
    // contain.
    EXPECT_FALSE(readBack.__isset.instanceId);
    const auto noticeBack = decode<rpc::Notice>(noticeBytes);
    EXPECT_EQ(noticeBack.severity, -7);
    EXPECT_EQ(decode<rpc::MemoryRegion>(regionBytes).editableFields, 3);
}

TEST(ProtocolEncoding, ReadCountsEveryByte)
{
    const std::string bytes = encode(sampleParam(7));
    rpc::Param param;
    // The count returned by the read has to include headers, nested records and stop bytes, or it
    // would fall short of the input length.
    EXPECT_EQ(decodeInto(param, bytes), bytes.size());

    rpc::LocationInfo location;
    // A lone stop byte is a complete record with no fields: one byte is consumed and no flag is
    // raised. Encoding it again yields both empty strings all the same, because those two fields
    // are written whether flagged or not.
    EXPECT_EQ(decodeInto(location, fromHex("00")), 1u);
    EXPECT_EQ(encode(location), fromHex(kEmptyLocationInfo));
    EXPECT_FALSE(location.__isset.deviceId);
}

// ---- Tolerant decoding and presence flags ----

TEST(ProtocolDecoding, SkipsUnknownIdsAndWrongWireTypes)
{
    {
        SCOPED_TRACE("known id with another wire type keeps value and flag");
        rpc::Response response;
        // Assigned without the setter so that the flag starts out unset; the check below can then
        // tell whether the read touched it.
        response.type = rpc::ResponseType::WARNING;
        // Id 1 arrives as a string (0B) although the record expects an i32 (08). The reader has to
        // skip the length and the one character by the type on the wire, not by the type it
        // expected.
        decodeInto(response, fromHex("0B 00 01 00 00 00 01 41 00"));
        EXPECT_EQ(response.type, rpc::ResponseType::WARNING);
        EXPECT_FALSE(response.__isset.type);
    }
    {
        SCOPED_TRACE("field 2 of ParamCustomInfo is not a field");
        // The string under id 2 is passed over and the list under id 3 right after it must still
        // be read, which works only if the skip consumed exactly the 5 bytes of the string's
        // content.
        const auto info = decode<rpc::ParamCustomInfo>(
            fromHex("0B 00 02 00 00 00 01 71 0F 00 03 0B 00 00 00 01 00 00 00 01 62 00"));
        EXPECT_EQ(info.path, "");
        EXPECT_FALSE(info.__isset.path);
        ASSERT_EQ(info.cmdArgs.size(), 1u);
        EXPECT_TRUE(info.__isset.cmdArgs);
    }
    {
        SCOPED_TRACE("unknown and negative ids with containers and records are skipped whole");
        const std::string bytes = fromHex(
            "0C 00 63 0F 00 01 0B 00 00 00 01 00 00 00 01 7A 00 "  // id 99: record holding a list
            "0D FF FF 08 0B 00 00 00 01 00 00 00 05 00 00 00 01 79 " // id -1: map i32 -> string
            "0E 00 07 08 00 00 00 02 00 00 00 01 00 00 00 02 "       // id 7: set of i32
            "08 00 01 00 00 00 03 00");
        rpc::Response response;
        // The known field comes last on purpose. If the skip of a nested container were off by a
        // byte, the type would be misread or the count would not match the input length.
        EXPECT_EQ(decodeInto(response, bytes), bytes.size());
        EXPECT_EQ(response.type, rpc::ResponseType::INFO);
        EXPECT_TRUE(response.__isset.type);
    }
    {
        SCOPED_TRACE("an unknown type code ends the read");
        rpc::Response response;
        try {
            // Type code 07 gives the reader no way to know how long the value is, so it cannot
            // skip to the next field and has to give up.
            decodeInto(response, fromHex("07 00 05 00"));
            FAIL() << "expected a protocol exception";
        } catch (const TProtocolException &e) {
            EXPECT_STREQ(e.what(), "invalid TType");
        }
    }
}

TEST(ProtocolDecoding, RepeatedFieldsAndKeysKeepTheLaterValue)
{
    // ChangeData.parameters (map, id 4) with key k twice; then id 4 again.
    const auto change = decode<rpc::ChangeData>(fromHex(
        "0D 00 04 0B 0B 00 00 00 02 00 00 00 01 6B 00 00 00 01 31 00 00 00 01 6B 00 00 00 01 32 00"));
    // The map header announces two entries, both for k, with values 1 and 2. The second overwrites
    // the first, so the size is one less than the announced count.
    ASSERT_EQ(change.parameters.size(), 1u);
    EXPECT_EQ(change.parameters.at("k"), "2");

    // Fixit.devices (list, id 9) arriving twice: the second list replaces the first.
    const auto fixit = decode<rpc::Fixit>(fromHex("0F 00 09 0B 00 00 00 02 00 00 00 01 61 00 00 00 01 62 "
                                                  "0F 00 09 0B 00 00 00 01 00 00 00 01 63 00"));
    EXPECT_EQ(fixit.devices, std::vector<std::string>{"c"});

    // getLockReasons reply with key 3 twice and key -1; no key is checked.
    rpc::ConfiguratorServerThrift_getLockReasons_result result;
    // Three entries are announced: 3 with "a", -1 with an empty list, 3 with "b". Two keys remain,
    // in signed order, and the later list takes the place of the earlier one instead of being
    // appended to it.
    decodeInto(result, fromHex("0D 00 00 08 0F 00 00 00 03 "
                               "00 00 00 03 0B 00 00 00 01 00 00 00 01 61 "
                               "FF FF FF FF 0B 00 00 00 00 "
                               "00 00 00 03 0B 00 00 00 01 00 00 00 01 62 00"));
    ASSERT_TRUE(result.__isset.success);
    ASSERT_EQ(result.success.size(), 2u);
    EXPECT_EQ(result.success.begin()->first, -1);
    EXPECT_EQ(result.success.at(3), std::vector<std::string>{"b"});

    // A set reply naming one id twice holds it once.
    rpc::ConfiguratorServerThrift_getEnabledLocations_result set;
    decodeInto(set, fromHex("0E 00 00 0B 00 00 00 02 00 00 00 01 61 00 00 00 01 61 00"));
    EXPECT_EQ(set.success.size(), 1u);
}

TEST(ProtocolDecoding, PresenceFlagsFollowTheInput)
{
    {
        SCOPED_TRACE("a default field read back is flagged");
        // A default position is written even though its flag is unset, so the reader sees the
        // field and raises the flag. Flags are therefore not preserved by a round trip for such
        // fields.
        const auto image = decode<rpc::ParamImageInfo>(encode(rpc::ParamImageInfo()));
        EXPECT_EQ(image.position, 0);
        EXPECT_TRUE(image.__isset.position);
    }
    {
        SCOPED_TRACE("an optional field arrives and is written again");
        const std::string bytes = fromHex("0B 00 01 00 00 00 00 0B 00 02 00 00 00 00 08 00 06 00 00 00 01 00");
        const auto location = decode<rpc::LocationInfo>(bytes);
        EXPECT_EQ(location.displayMode, rpc::LocationDisplayMode::DYNAMIC);
        EXPECT_TRUE(location.__isset.displayMode);
        // Reading raised the flag of the optional displayMode, and that flag is what makes the
        // second write include it again.
        EXPECT_EQ(encode(location), bytes);
    }
    {
        SCOPED_TRACE("an absent optional field stays absent");
        const std::string bytes = fromHex("0B 00 01 00 00 00 00 0B 00 02 00 00 00 00 00");
        const auto entry = decode<rpc::ParamChoiceEntry>(bytes);
        // PREFERRED is the value a fresh entry holds in memory, not something read from the input.
        // Only the flag tells it apart from a guidance that was sent.
        EXPECT_EQ(entry.guidance, rpc::ChoiceGuidance::PREFERRED);
        EXPECT_FALSE(entry.__isset.guidance);
        EXPECT_EQ(encode(entry), bytes);
        const auto constrained = decode<rpc::ParamChoiceEntry>(fromHex("08 00 03 00 00 00 02 00"));
        EXPECT_EQ(constrained.guidance, rpc::ChoiceGuidance::CONSTRAINED);
        EXPECT_TRUE(constrained.__isset.guidance);
    }
    {
        SCOPED_TRACE("reading over a filled record keeps what the input lacks");
        rpc::Response response;
        response.__set_message("kept");
        response.type = rpc::ResponseType::INFO;
        // Decoding does not reset the target first. Only the type is in the input, so it changes
        // while the earlier message and its flag remain; a reused record can thus carry old
        // values.
        decodeInto(response, fromHex("08 00 01 00 00 00 02 00"));
        EXPECT_EQ(response.type, rpc::ResponseType::WARNING);
        EXPECT_EQ(response.message, "kept");
        EXPECT_TRUE(response.__isset.message);
    }
    {
        SCOPED_TRACE("a holder missing an argument keeps its default");
        rpc::ConfiguratorServerThrift_initialize_args args;
        decodeInto(args, fromHex("08 00 03 00 00 00 07 00"));
        EXPECT_EQ(args.processId, 7);
        EXPECT_FALSE(args.__isset.apiVersion);
        EXPECT_EQ(args.clientDisplayName, "");
    }
    {
        SCOPED_TRACE("a result field 0 with another wire type is no result");
        rpc::ConfiguratorServerThrift_getDevices_result result;
        // Field 0 is a string here where getDevices expects a list, and id 5 is unknown. Both are
        // skipped, which leaves the result without a value.
        decodeInto(result, fromHex("0B 00 00 00 00 00 01 61 08 00 05 00 00 00 01 00"));
        EXPECT_FALSE(result.__isset.success);
        rpc::ConfiguratorServerThrift_isFileModified_result modified;
        // The answer false is still an answer: the flag is raised while the value is false, so
        // callers must test the flag before the value.
        decodeInto(modified, fromHex("02 00 00 00 00"));
        EXPECT_TRUE(modified.__isset.success);
        EXPECT_FALSE(modified.success);
    }
}

// ---- Nesting depth ----

rpc::ChangeData changeChain(int levels)
{
    rpc::ChangeData root;
    rpc::ChangeData *current = &root;
    for (int level = 1; level < levels; ++level) {
        // The pointer moves into the new element, and the vector that owns it is not resized
        // again, so it stays valid while the chain grows below it.
        current->subPersonalities.resize(1);
        current = &current->subPersonalities.front();
    }
    return root;
}

// The reply of calculatePlacements carrying `levels` nested changes, written
// without a depth limit so that too deep replies can be made.
std::string placementsReply(int levels)
{
    rpc::ConfiguratorServerThrift_calculatePlacements_result result;
    result.success.__set_changes({changeChain(levels)});
    result.__isset.success = true;
    Wire wire;
    // The raised limit belongs to this Wire's protocol alone; the protocol that later reads the
    // bytes keeps its own limit.
    wire.protocol->setRecurisionLimit(1000);
    result.write(wire.protocol.get());
    return wire.bytes();
}

// True only for a protocol exception of the depth-limit type with exactly this text. No exception,
// or another kind of protocol exception, gives false; exceptions of other classes pass through and
// fail the test.
bool isDepthLimit(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TProtocolException &e) {
        return e.getType() == TProtocolException::DEPTH_LIMIT &&
               std::string(e.what()) == "TProtocolException: Exceeded depth limit";
    }
    return false;
}

TEST(ProtocolDepth, ReadingStopsBeyondTheLimitAndLeavesTheProtocolWhole)
{
    // The result holder, the response inside it, 61 changes and the template of the deepest change
    // make 64 levels, which is the library's default limit. One more change makes 65 and must be
    // refused.
    const std::string deepest = placementsReply(61);
    const std::string tooDeep = placementsReply(62);
    // Records nested past the limit inside a field that the holder skips.
    std::string skippedTooDeep;
    // Each round opens one more record under id 7, so the skipping code has to descend 70 levels.
    for (int level = 0; level < 70; ++level)
        skippedTooDeep += fromHex("0C 00 07");
    // One stop byte for each of the 70 nested records and one for the holder around them. The
    // input is well formed, so depth is the only reason to reject it.
    skippedTooDeep += std::string(71, '\0');

    // An exception reply whose body carries such a field besides its own.
    Wire header;
    // Only the message header is written here; the nested field is appended as the body. The
    // client takes the exception path because of the message type, and the depth error must
    // surface while it reads that body.
    header.protocol->writeMessageBegin("calculatePlacements", apache::thrift::protocol::T_EXCEPTION, 0);
    const std::string exceptionTooDeep = header.bytes() + skippedTooDeep;

    // Depth is counted in the protocol object, so sharing one across the reads is what would
    // expose a level that was not given back.
    Wire wire; // one protocol for every read, as on a connection
    rpc::ConfiguratorServerThriftClient client(wire.protocol);
    auto readException = [&] {
        wire.load(exceptionTooDeep);
        rpc::ChangeDataResponse storage;
        client.recv_calculatePlacements(storage);
    };
    auto readReply = [&](const std::string &bytes) {
        wire.load(bytes);
        rpc::ChangeDataResponse storage;
        rpc::ConfiguratorServerThrift_calculatePlacements_presult result;
        // The presult holder reads into storage through this pointer, so storage is declared first
        // and outlives the read.
        result.success = &storage;
        result.read(wire.protocol.get());
        EXPECT_TRUE(result.__isset.success);
    };

    readReply(deepest);
    // The deepest reply uses up all 64 levels, so a single level leaked by any failed read would
    // make the next one fail. Repeating the round also covers failures that follow one another.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(isDepthLimit([&] { readReply(tooDeep); }));
        EXPECT_TRUE(isDepthLimit([&] { readReply(skippedTooDeep); }));
        EXPECT_TRUE(isDepthLimit(readException));
        // The failed reads gave back every level they took.
        readReply(deepest);
    }
}

TEST(ProtocolDepth, WritingStopsBeyondTheLimitAndLeavesTheProtocolWhole)
{
    Wire wire;
    // Builds the call's arguments with a change chain of the given depth and writes them to the
    // shared protocol. The holder points at locals, so the write has to finish before the lambda
    // returns.
    auto writeCall = [&](int levels) {
        const std::vector<rpc::ChangeData> changes{changeChain(levels)};
        const int32_t timeout = 0;
        const auto handling = rpc::ExistingPlacementHandling::RETAIN_ALL;
        const std::string device;
        rpc::ConfiguratorServerThrift_calculatePlacements_pargs args;
        args.templatesToPlace = &changes;
        args.timeoutSecs = &timeout;
        args.handleExistingPlacements = &handling;
        args.deviceId = &device;
        // Drops the bytes of the previous call, including the partial output left when a write was
        // cut off by the limit.
        wire.buffer->resetBuffer();
        args.write(wire.protocol.get());
    };

    writeCall(62); // holder, 62 changes and the deepest change's template: 64 levels
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // With 63 changes the count is 1 + 63 + 1 = 65 levels. The write of 62 that follows needs
        // all 64, so it succeeds only if the interrupted write released each level it had taken.
        EXPECT_TRUE(isDepthLimit([&] { writeCall(63); }));
        writeCall(62);
    }
}

} // namespace
