/*
 * Checks the readers for clock layout and trigger layout files. Small helpers build XML fragments
 * and the model values that should come out of them, and each table row pairs a document with
 * either a check on the model or an expected error message. The layouts changed between schema
 * versions, so much of the table covers where groups may stand and how instances are numbered in
 * each version. Separate tests cover what surrounds the parsing: optional schema validation,
 * packed files, missing files and error positions.
 */
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/triggerlayoutreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/packeddatafile.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto;
using devicedbtest::ReaderCase;

namespace {

// The version is written only into xml_version, which is what the clock reader goes by. Passing 0
// or 4 gives the unsupported-version documents.
QByteArray clockFile(int version, const QByteArray &body)
{
    return "<ClockLayout xml_version=\"" + QByteArray::number(version) + "\">" + body + "</ClockLayout>";
}

// The integer size grows with the index, so each type can be told apart: three types have sizes 8,
// 9 and 10. A check on one entry then also proves that the order was kept.
QByteArray dividerTypes(int count)
{
    QByteArray types;
    for (int i = 0; i < count; ++i)
        types += "<Type int_size=\"" + QByteArray::number(8 + i) + "\" fract_size=\"0\" count=\"1\"/>";
    return "<Dividers>" + types + "</Dividers>";
}

// The number is also used as the wire, which lets the expected signal be worked out from the
// output number alone. A number given twice is written twice, as the duplicate case needs.
QByteArray outputs(std::initializer_list<int> numbers)
{
    QByteArray connections;
    for (int number : numbers)
        connections += "<Connection number=\"" + QByteArray::number(number) + "\" block=\"b\" inst=\"0\" signal=\"s\""
            " wire=\"" + QByteArray::number(number) + "\"/>";
    return "<Outputs>" + connections + "</Outputs>";
}

QByteArray group(int number, const QByteArray &content)
{
    return "<Group number=\"" + QByteArray::number(number) + "\">" + content + "</Group>";
}

// The counterpart of the Connection elements written by outputs(). The final -1 is the connection
// index when the element has no such attribute.
ZvHwSignal outputSignal(int number)
{
    return {QStringLiteral("b"), 0, QStringLiteral("s"), number, -1};
}

// Instance -> group -> divider count, and instance -> group -> output numbers.
using DividerCounts = QMap<qint32, QMap<qint32, qsizetype>>;
using OutputNumbers = QMap<qint32, QMap<qint32, QList<qint32>>>;

// Reduces the model to divider counts and output numbers, so that a table row can state the whole
// expected structure in one line. Signals are checked on the way and don't appear in the
// comparison.
void expectGroups(const ZvHwClocks &clocks, const DividerCounts &dividers, const OutputNumbers &outputNumbers)
{
    DividerCounts actualDividers;
    for (auto instance = clocks.dividers.cbegin(); instance != clocks.dividers.cend(); ++instance) {
        // The bare subscript inserts an empty entry. Without it an instance that has no groups
        // would vanish from the result, and the case expecting an empty entry for instance 0 would
        // fail.
        actualDividers[instance.key()];
        for (auto number = instance->cbegin(); number != instance->cend(); ++number)
            actualDividers[instance.key()][number.key()] = number->size();
    }
    OutputNumbers actualOutputs;
    for (auto instance = clocks.outputs.cbegin(); instance != clocks.outputs.cend(); ++instance) {
        // Creates the instance entry even when it has no groups, as for the dividers.
        actualOutputs[instance.key()];
        for (auto number = instance->cbegin(); number != instance->cend(); ++number) {
            actualOutputs[instance.key()][number.key()] = number->keys();
            for (auto output = number->cbegin(); output != number->cend(); ++output)
                EXPECT_EQ(*output, outputSignal(output.key()));
        }
    }
    EXPECT_EQ(actualDividers, dividers);
    EXPECT_EQ(actualOutputs, outputNumbers);
}

} // namespace

// The third field of a row is the expected error text, left empty where reading must succeed.
// Version 1 has no Group elements, so its contents land in group -1; version 2 takes groups from
// Group elements; version 3 is also tried with several Peri elements. An output number may not
// repeat inside one group but may appear in two. The a%1 case guards the message text: a percent
// sign in a name must not be taken for a placeholder.
TEST(ClockLayoutReader, Cases)
{
    const QByteArray rootConnection = "<Connection block=\"cpuss\" inst=\"0\" signal=\"clk\" wire=\"1\"/>";
    devicedbtest::runReaderCases<ZvHwClocks>(
        readClockLayoutFile,
        {
            {"version 1: one group -1 of instance 0",
             clockFile(1, "<Peri>" + dividerTypes(2) + outputs({0, 1, 2}) + "</Peri>"), {},
             [](const ZvHwClocks &clocks) { expectGroups(clocks, {{0, {{-1, 2}}}}, {{0, {{-1, {0, 1, 2}}}}}); }},
            {"version 2: groups of instance 0",
             clockFile(2, "<Peri>" + group(1, dividerTypes(1) + outputs({4})) + group(0, dividerTypes(3) + outputs({4}))
                              + "</Peri>"),
             {},
             [](const ZvHwClocks &clocks) {
                 // Group 1 stands before group 0 in the document, but the result is keyed by
                 // number. Both hold output 4, which is no clash because output numbers are unique
                 // only within a group.
                 expectGroups(clocks, {{0, {{0, 3}, {1, 1}}}}, {{0, {{0, {4}}, {1, {4}}}}});
                 // The third type of group 0: integer size 8 + 2 = 10, no fractional part, count
                 // 1.
                 EXPECT_EQ(clocks.dividers[0][0][2], (ZvHwClockDividerType{10, 0, 1}));
             }},
            {"version 2: the first group of a number stays",
             clockFile(2, "<Peri>" + group(2, dividerTypes(1) + outputs({1})) + group(2, dividerTypes(2) + outputs({5}))
                              + "</Peri>"),
             {},
             [](const ZvHwClocks &clocks) { expectGroups(clocks, {{0, {{2, 1}}}}, {{0, {{2, {1}}}}}); }},
            {"version 3: instances, and a second Peri adds only new groups",
             clockFile(3, "<Peri inst=\"0\">" + group(0, dividerTypes(1) + outputs({0})) + "</Peri>"
                              + "<Peri inst=\"1\">" + group(0, dividerTypes(2) + outputs({1})) + "</Peri>"
                              + "<Peri inst=\"0\">" + group(0, dividerTypes(4) + outputs({7}))
                              + group(3, dividerTypes(3) + outputs({3})) + "</Peri>"),
             {},
             [](const ZvHwClocks &clocks) {
                 // The second Peri for instance 0 repeats group 0 with four dividers and output 7.
                 // The earlier group 0, with one divider and output 0, stays as it was, and only
                 // the new group 3 is added.
                 expectGroups(clocks, {{0, {{0, 1}, {3, 3}}}, {1, {{0, 2}}}}, {{0, {{0, {0}}, {3, {3}}}}, {1, {{0, {1}}}}});
             }},
            {"version 2: dividers straight under Peri give empty entries",
             clockFile(2, "<Peri>" + dividerTypes(1) + "</Peri>"), {},
             [](const ZvHwClocks &clocks) { expectGroups(clocks, {{0, {}}}, {{0, {}}}); }},
            {"version 1: a Peri inst attribute is read",
             clockFile(1, "<Peri inst=\"4\">" + dividerTypes(1) + "</Peri>"), {},
             [](const ZvHwClocks &clocks) { expectGroups(clocks, {{4, {{-1, 1}}}}, {{4, {{-1, {}}}}}); }},
            {"roots by signal, then wire",
             clockFile(3, "<Roots><Root signal=\"b\" wire=\"0\" LPStamaxFreq=\"9\"/><Root signal=\"a\" wire=\"1\">"
                              + rootConnection + "<Other/></Root><Root signal=\"a\" wire=\"0\"/><Skip/></Roots>"),
             {},
             [](const ZvHwClocks &clocks) {
                 // A Root element here gives only signal and wire, so the block srss, instance 0
                 // and index -1 are the values the reader fills in.
                 const auto root = [](const char *signal, int wire) {
                     return ZvHwSignal{QStringLiteral("srss"), 0, QString::fromLatin1(signal), wire, -1};
                 };
                 // The document order is b[0], a[1], a[0]; the keys come out by signal and then by
                 // wire. The unknown Skip element adds nothing.
                 EXPECT_EQ(clocks.roots.keys(), (QList<ZvHwSignal>{root("a", 0), root("a", 1), root("b", 0)}));
                 // Only the Connection child counts; the Other element beside it is passed over.
                 EXPECT_EQ(clocks.roots.value(root("a", 1)),
                           (QList<ZvHwSignal>{{QStringLiteral("cpuss"), 0, QStringLiteral("clk"), 1, -1}}));
                 // value() would also return an empty list for an absent key, so this says
                 // something only because the key list above has already shown b[0] to be present.
                 EXPECT_TRUE(clocks.roots.value(root("b", 0)).isEmpty());
             }},
            {"duplicate root",
             clockFile(1, "<Roots><Root signal=\"a\" wire=\"1\"/><Root signal=\"a\" wire=\"1\"/></Roots>"),
             QStringLiteral("Duplicate root clock a[1]")},
            {"duplicate root, its name quoted as written",
             clockFile(1, "<Roots><Root signal=\"a%1\" wire=\"1\"/><Root signal=\"a%1\" wire=\"1\"/></Roots>"),
             QStringLiteral("Duplicate root clock a%1[1]")},
            {"duplicate output in one group",
             clockFile(2, "<Peri>" + group(0, outputs({3, 3})) + "</Peri>"),
             QStringLiteral("Duplicate clock output connection 3")},
            {"one output number in two groups", clockFile(2, "<Peri>" + group(0, outputs({3})) + group(1, outputs({3})) + "</Peri>"),
             {}},
            {"incomplete root connection",
             clockFile(1, "<Roots><Root signal=\"a\" wire=\"1\"><Connection block=\"b\" signal=\"s\" wire=\"0\"/></Root>"
                          "</Roots>"),
             QStringLiteral("Expected signal attributes")},
            {"version 0", clockFile(0, ""), QStringLiteral("Unsupported version 0")},
            {"version 4", clockFile(4, ""), QStringLiteral("Unsupported version 4")},
            {"no version", "<ClockLayout/>", QStringLiteral("Unsupported version ")},
            {"wrong root", "<Clocks xml_version=\"1\"/>", QStringLiteral("Unrecognized element Clocks")},
        });
    EXPECT_EQ(clocksSchemaPath(1), QStringLiteral(":/dtd/zvdataclocks_v1.xsd"));
    EXPECT_EQ(clocksSchemaPath(2), QStringLiteral(":/dtd/zvdataclocks_v2.xsd"));
    // A version past the known ones still maps to the v3 schema. Turning such versions down is
    // left to the reader, as the version 4 case shows.
    EXPECT_EQ(clocksSchemaPath(7), QStringLiteral(":/dtd/zvdataclocks_v3.xsd"));
}

TEST(ClockLayoutReader, FrameSettings)
{
    lvx_test::TempTree tree;
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const QByteArray valid = devicedbtest::clockLayoutDocument(version);
        // The second argument switches schema validation on.
        const auto validated = readClockLayoutFile(tree.writeFile(QStringLiteral("clocks.zvdata"), valid), true);
        ASSERT_TRUE(validated.hasValue()) << validated.status().message().toStdString();
        EXPECT_EQ(validated.value()->roots.size(), 1);
        // The same document in packed form. Without validation the reader unpacks it and parses it
        // as usual.
        const QString packed = tree.writeFile(QStringLiteral("packed.zvdata"), lvxtest::packDataFile(valid));
        EXPECT_TRUE(readClockLayoutFile(packed, false).hasValue());
        // The opened file is validated as stored.
        EXPECT_FALSE(readClockLayoutFile(packed, true).hasValue());
    }
    // Removing the number attribute breaks the schema but not the parser, so the same file reads
    // without validation and fails with it. This tells the two kinds of check apart.
    const QString invalid = tree.writeFile(
        QStringLiteral("invalid.zvdata"),
        QByteArray(devicedbtest::clockLayoutDocument(2)).replace("<Group number=\"1\">", "<Group>"));
    EXPECT_TRUE(readClockLayoutFile(invalid, false).hasValue());
    EXPECT_FALSE(readClockLayoutFile(invalid, true).hasValue());

    // The file is opened before anything is validated.
    const QString missing = tree.path(QStringLiteral("missing.zvdata"));
    // Both settings must give the same code and message, and the message starts with the full path
    // of the file.
    for (bool validate : {false, true}) {
        const auto result = readClockLayoutFile(missing, validate);
        EXPECT_EQ(result.status().code(), -1);
        EXPECT_EQ(result.status().message(), missing + QStringLiteral(": No such file or directory"));
    }
}

namespace {

// The version goes into the namespace, while xml_version holds the meaningless value x. A reader
// that went by the attribute, as the clock reader does, would fail on these documents.
QByteArray triggerFile(int version, const QByteArray &body)
{
    return "<TriggerLayout xmlns=\"http://www.varentek.com/xsd/zvdatatriggers_v" + QByteArray::number(version)
        + "\" xml_version=\"x\">" + body + "</TriggerLayout>";
}

QByteArray triggerGroup(const QByteArray &attributes, const QByteArray &content)
{
    return "<TriggerGroup " + attributes + ">" + content + "</TriggerGroup>";
}

// Writes an Input or Target with a fixed signal. The caller supplies number and trigger_on, or
// leaves number out to test its default.
QByteArray terminal(const char *element, const QByteArray &attributes)
{
    return "<" + QByteArray(element) + " block=\"b\" inst=\"0\" signal=\"s\" wire=\"0\" " + attributes + "/>";
}

// The signal that terminal() writes, as the model holds it. Index -1 stands for a missing
// connection index.
ZvHwSignal triggerSignal(int connectionIndex = -1)
{
    return {QStringLiteral("b"), 0, QStringLiteral("s"), 0, connectionIndex};
}

} // namespace

// As in the clock table, an empty third field means that reading must succeed. Group and trigger
// types match with exact case. An Input with both an incomplete signal and a bad trigger_on
// reports the trigger type, the later of the two errors. The version comes from the default
// namespace declaration, so a root that uses a prefix yields an empty version in the message, just
// like a root with no namespace.
TEST(TriggerLayoutReader, Cases)
{
    const QByteArray mux = "type=\"MUX\" name=\"g\" number=\"2\"";
    devicedbtest::runReaderCases<ZvHwTriggers>(
        readTriggerLayoutFile,
        {
            {"version 1: groups of instance 0, whatever xml_version says", devicedbtest::triggerLayoutDocument(1)
                                                                                .replace("xml_version=\"1\"", "xml_version=\"x\""),
             {},
             [](const ZvHwTriggers &model) {
                 // A failed assertion leaves only this lambda, which is enough to keep the element
                 // access below in range.
                 ASSERT_EQ(model.groups.size(), 1);
                 const ZvHwTriggerGroup &group = model.groups[0];
                 EXPECT_EQ(group.type, ZvHwTriggerGroupType::MUX);
                 EXPECT_EQ(group.name, QStringLiteral("tr_mux0"));
                 EXPECT_EQ(group.peripheralInstance, 0);
                 EXPECT_EQ(group.inputs,
                           (QList<ZvHwTriggerTerminal>{{1, {"tcpwm", 0, "tr_overflow", 2, -1}, ZvHwTriggerType::EDGE, "TR_IN1"}}));
                 // The outer list holds outputs and the inner one the targets of an output. Here a
                 // single output numbered 4 has two targets, so both carry 4; the second has
                 // connection index 2 and an empty name.
                 EXPECT_EQ(group.outputs,
                           (QList<QList<ZvHwTriggerTerminal>>{{{4, {"dma", 0, "tr_in", 0, -1}, ZvHwTriggerType::LEVEL, "TR_DMA"},
                                                               {4, {"dma", 1, "tr_in", 1, 2}, ZvHwTriggerType::BOTH, ""}}}));
             }},
            {"version 2: the groups of each Peri in turn", devicedbtest::triggerLayoutDocument(2), {},
             [](const ZvHwTriggers &model) {
                 // Groups from all Peri elements go into one flat list in document order, and the
                 // peripheral instance of each group is what tells them apart. It is the inst
                 // value, 0 and 3 here, not a running index.
                 ASSERT_EQ(model.groups.size(), 2);
                 EXPECT_EQ(model.groups[0].peripheralInstance, 0);
                 EXPECT_EQ(model.groups[1].peripheralInstance, 3);
                 EXPECT_EQ(model.groups[1].type, ZvHwTriggerGroupType::ONE_TO_ONE);
             }},
            {"version 2 groups under the root are not read", triggerFile(2, triggerGroup(mux, "")), {},
             [](const ZvHwTriggers &model) { EXPECT_TRUE(model.groups.isEmpty()); }},
            {"version 1 groups inside Peri are not read", triggerFile(1, "<Peri inst=\"1\">" + triggerGroup(mux, "") + "</Peri>"),
             {}, [](const ZvHwTriggers &model) { EXPECT_TRUE(model.groups.isEmpty()); }},
            {"targets take the output's number; outputs before inputs",
             triggerFile(1, triggerGroup(mux, "<Outputs><Output number=\"6\">"
                                                  + terminal("Target", "number=\"1\" trigger_on=\"EDGE\"")
                                                  + terminal("Target", "trigger_on=\"EDGE\"")
                                                  + terminal("Target", "number=\"3\" trigger_on=\"EDGE\"")
                                                  + "</Output><Output number=\"-1\">"
                                                  + terminal("Target", "number=\"9\" trigger_on=\"EDGE\"")
                                                  + terminal("Target", "trigger_on=\"EDGE\"")
                                                  + "</Output><Output number=\"7\"/></Outputs>"
                                                  + "<Inputs>" + terminal("Input", "number=\"5\" trigger_on=\"LEVEL\"")
                                                  + "</Inputs>")),
             {},
             [](const ZvHwTriggers &model) {
                 // value(0) gives a default group when the list is empty, so a failed read shows
                 // up in the size assertion and not as an index out of range.
                 const ZvHwTriggerGroup &group = model.groups.value(0);
                 ASSERT_EQ(group.outputs.size(), 3);
                 QList<qint32> numbers;
                 for (const auto &output : group.outputs) {
                     for (const ZvHwTriggerTerminal &target : output)
                         numbers.append(target.number);
                 }
                 // The targets of output 6 give 1, nothing and 3 as their own numbers, yet all
                 // three become 6. For output -1 the targets' own numbers apply: 9, and 0 where
                 // the attribute is missing.
                 EXPECT_EQ(numbers, (QList<qint32>{6, 6, 6, 9, 0}));
                 // Output 7 has no targets but still takes its place in the list, so positions
                 // match the Output elements in the file.
                 EXPECT_TRUE(group.outputs[2].isEmpty());
                 // Inputs are found even though they follow the outputs in the document.
                 EXPECT_EQ(group.inputs,
                           (QList<ZvHwTriggerTerminal>{{5, triggerSignal(), ZvHwTriggerType::LEVEL, ""}}));
             }},
            {"group type in lower case", triggerFile(1, triggerGroup("type=\"mux\"", "")),
             QStringLiteral("Unrecognized trigger group type mux")},
            {"empty trigger_on",
             triggerFile(1, triggerGroup(mux, "<Inputs>" + terminal("Input", "trigger_on=\"\"") + "</Inputs>")),
             QStringLiteral("Unrecognized trigger type ")},
            {"incomplete signal and a bad trigger_on keep the later text",
             triggerFile(1, triggerGroup(mux, "<Inputs><Input block=\"b\" trigger_on=\"X\"/></Inputs>")),
             QStringLiteral("Unrecognized trigger type X")},
            {"incomplete target",
             triggerFile(2, "<Peri inst=\"0\">" + triggerGroup(mux, "<Outputs><Output number=\"1\"><Target inst=\"0\""
                                                                    " trigger_on=\"EDGE\"/></Output></Outputs>")
                                + "</Peri>"),
             QStringLiteral("Expected signal attributes")},
            {"another namespace", "<TriggerLayout xmlns=\"http://www.varentek.com/xsd/zvdatapins_v1\"/>",
             QStringLiteral("Unsupported trigger layout schema version: http://www.varentek.com/xsd/zvdatapins_v1")},
            {"no namespace", "<TriggerLayout/>", QStringLiteral("Unsupported trigger layout schema version: ")},
            {"prefixed root",
             "<t:TriggerLayout xmlns:t=\"http://www.varentek.com/xsd/zvdatatriggers_v1\"/>",
             QStringLiteral("Unsupported trigger layout schema version: ")},
            // The exception's position, inside the frame's.
            {"wrong root", "<Triggers/>", QStringLiteral("(1,11): Expected 'TriggerLayout' element.")},
            {"empty file", "", QStringLiteral("(1,0): Premature end of document.")},
        });
    EXPECT_EQ(triggerLayoutSchemaPath(1), QStringLiteral(":/dtd/zvdatatriggers_v1.xsd"));
    // A version above 2 maps to the v2 schema, the last one there is for triggers.
    EXPECT_EQ(triggerLayoutSchemaPath(3), QStringLiteral(":/dtd/zvdatatriggers_v2.xsd"));
}

// Covers the same surroundings as the clock test: valid files pass validation, and packed ones can
// be read only without it.
TEST(TriggerLayoutReader, FrameSettings)
{
    lvx_test::TempTree tree;
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const QByteArray valid = devicedbtest::triggerLayoutDocument(version);
        EXPECT_TRUE(readTriggerLayoutFile(tree.writeFile(QStringLiteral("triggers.zvdata"), valid), true).hasValue());
        const QString packed = tree.writeFile(QStringLiteral("packed.zvdata"), lvxtest::packDataFile(valid));
        EXPECT_TRUE(readTriggerLayoutFile(packed, false).hasValue());
        EXPECT_FALSE(readTriggerLayoutFile(packed, true).hasValue());
        // Lower-case edge is not a value the schema accepts, so validation rejects the file. The
        // replacement works on a copy, which leaves the valid document as it was.
        const QString invalid = tree.writeFile(QStringLiteral("invalid.zvdata"),
                                               QByteArray(valid).replace("trigger_on=\"EDGE\"", "trigger_on=\"edge\""));
        EXPECT_FALSE(readTriggerLayoutFile(invalid, true).hasValue());
    }
    const QString wrongRoot = tree.writeFile(QStringLiteral("root.zvdata"), "<Triggers/>");
    // The position appears twice because the parser's message already contains one and the
    // surrounding reader puts its own in front, after the path. Column 11 is the end of the
    // 11-character element.
    EXPECT_EQ(readTriggerLayoutFile(wrongRoot, false).status().message(),
              wrongRoot + QStringLiteral("(1,11): (1,11): Expected 'TriggerLayout' element."));
}
