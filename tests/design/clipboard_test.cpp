// The personality clipboard format: payloads byte for byte, format names,
// and copy and paste checks through the device modifier.
#include "scriptedserver.h"

#include "design/clipboardpersonality.h"
#include "design/devicemodifier.h"
#include "protocol/configurator_server_types.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace lvxtest::design {
namespace {

namespace rpc = norda::config_hw::rpcapi;
using namespace norda::config_toolkit;

// "a" -> "b" as a QMap<QString, QVariant>.
const QByteArray mapBytes = QByteArray::fromHex("00000001"
                                                "00000002" "0061"
                                                "0000000a" "00"
                                                "00000002" "0062");

// The expected bytes follow Qt's data stream: a four-byte big-endian count, then per entry the key
// and a variant. A string is its length in bytes and UTF-16 text, so "a" is 00000002 0061. A
// variant is a type number (0a for a string), one null-flag byte and the value. Version 2 puts its
// magic number and the instance id in front of the same map.
TEST(PersonalityClipboard, PayloadsByteForByte)
{
    const ZvClipboardParameters parameters{{"a", QString("b")}};
    // Both sides are compared as hex so that a failure prints readable digits instead of raw
    // bytes.
    EXPECT_EQ(clipboardPayloadV1(parameters).toHex(), mapBytes.toHex());
    EXPECT_EQ(clipboardPayloadV2("i", parameters).toHex(),
              (QByteArray::fromHex("6e2675c5" "00000002" "0069") + mapBytes).toHex());
}

// One clipboard content and what the parser must make of it. When failure is set, the test checks
// that message alone and ignores the id and parameter fields.
struct DataCase
{
    const char *name;
    // A vector rather than a map, because the order of the formats counts: the last personality
    // name decides.
    std::vector<std::pair<QString, QByteArray>> formats;
    QString templateId;
    QString instanceId;
    std::map<std::string, std::string> parameters;
    QString failure;
};

TEST(PersonalityClipboard, ReadsTheDataBack)
{
    // The entries are given as b, a while the expected map lists a, b. The result is a sorted
    // std::map, so their order in the payload does not show.
    const QByteArray v1 = clipboardPayloadV1({{"b", QString("2")}, {"a", QString("1")}});
    const QByteArray v2 = clipboardPayloadV2("inst", {{"a", QString("1")}});
    // Writing through the index detaches the copy, so v2 itself stays intact. Just the first of
    // the four magic bytes differs, 00 instead of 6e.
    QByteArray wrongMagic = v2;
    wrongMagic[0] = 0x00;
    const std::map<std::string, std::string> one{{"a", "1"}};
    const std::map<std::string, std::string> both{{"a", "1"}, {"b", "2"}};
    const QString unrecognized = "Unrecognized clipboard data format";
    const QString v1Name = "application/lumivex-personality;id=";
    const QString v2Name = "application/lumivex-personality-v2;id=";
    // The cuts fall inside the last value. v1 takes 4 + 2 * 17 = 38 bytes, so dropping three
    // leaves the last string with an incomplete length. v2 takes 4 + 12 + 21 = 37 bytes, and
    // dropping one leaves half a UTF-16 unit.
    const DataCase cases[] = {
        {"both formats: version 2 wins", {{v1Name + "uart-1.2", v1}, {v2Name + "uart-1.2", v2}}, "uart-1.2", "inst",
         one, {}},
        {"version 1 only: no instance", {{v1Name + "uart-1.2", v1}}, "uart-1.2", "", both, {}},
        {"wrong magic", {{v2Name + "uart-1.2", wrongMagic}}, {}, {}, {}, unrecognized},
        {"truncated version 2", {{v2Name + "uart-1.2", v2.left(v2.size() - 1)}}, {}, {}, {}, unrecognized},
        {"magic only", {{v2Name + "uart-1.2", v2.left(4)}}, {}, {}, {}, unrecognized},
        {"empty version 2", {{v2Name + "uart-1.2", QByteArray()}}, {}, {}, {}, unrecognized},
        {"truncated version 1", {{v1Name + "uart-1.2", v1.left(v1.size() - 3)}}, {}, {}, {}, unrecognized},
        {"upper-case name gives the id, its payload is not read", {{v1Name.toUpper() + "uart-1.2", v1}},
         "uart-1.2", "", {}, {}},
        {"the last name decides", {{v2Name + "first-1.0", v2}, {"text/plain", "x"}, {v1Name + "last-1.0", v1}},
         "last-1.0", "", both, {}},
        {"no personality format", {{"text/plain", "x"}}, "", "", {}, {}},
    };
    for (const DataCase &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        // QMimeData lists formats in the order they were set, which the "last name decides" case
        // depends on.
        for (const auto &[format, payload] : c.formats)
            data.setData(format, payload);
        const auto read = parseClipboardData(data);
        // A failed result has no value to look at, so these cases end before the calls to value().
        if (!c.failure.isEmpty()) {
            EXPECT_FALSE(read.hasValue());
            EXPECT_EQ(read.status().message(), c.failure);
            continue;
        }
        ASSERT_TRUE(read.hasValue()) << read.status().message().toStdString();
        // QString compares null and empty as equal, so an expected "" also accepts an id that was
        // never set.
        EXPECT_EQ(read.value().templateId, c.templateId);
        EXPECT_EQ(read.value().instanceId, c.instanceId);
        EXPECT_EQ(read.value().parameters, c.parameters);
    }
}

// Payloads from other programs: counts and lengths that claim more than the
// payload holds, and values of types the format does not have.
TEST(PersonalityClipboard, RefusesWhatThePayloadCannotHold)
{
    const QByteArray magic = QByteArray::fromHex("6e2675c5");
    const QByteArray noInstance = QByteArray::fromHex("00000000");
    // A map with one entry, ended right after its key "a". The cases append the value from its
    // type number on, so the reader gets that far without an error.
    const QByteArray oneEntryA = QByteArray::fromHex("00000001" "00000002" "0061");
    struct Case
    {
        const char *name;
        QByteArray v1;
    };
    // The first four values have type numbers other than the string's 0a. The others are strings
    // or counts that do not fit: 7ffffffe claims over two billion bytes where two follow, and
    // fffffffe must not be taken for ffffffff, the mark of a null string. A length of 1 is no
    // whole UTF-16 unit.
    const Case cases[] = {
        // A list value whose count asks for about 128 GiB.
        {"list value with a huge count", oneEntryA + QByteArray::fromHex("00000009" "00" "ffffffff")},
        {"string-list value with a huge count", oneEntryA + QByteArray::fromHex("0000000b" "00" "7fffffff")},
        {"byte-array value", oneEntryA + QByteArray::fromHex("0000000c" "00" "00000001" "78")},
        {"number value", oneEntryA + QByteArray::fromHex("00000002" "00" "00000005")},
        {"map count past the payload", QByteArray::fromHex("7fffffff" "00000000" "0000000a" "00" "00000000")},
        {"id longer than the payload", QByteArray::fromHex("00000001" "7ffffffe" "0061")},
        {"value longer than the payload", oneEntryA + QByteArray::fromHex("0000000a" "00" "fffffffe" "0062")},
        {"odd string length", oneEntryA + QByteArray::fromHex("0000000a" "00" "00000001" "0062")},
    };
    const QString unrecognized = "Unrecognized clipboard data format";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString instanceId;
        ZvClipboardParameters parameters;
        // The magic number and the empty instance id are valid here, so the failure has to come
        // from the map behind them. The same map then goes through the version 1 path, which has
        // no such head.
        const ZvStatus v2 = readClipboardPayloadV2(magic + noInstance + c.v1, instanceId, parameters);
        EXPECT_FALSE(v2.isSuccess());
        EXPECT_EQ(v2.message(), unrecognized);

        QMimeData data;
        data.setData("application/lumivex-personality;id=uart-1.2", c.v1);
        const auto v1 = parseClipboardData(data);
        EXPECT_FALSE(v1.hasValue());
        EXPECT_EQ(v1.status().message(), unrecognized);
    }
    QString instanceId;
    ZvClipboardParameters parameters;
    // Here the excessive length is that of the instance id, so reading has to stop before it
    // reaches a map.
    EXPECT_FALSE(readClipboardPayloadV2(magic + QByteArray::fromHex("7ffffffe" "0069"), instanceId, parameters)
                     .isSuccess());
}

// What this system writes reads back whole, in both versions.
TEST(PersonalityClipboard, WrittenPayloadsReadBack)
{
    // The last case covers an empty value, a null value, an empty key and text outside ASCII. The
    // escapes are UTF-8 bytes. The space after \xac is needed, since a hex escape would take in a
    // following digit.
    const ZvClipboardParameters cases[] = {
        {},
        {{"a", QString("1")}},
        {{"baud", QString("9600")}, {"empty", QString("")}, {"null", QString()}, {"", QString("no id")},
         {QString::fromUtf8("gr\xc3\xb6\xc3\x9f"), QString::fromUtf8("\xe2\x82\xac 5")}},
    };
    for (const ZvClipboardParameters &written : cases) {
        SCOPED_TRACE(written.size());
        QString instanceId;
        ZvClipboardParameters read;
        ASSERT_TRUE(readClipboardPayloadV2(clipboardPayloadV2("instance-7", written), instanceId, read).isSuccess());
        EXPECT_EQ(instanceId, "instance-7");
        EXPECT_EQ(read, written);

        QMimeData data;
        data.setData("application/lumivex-personality;id=uart-1.2", clipboardPayloadV1(written));
        const auto v1 = parseClipboardData(data);
        ASSERT_TRUE(v1.hasValue()) << v1.status().message().toStdString();
        // Version 1 comes back as std::string pairs, not as the type that was written, so the
        // sizes alone are compared. A lost or merged entry would still show.
        EXPECT_EQ(v1.value().parameters.size(), size_t(written.size()));
    }
}

TEST(PersonalityClipboard, FormatNamesWithoutRegardToCase)
{
    struct Case
    {
        QStringList formats;
        QString id;
    };
    // An id that is empty after the equals sign gives the same "" as data without a personality
    // format. Callers cannot tell the two apart by the id.
    const Case cases[] = {
        {{"APPLICATION/LUMIVEX-PERSONALITY;ID=uart-1.2"}, "uart-1.2"},
        {{"Application/Lumivex-Personality-V2;Id=spi-2.0"}, "spi-2.0"},
        {{"application/lumivex-personality;id=a-1.0", "application/lumivex-personality-v2;id=b-1.0"}, "b-1.0"},
        {{"application/lumivex-personality;id="}, ""},
        {{"text/plain"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formats.join(' ').toStdString());
        QMimeData data;
        // The payload "x" is no valid map in either version. The id is still found because it
        // comes from the format name alone.
        for (const QString &format : c.formats)
            data.setData(format, "x");
        EXPECT_EQ(personalityIdFromMimeData(data), c.id);
    }
}

// Builds one parameter as the scripted server sends it. The generated Thrift setters are used
// because they also mark optional fields as present; a plain assignment would leave such a field
// out of the message.
rpc::Param clipParam(const std::string &id, const std::string &value, int type, bool editable = true)
{
    rpc::Param param;
    param.__set_id(id);
    param.__set_value(value);
    param.__set_editable(editable);
    param.__set_type(static_cast<rpc::ParamType::type>(type));
    return param;
}

rpc::PersonalityTemplate clipTemplate(const std::string &id)
{
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.__set_id(id);
    return personalityTemplate;
}

// Only L1 holds a personality, so only L1 can be copied. The other locations list just the
// templates they accept, which is what the paste checks need.
ScriptedDeviceData clipboardData()
{
    ScriptedDeviceData data;
    rpc::Personality personality;
    personality.__set_id("p");
    personality.__set_personalityTemplate(clipTemplate("uart-1.2"));
    personality.__set_instanceId("instance-7");
    // One parameter per copy rule: an editable string, a string that is not editable, a placement
    // without the AUTOPLACED prefix and one that has it already.
    personality.__set_parameters({clipParam("baud", "9600", rpc::ParamType::STRING),
                                  clipParam("fixed", "x", rpc::ParamType::STRING, false),
                                  clipParam("pin", "P3", rpc::ParamType::PLACEMENT),
                                  clipParam("pin2", "AUTOPLACEDP4", rpc::ParamType::PLACEMENT)});
    data.personalities["L1"] = personality;
    data.templates = {{"L1", {clipTemplate("uart-1.2")}},
                      {"Same", {clipTemplate("uart-1.2"), clipTemplate("spi-1.0")}},
                      {"Family", {clipTemplate("uart-1.3")}}};
    return data;
}

// Goes the whole way: the server's device data becomes MIME data, the parser reads that back, and
// the same object is then offered to several locations.
TEST(PersonalityClipboard, CopyAndPasteThroughTheModifier)
{
    ScriptedServerFixture server(nullptr,
                                 [](ScriptedHandler &handler) { handler.setDeviceData("device0", clipboardData()); });
    ASSERT_TRUE(server.opened);
    ZvDesignFileDeviceModifier &modifier = *server.manager->deviceModifier("device0");

    const std::unique_ptr<QMimeData> copied(modifier.createMimeData("L1"));
    // Version 2 comes last and so decides when the data is parsed. That is why the instance id,
    // which version 1 cannot carry, arrives below.
    EXPECT_EQ(copied->formats(), (QStringList{"application/lumivex-personality;id=uart-1.2",
                                              "application/lumivex-personality-v2;id=uart-1.2"}));
    const auto read = parseClipboardData(*copied);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read.value().templateId, "uart-1.2");
    EXPECT_EQ(read.value().instanceId, "instance-7");
    // "fixed" is missing because it is not editable. P3 gains the prefix and becomes AUTOPLACEDP3,
    // while AUTOPLACEDP4 keeps its single prefix.
    const std::map<std::string, std::string> expected{
        {"baud", "9600"}, {"pin", "AUTOPLACEDP3"}, {"pin2", "AUTOPLACEDP4"}};
    EXPECT_EQ(read.value().parameters, expected);

    struct Case
    {
        QString location;
        bool canPaste;
    };
    // Another version of the same family is not enough.
    const Case cases[] = {{"L1", true}, {"Same", true}, {"Family", false}, {"None", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(modifier.canPaste(copied.get(), c.location), c.canPaste);
    }

    // Nothing to copy: data that no location accepts.
    const std::unique_ptr<QMimeData> empty(modifier.createMimeData("Same"));
    // "Same" has templates but no personality. The copy is still an object with a format name, not
    // null, and its id is empty. Even L1, which accepted the real copy, turns it down.
    EXPECT_EQ(empty->formats(), QStringList{"application/lumivex-personality;id="});
    EXPECT_FALSE(modifier.canPaste(empty.get(), "L1"));
    EXPECT_TRUE(server.prompts->errors().isEmpty());
}

} // namespace
} // namespace lvxtest::design
