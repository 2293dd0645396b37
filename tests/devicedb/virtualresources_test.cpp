/*
 * Checks how virtual resource definitions are worked into the connectivity map, the IP blocks and
 * the profiles of a view. The text helpers come first, since they supply the names and widths that
 * the definitions put into new entries. A location is then taken through its steps: check against
 * what the view has, look for an entry below the current one, and create it if there is none.
 * Finding or creating can change both the map and the current entry, so the later expectations in
 * a test depend on the earlier calls.
 */
#include "devicedbfixtures.h"

#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/studioprofiles.h"
#include "devicedb/views/virtualresources.h"
#include "expr/exprparse.h"
#include "expr/exprtypemgr.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewstudio;

namespace {

// Name and path are derived from the type, and most lists stay empty. The map finds an entry by
// sasName and version, so these two must be unique within a map.
ZvIpConnectivityPointer description(const QString &type, const QString &sasName, qint32 version,
                                    std::vector<ZvIpConnectivityBlock> blocks = {},
                                    std::vector<ZvIpConnectivityInclude> includes = {})
{
    return std::make_shared<ZvIpConnectivity>(type, type + QStringLiteral(" name"), type + QStringLiteral(" path"),
                                              sasName, version, std::vector<ZvIpConnectivityRegister>{},
                                              std::vector<ZvIpConnectivityPort>{}, std::vector<ZvIpConnectivityWire>{},
                                              std::vector<ZvIpConnectivityMux>{}, std::vector<ZvIpConnectivitySwitch>{},
                                              std::move(blocks), std::move(includes), QStringLiteral("NONE"),
                                              std::vector<ZvIpConnectivityVariable>{}, QStringList{}, 0);
}

// Gives count, state and mode values that differ from empty ones, so a test can see whether they
// survive when the block becomes an entry of its own.
ZvIpConnectivityBlock block(const char *type, std::vector<ZvIpConnectivityTerm> terms = {})
{
    ZvIpConnectivityBlock b;
    b.type = QString::fromLatin1(type);
    b.displayName = b.type + QStringLiteral(" block");
    b.displayPath = b.type + QStringLiteral(" place");
    b.count = QStringLiteral("2");
    b.terms = std::move(terms);
    b.requiredState = QStringLiteral("ON");
    b.variables = {{QStringLiteral("V"), QStringLiteral("1"), true}};
    b.dependentBlocks = {QStringLiteral("clk")};
    b.mode = 1;
    return b;
}

} // namespace

// A bare $idx counts as index 0 and $inst as index 1, so with shift 3 they become $idx{3} and
// $idx{4}. $inst is replaced even inside a longer word, as $instance shows. A result must not be
// shifted again: in "$idx{0}.$idx{1}" the 0 becomes 1 and stays there, while the old 1 becomes 2.
// A number with a leading zero is left alone.
TEST(VirtualResourceTexts, ShiftRepeatIndices)
{
    struct Case
    {
        const char *text;
        quint32 shift;
        const char *expected;
    };
    const Case cases[] = {
        {"a$idx", 2, "a$idx{2}"},
        {"$inst", 0, "$idx{1}"},
        {"$instance", 0, "$idx{1}ance"},
        {"$idx{0}.$idx{1}", 1, "$idx{1}.$idx{2}"},
        {"$idx{10}", 1, "$idx{11}"},
        {"$idx $inst $idx{2}", 3, "$idx{3} $idx{4} $idx{5}"},
        {"no placeholders", 4, "no placeholders"},
        // Only the numbers present are tried, however large.
        {"$idx{2000000000}", 1, "$idx{2000000001}"},
        // A number beyond 32 bits counts as 0 and stays.
        {"$idx{99999999999}.$idx", 1, "$idx{99999999999}.$idx{1}"},
        {"$idx{01}", 1, "$idx{01}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shiftRepeatIndices(QString::fromLatin1(c.text), c.shift), QString::fromLatin1(c.expected));
    }
}

// Level 1 is the last name in the list and level 2 the one before it, so {1} gives Mid and {2}
// gives Top. An inserted text has its own index shifted by its level, which turns "Mid$idx" into
// "Mid$idx{1}". Level 3 has no ancestor here, so its placeholder stays as written.
TEST(VirtualResourceTexts, AncestorPlaceholdersAndNames)
{
    const QStringList names{QStringLiteral("Top"), QStringLiteral("Mid$idx")};
    const QStringList paths{QStringLiteral("top/path"), QStringLiteral("mid/path")};
    EXPECT_EQ(expandAncestorPlaceholders(
                  QStringLiteral("$display_name{1}|$display_name{2}|$display_path{1}|$display_name{3}"), names, paths),
              QStringLiteral("Mid$idx{1}|Top|mid/path|$display_name{3}"));
    // Only as many levels as both lists have.
    EXPECT_EQ(expandAncestorPlaceholders(QStringLiteral("$display_name{1}"), names, {}), QStringLiteral("$display_name{1}"));
    // The child's name is the parent's sasName, a semicolon and the location name; the version
    // takes no part.
    EXPECT_EQ(childConnectivityName(*description(QStringLiteral("t"), QStringLiteral("s"), 1), QStringLiteral("x")),
              QStringLiteral("s;x"));
}

// Plain text turns into string literals and each embedded expression into a parenthesised operand,
// so that "n - 1" stays whole between the joining dots. After a closing expression an empty
// literal is still joined on.
TEST(VirtualResourceTexts, WireWidthTextsParse)
{
    struct Case
    {
        const char *wire;
        const char *expected;
    };
    const Case cases[] = {
        {"w", "`${calcWireWidth(\"w\")}`"},
        {"bus`${n - 1}`", "`${calcWireWidth(\"bus\" . (n - 1) . \"\")}`"},
        {"a`${x}`b`${y}`", "`${calcWireWidth(\"a\" . (x) . \"b\" . (y) . \"\")}`"},
    };
    const expressions::ZvExprTypeMgr types;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wire);
        const QString text = wireWidthText(QString::fromLatin1(c.wire));
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
        // What the template expands: the expression between "`${" and "}`".
        const QString expression = text.mid(3, text.size() - 5);
        // The slice drops three characters in front and two at the end. The outer check catches a
        // parser that throws, the inner one a parser that returns nothing.
        EXPECT_NO_THROW(EXPECT_NE(expressions::parseExpressionText(expression, types), nullptr));
    }
}

TEST(VirtualResourceDefinitions, LocationsBelowTheCurrentEntry)
{
    // viewMap stands for what the view has and is only checked against; map is the one that
    // entries are added to.
    ZvIpConnectivityMap viewMap;
    viewMap.insertIfAbsent(description(QStringLiteral("dac"), QStringLiteral("dac_ip"), 3));
    ZvIpConnectivityMap map;
    map.insertIfAbsent(description(QStringLiteral("dac"), QStringLiteral("dac_ip"), 3));
    // The last two terms share wire q on purpose: they give two ports but a single connection.
    const std::vector<ZvIpConnectivityTerm> terms{
        {QStringLiteral("in"), QStringLiteral("Input"), QStringLiteral("w`${n}`"), ZvDcDirection::INPUT,
         ZvDcSignalType::ANALOG, QStringLiteral("true")},
        {QStringLiteral("out"), QStringLiteral("Output"), QStringLiteral("q"), ZvDcDirection::OUTPUT,
         ZvDcSignalType::DIGITAL, QStringLiteral("true")},
        {QStringLiteral("again"), QStringLiteral("Again"), QStringLiteral("q"), ZvDcDirection::OUTPUT,
         ZvDcSignalType::DIGITAL, QStringLiteral("true")},
    };
    // Starts with two blocks held in place and one include, so that the move of a block from one
    // list to the other shows in both sizes.
    ZvIpConnectivityPointer current =
        description(QStringLiteral("top"), QStringLiteral("s"), 1, {block("adc", terms), block("cmp")},
                    {ZvIpConnectivityInclude(QStringLiteral("dac_ip"), 3, true, QStringLiteral("1"), {}, {})});
    map.insertIfAbsent(current);

    // A block held in place becomes a description of its own.
    const ZvResourceDefinitionLocation adc(QStringLiteral("adc"));
    EXPECT_TRUE(adc.check(viewMap, current).isSuccess());
    // Looking up a block held in place is not a mere read: it takes the block out of current, adds
    // an entry "s;adc" to map and links it by a new include.
    const ZvIpConnectivityPointer moved = adc.findEntry(map, current);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved, map.find(QStringLiteral("s;adc"), 1));
    EXPECT_EQ(moved->displayName, QStringLiteral("adc block"));
    EXPECT_EQ(moved->requiredState, QStringLiteral("ON"));
    EXPECT_EQ(moved->mode, 1);
    // Each term becomes a port, in the order of the terms, including the two on the same wire.
    ASSERT_EQ(moved->ports.size(), 3u);
    EXPECT_EQ(moved->ports[0].width, wireWidthText(QStringLiteral("w`${n}`")));
    EXPECT_EQ(moved->ports[1].direction, ZvDcDirection::OUTPUT);
    for (const ZvIpConnectivityPort &port : moved->ports) {
        EXPECT_EQ(port.cost, 50u);
        EXPECT_FALSE(port.routable);
    }
    // The moved block is gone and cmp, which nobody asked for, is still held in place.
    ASSERT_EQ(current->blocks.size(), 1u);
    EXPECT_EQ(current->blocks[0].type, QStringLiteral("cmp"));
    ASSERT_EQ(current->includes.size(), 2u);
    // Index 0 is the dac_ip include from the start; the new one is appended after it.
    const ZvIpConnectivityInclude &include = current->includes[1];
    EXPECT_EQ(include.refName, QStringLiteral("s;adc"));
    EXPECT_EQ(include.refVer, 1);
    EXPECT_TRUE(include.subBlock);
    // The block's repeat count moves to the include, since the description itself is not repeated.
    EXPECT_EQ(include.count, QStringLiteral("2"));
    // A later term of the same wire replaces the earlier one.
    EXPECT_EQ(include.connections.value(QStringLiteral("q")).refPort, QStringLiteral("again"));
    // Found again through the include.
    EXPECT_EQ(adc.findEntry(map, current), moved);
    // The second lookup went through the include and added nothing, so a repeated search is
    // harmless to the lists.
    EXPECT_EQ(current->includes.size(), 2u);
    // The search goes by type: "dac" leads to the entry stored under dac_ip, version 3.
    EXPECT_EQ(ZvResourceDefinitionLocation(QStringLiteral("dac")).findEntry(map, current),
              map.find(QStringLiteral("dac_ip"), 3));
    EXPECT_EQ(ZvResourceDefinitionLocation(QStringLiteral("none")).findEntry(map, current), nullptr);

    // Virtual locations: collisions with what the view has, then creation.
    struct Case
    {
        const char *name;
        const char *failure;
    };
    // "dac" collides through an include, so the message gives name and version; "cmp" collides
    // with a block held in place and is named alone. "x" is free and passes.
    for (const Case &c : {Case{"dac", "A virtual location is defined that collides with a physical location, dac_ip-3."},
                          Case{"cmp", "A virtual location is defined that collides with a physical location, cmp."},
                          Case{"x", ""}}) {
        SCOPED_TRACE(c.name);
        const ZvVirtualResourceDefinitionLocation location({.name = QString::fromLatin1(c.name), .count = 3});
        EXPECT_EQ(location.check(viewMap, current).message(),
                  *c.failure ? QString::fromLatin1(c.failure) : successStatus().message());
    }
    // The placeholders are filled from the lists given to createEntry: {1} is the last name,
    // "Here", and {2} the path before the last, "top".
    const ZvVirtualResourceDefinitionLocation x({QStringLiteral("x"), QStringLiteral("$display_name{1} X"),
                                                 QStringLiteral("$display_path{2}/x"), 3, std::nullopt,
                                                 {QStringLiteral("dep")}, 7, 2});
    // Searching for a virtual location does not create it; that takes the separate createEntry
    // call.
    EXPECT_EQ(x.findEntry(map, current), nullptr);
    const ZvIpConnectivityPointer created =
        x.createEntry(map, current, {QStringLiteral("Top"), QStringLiteral("Here")}, {QStringLiteral("top"), QStringLiteral("here")});
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->sasName, QStringLiteral("s;x"));
    EXPECT_EQ(created->sasVersion, 2);
    EXPECT_EQ(created->displayName, QStringLiteral("Here X"));
    EXPECT_EQ(created->displayPath, QStringLiteral("top/x"));
    EXPECT_EQ(created->mode, 0);
    EXPECT_EQ(x.findEntry(map, current), created);
    // Creation also links the new entry from current, as the last include. Without that link the
    // search just above could not reach it from current.
    EXPECT_EQ(current->includes.back().refName, QStringLiteral("s;x"));
    EXPECT_EQ(current->includes.back().count, QStringLiteral("3"));
    EXPECT_TRUE(current->includes.back().subBlock);

    // Without a current entry nothing is read or made.
    ZvIpConnectivityPointer none;
    // Callers can ask this first; the two calls below show that a null current entry gives a null
    // result and not a crash.
    EXPECT_TRUE(x.needsCurrentEntry());
    EXPECT_EQ(adc.findEntry(map, none), nullptr);
    EXPECT_EQ(x.createEntry(map, none, {}, {}), nullptr);
}

// Virtual IP blocks stand on their own, so the current entry is null throughout and no parent name
// is put in front.
TEST(VirtualResourceDefinitions, VirtualIpBlocks)
{
    ZvIpConnectivityMap viewMap;
    viewMap.insertIfAbsent(description(QStringLiteral("timer"), QStringLiteral("tcpwm"), 1));
    ZvIpConnectivityPointer none;
    // Only version and count vary, as the checks depend on the version and the added instances on
    // the count.
    const auto definition = [](qint32 version, qint32 count) {
        return ZvVirtualResourceDefinitionIpBlock({QStringLiteral("tcpwm"), QStringLiteral("vtimer"),
                                                   QStringLiteral("Virtual"), QStringLiteral("virt"), count, {}, 1,
                                                   version});
    };
    // A collision needs the same name and the same version: tcpwm-1 is taken, while version 2 of
    // the same name is accepted.
    EXPECT_EQ(definition(1, 1).check(viewMap, none).message(),
              QStringLiteral("A virtual IpBlock is defined that collides with a physical one, tcpwm-1."));
    EXPECT_TRUE(definition(2, 1).check(viewMap, none).isSuccess());
    EXPECT_EQ(definition(2, 1).resourceName(viewMap), QStringLiteral("vtimer"));

    ZvIpConnectivityMap map;
    const ZvIpConnectivityPointer created = definition(2, 1).createEntry(map, none, {}, {});
    // Stored under its plain name and version, unlike a location, which gets the parent's name in
    // front.
    EXPECT_EQ(map.find(QStringLiteral("tcpwm"), 2), created);
    EXPECT_EQ(created->type, QStringLiteral("vtimer"));
    EXPECT_EQ(created->mode, 1);

    struct Case
    {
        qint32 count;
        QList<qint32> instances;
    };
    // The count is the total wanted, not the number to add. With instances 0 and 1 present, 3 adds
    // just instance 2, while 1 and 0 add nothing and remove nothing.
    for (const Case &c : {Case{3, {0, 1, 2}}, Case{1, {0, 1}}, Case{0, {0, 1}}}) {
        SCOPED_TRACE(c.count);
        viewhobto::ZvHwIpBlocks blocks;
        blocks.blocks[QStringLiteral("tcpwm")].insert(0, {QStringLiteral("tcpwm"), 1, {}});
        blocks.blocks[QStringLiteral("tcpwm")].insert(1, {QStringLiteral("tcpwm"), 1, {}});
        definition(5, c.count).addToIpBlocks(blocks, {{QStringLiteral("HAS_MEMORY_DATA"), 1}});
        EXPECT_EQ(blocks.blocks.value(QStringLiteral("tcpwm")).keys(), c.instances);
        // Existing instances keep their version 1 although the definition says 5.
        EXPECT_EQ(blocks.blocks.value(QStringLiteral("tcpwm")).value(0).version, 1);
        if (c.count == 3) {
            // The added instance carries the definition's version and the parameters passed in the
            // call.
            const viewhobto::ZvHwIpBlock added{QStringLiteral("tcpwm"), 5, {{QStringLiteral("HAS_MEMORY_DATA"), 1}}};
            EXPECT_EQ(blocks.blocks.value(QStringLiteral("tcpwm")).value(2), added);
        }
    }
    // A new name gets its instances.
    viewhobto::ZvHwIpBlocks empty;
    definition(1, 2).addToIpBlocks(empty, {});
    EXPECT_EQ(empty.blocks.value(QStringLiteral("tcpwm")).size(), 2);
}

// Entries are tried in order and the first match wins, so "adc.*" must stand before ".*", which
// would match everything.
TEST(VirtualResourceDefinitions, ProfileOfAVirtualLocation)
{
    ZvStudioProfiles profiles;
    ZvStudioProfile analog;
    analog.fileName = QStringLiteral("analog");
    analog.displayName = QStringLiteral("Analog");
    profiles.append(analog, anchoredPattern(QStringLiteral("adc.*")));
    ZvStudioProfile rest;
    rest.fileName = QStringLiteral("rest");
    profiles.append(rest, anchoredPattern(QStringLiteral(".*")));

    // The location is already covered by the analog entry through "adc.*", so asking for that same
    // profile changes nothing and returns false.
    const ZvVirtualResourceDefinitionLocation same({.name = QStringLiteral("sub"), .profile = QStringLiteral("analog")});
    EXPECT_FALSE(same.applyToProfiles({QStringLiteral("adc"), QStringLiteral("sub")}, profiles));
    EXPECT_EQ(profiles.entries().size(), 2);

    const ZvVirtualResourceDefinitionLocation other({.name = QStringLiteral("sub"), .profile = QStringLiteral("special")});
    EXPECT_TRUE(other.applyToProfiles({QStringLiteral("adc"), QStringLiteral("sub")}, profiles));
    ASSERT_EQ(profiles.entries().size(), 3);
    // Before the entry that covered "adc[0].sub[0]", a copy of it.
    EXPECT_EQ(profiles.entries()[0].first.fileName, QStringLiteral("special"));
    // The display name comes from the covering entry; just the file name is the new one.
    EXPECT_EQ(profiles.entries()[0].first.displayName, QStringLiteral("Analog"));
    // Each name is followed by a bracketed number and the names are joined by a literal dot, so
    // the entry holds for all repeats of adc and sub but for no other location.
    EXPECT_EQ(profiles.entries()[0].second.pattern(), QStringLiteral("^adc(\\[\\d+\\])\\.sub(\\[\\d+\\])$"));
    EXPECT_EQ(profiles.profileFor(QStringLiteral("adc[3].sub[12]")).first.fileName, QStringLiteral("special"));
    // A sibling under adc does not match the new first entry and falls through to the analog one,
    // as before.
    EXPECT_EQ(profiles.profileFor(QStringLiteral("adc[3].other[1]")).first.fileName, QStringLiteral("analog"));

    // A definition that names no profile leaves the list alone, whatever the location.
    const ZvVirtualResourceDefinitionLocation noProfile({.name = QStringLiteral("sub")});
    EXPECT_FALSE(noProfile.applyToProfiles({QStringLiteral("dac")}, profiles));
}
