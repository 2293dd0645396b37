/*
 * Checks how a device's core list, default core and secure core list come out of small hobto and
 * studio fragments. The first two tests take the whole path: a DeviceChain is filled with family
 * and device fragments, hands out the device, and the device's accessors are compared with
 * expected texts, status messages or values. The other two call the helper functions directly with
 * hand-made cores and records. DevelopmentLog records the debug messages that explain a refused
 * record or a guessed default, so wording and number of messages are part of what is checked.
 */
#include "devicechain.h"
#include "devicedbfixtures.h"

#include "devicedb/catalog/dccore.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/views/hobtoview.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using devicedbtest::DeviceChain;

namespace {

// name, define and default mark of a core, in one text: "CM4_1 CORE_NAME_CM4_1 *".
QStringList coreTexts(const QList<ZvDcCore> &cores)
{
    QStringList texts;
    // The list keeps its order, so a comparison checks the sorting too. The four-argument arg()
    // fills its marks in one pass, which leaves a "%1" inside a core's own name as text; chained
    // calls would replace it.
    for (const ZvDcCore &core : cores)
        texts.append(QStringLiteral("%1 %2 %3%4").arg(core.type, core.name, core.define, core.isDefault ? " *" : ""));
    return texts;
}

// One text per info, as "id|displayName|index|secure" with secure as 0 or 1:
// "CORE_NAME_CM33_0_S|CM33 (secure)|0|1" is a secure twin, and the plain core follows it with 0.
QStringList secureTexts(const QList<ZvCoreInfo> &infos)
{
    QStringList texts;
    for (const ZvCoreInfo &info : infos)
        texts.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(info.id, info.displayName, QString::number(info.index), QString::number(info.secure)));
    return texts;
}

} // namespace

// Each row is one device. The accessors are read in a fixed order under one log, so a message
// repeated by a later accessor would fail the row.
TEST(DeviceCores, FromHobtoCoreRecords)
{
    struct Case
    {
        const char *name;
        QByteArray cores;
        // Cores and parameters are bare children that the loop wraps in their parent element;
        // features is the whole DeviceFeatures element or nothing.
        QByteArray parameters;
        QByteArray features;
        QStringList expected;
        // The default core's name; empty for the empty core.
        QString defaultName;
        // Expected secureTexts(). When it is empty while cores are expected, the secure list is
        // not compared, as in the row with eleven CM4 instances.
        QStringList secure;
        // The debug message, when one is expected.
        QString debug;
    };
    // Count 2 makes the instances 0 and 1, and default-index 1 marks the second, CM4_1.
    const QByteArray twoCm4 = "<Core type=\"CortexM4\" count=\"2\" displayName=\"CM4\" define=\"CM4\" default-index=\"1\"/>";
    // A name gets "_<index>" only when its record leaves more than one instance, while the define
    // ends in the index either way: one CM4 gives "CM4" and CORE_NAME_CM4_0. Without a define
    // attribute the type supplies it, CortexM0p giving CM0P. Each entry in Cores_REMOVED takes one
    // instance away and empty entries count for nothing, so one "CortexM4;" leaves one of two
    // cores and no instance 1 to be the default. Names sort by number, CM4_9 before CM4_10.
    const Case cases[] = {
        {"default-index marks its instance", twoCm4, "", "",
         {"CORTEXM4 CM4_0 CORE_NAME_CM4_0", "CORTEXM4 CM4_1 CORE_NAME_CM4_1 *"}, "CM4_1",
         {"CORE_NAME_CM4_0|CM4_0|0|0", "CORE_NAME_CM4_1|CM4_1|1|0"}, {}},
        {"placeholders in the file's names are kept as written",
         "<Core type=\"CortexM4\" count=\"2147483647\" displayName=\"D%1\" define=\"D%2\"/>"
         "<Core type=\"CortexM0p\" count=\"2\" displayName=\"C%1\" define=\"M%2\" default-index=\"1\"/>",
         "", "", {"CORTEXM0P C%1_0 CORE_NAME_M%2_0", "CORTEXM0P C%1_1 CORE_NAME_M%2_1 *"}, "C%1_1",
         {"CORE_NAME_M%2_0|C%1_0|0|0", "CORE_NAME_M%2_1|C%1_1|1|0"},
         "Core D%2 asks for 2147483647 instances, more than 1024; no core added."},
        {"a removal leaves one plain-named core and no default", twoCm4,
         "<Param name=\"Cores_REMOVED\" value=\"CortexM4;\"/>", "", {"CORTEXM4 CM4 CORE_NAME_CM4_0"}, "",
         {"CORE_NAME_CM4_0|CM4|0|0"}, {}},
        {"removals match the type before upper-casing", twoCm4, "<Param name=\"Cores_REMOVED\" value=\"CORTEXM4\"/>", "",
         {"CORTEXM4 CM4_0 CORE_NAME_CM4_0", "CORTEXM4 CM4_1 CORE_NAME_CM4_1 *"}, "CM4_1",
         {"CORE_NAME_CM4_0|CM4_0|0|0", "CORE_NAME_CM4_1|CM4_1|1|0"}, {}},
        {"every instance removed", twoCm4, "<Param name=\"Cores_REMOVED\" value=\"CortexM4;;CortexM4;CortexM4\"/>", "",
         {}, "", {}, {}},
        {"the die chooses the default, upper-cased",
         "<Core type=\"CortexM0p\" count=\"1\" displayName=\"CM0P\"/><Core type=\"CortexM4\" count=\"1\" displayName=\"CM4\"/>",
         "<Param name=\"DeviceDie\" value=\"vespera1\"/>", "",
         {"CORTEXM0P CM0P CORE_NAME_CM0P_0", "CORTEXM4 CM4 CORE_NAME_CM4_0 *"}, "CM4",
         {"CORE_NAME_CM0P_0|CM0P|0|0", "CORE_NAME_CM4_0|CM4|0|0"}, {}},
        {"an unknown die marks the first core made, before sorting",
         "<Core type=\"CortexM4\" count=\"1\" displayName=\"Zeta\"/><Core type=\"CortexM0p\" count=\"1\" displayName=\"Alpha\"/>",
         "<Param name=\"DeviceDie\" value=\"OTHER\"/>", "",
         {"CORTEXM0P Alpha CORE_NAME_CM0P_0", "CORTEXM4 Zeta CORE_NAME_CM4_0 *"}, "Zeta",
         {"CORE_NAME_CM0P_0|Alpha|0|0", "CORE_NAME_CM4_0|Zeta|0|0"},
         "No default core set. First one will be selected from: Zeta, Alpha"},
        {"natural order of names",
         "<Core type=\"CortexM4\" count=\"11\" displayName=\"CM4\" define=\"CM4\" default-index=\"10\"/>"
         "<Core type=\"CortexM0p\" count=\"1\" displayName=\"CM0P\"/>",
         "", "",
         {"CORTEXM0P CM0P CORE_NAME_CM0P_0", "CORTEXM4 CM4_0 CORE_NAME_CM4_0", "CORTEXM4 CM4_1 CORE_NAME_CM4_1",
          "CORTEXM4 CM4_2 CORE_NAME_CM4_2", "CORTEXM4 CM4_3 CORE_NAME_CM4_3", "CORTEXM4 CM4_4 CORE_NAME_CM4_4",
          "CORTEXM4 CM4_5 CORE_NAME_CM4_5", "CORTEXM4 CM4_6 CORE_NAME_CM4_6", "CORTEXM4 CM4_7 CORE_NAME_CM4_7",
          "CORTEXM4 CM4_8 CORE_NAME_CM4_8", "CORTEXM4 CM4_9 CORE_NAME_CM4_9", "CORTEXM4 CM4_10 CORE_NAME_CM4_10 *"},
         "CM4_10", {}, {}},
        {"a secure twin goes first",
         "<Core type=\"CortexM33\" count=\"1\" displayName=\"CM33\" define=\"CM33\" default-index=\"0\"/>"
         "<Core type=\"CortexM0p\" count=\"1\" displayName=\"CM0P\" define=\"CM0P\"/>",
         "", "<DeviceFeatures><Feature name=\"CM33_0_CMSE_PRESENT\" types=\"mcu\"/>"
             "<Feature name=\"CM0P_0_CMSE_PRESENT\" types=\"MCU\"/></DeviceFeatures>",
         {"CORTEXM0P CM0P CORE_NAME_CM0P_0", "CORTEXM33 CM33 CORE_NAME_CM33_0 *"}, "CM33",
         {"CORE_NAME_CM0P_0|CM0P|0|0", "CORE_NAME_CM33_0_S|CM33 (secure)|0|1", "CORE_NAME_CM33_0|CM33|0|0"}, {}},
        {"a record beyond the instance cap adds no core",
         "<Core type=\"CortexM4\" count=\"2147483647\" displayName=\"CM4\" define=\"CM4\"/>"
         "<Core type=\"CortexM0p\" count=\"1\" displayName=\"CM0P\" define=\"CM0P\" default-index=\"0\"/>",
         "", "", {"CORTEXM0P CM0P CORE_NAME_CM0P_0 *"}, "CM0P", {"CORE_NAME_CM0P_0|CM0P|0|0"},
         "Core CM4 asks for 2147483647 instances, more than 1024; no core added."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceChain chain;
        // The family has a core of its own that no row expects. It shows that the device's Cores
        // element replaces the family's instead of adding to it, even when that leaves the device
        // without cores.
        chain.hobto(QStringLiteral("fam"), "<Cores><Core type=\"CortexM7\" count=\"1\" displayName=\"Family\"/></Cores>");
        chain.hobto(QStringLiteral("fam/D"), "<Cores>" + c.cores + "</Cores>");
        chain.studio(QStringLiteral("fam/D"), "<Parameters>" + c.parameters + "</Parameters>" + c.features);
        const ZvDcDevice &device = chain.device(QStringLiteral("D"));
        // Starts after the chain is built, so only messages made while the accessors run are
        // recorded.
        devicedbtest::DevelopmentLog log;
        ASSERT_TRUE(device.cores().hasValue());
        EXPECT_EQ(coreTexts(device.cores().value()), c.expected);
        // A device without a default still yields a value, the empty core, whose name is empty and
        // whose isDefault is false. The two comparisons below rely on that.
        ASSERT_TRUE(device.defaultCore().hasValue());
        EXPECT_EQ(device.defaultCore().value().name, c.defaultName);
        EXPECT_EQ(device.defaultCore().value().isDefault, !c.defaultName.isEmpty());
        // The secure list is compared when a row gives one, or when no core is expected and the
        // list has to be empty as well.
        if (!c.secure.isEmpty() || c.expected.isEmpty()) {
            ASSERT_TRUE(device.secureCores().hasValue());
            EXPECT_EQ(secureTexts(device.secureCores().value()), c.secure);
        }
        // A row without a debug text demands silence, and the recorded texts are printed if there
        // are some.
        if (c.debug.isEmpty())
            EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join(u'\n').toStdString();
        else
            EXPECT_EQ(log.texts(), QStringList{c.debug});
    }
}

// Covers both ends of the lookup: a device fragment without Cores takes the family's, and a device
// without hobto data fails in each core accessor.
TEST(DeviceCores, FamilyCoresAndMissingHobtoSupport)
{
    DeviceChain chain;
    chain.hobto(QStringLiteral("fam"), "<Cores><Core type=\"CortexM7\" count=\"1\" displayName=\"CM7\"/></Cores>");
    chain.hobto(QStringLiteral("fam/D"), "<Pins file=\"pins\"/>");
    const ZvDcDevice &d = chain.device(QStringLiteral("D"));
    ASSERT_TRUE(d.hobtoCores().hasValue());
    EXPECT_EQ(d.hobtoCores().value().size(), 1);
    // The only core, marked as the fallback default.
    EXPECT_EQ(d.defaultCore().value().define, QStringLiteral("CORE_NAME_CM7_0"));

    // Only studio data is given here, so there is nothing to read cores from.
    DeviceChain bare;
    bare.studio(QStringLiteral("fam"), "");
    const ZvDcDevice &s = bare.device(QStringLiteral("S"));
    // The four accessors have to report the same message with the device's name, so a caller may
    // ask for whichever it needs first.
    for (const ZvStatus &status : {s.hobtoCores().status(), s.cores().status(), s.defaultCore().status(),
                                   s.secureCores().status()})
        EXPECT_EQ(status.message(), QStringLiteral("Missing hobto support for S."));
}

// Shows what is derived from the define alone: index, short id, sort key and order.
TEST(DeviceCores, CoreInfoOfADeviceCore)
{
    struct Case
    {
        const char *define;
        int index;
        const char *shortId;
    };
    // The index is the number after the last underscore and the short id drops only the CORE_NAME_
    // prefix: CORE_NAME_CM33_NS_1 gives 1 and CM33_NS_1. Without a final number the index is -1.
    // The prefix is matched by case, so core_name_CM4_2 keeps its whole text and its 2 is not
    // read.
    const Case cases[] = {
        {"CORE_NAME_CM4_0", 0, "CM4_0"},
        {"CORE_NAME_CM4", -1, "CM4"},
        {"CORE_NAME_CM33_NS_1", 1, "CM33_NS_1"},
        {"core_name_CM4_2", -1, "core_name_CM4_2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.define);
        const ZvDcCore core{QStringLiteral("CORTEXM4"), QStringLiteral("Main"), QString::fromLatin1(c.define), true};
        const ZvDeviceCoreInfo info = coreInfoFromDeviceCore(core);
        // The define fills the first two fields. The core is a default core, yet the last field
        // stays false, so the default mark is not carried over.
        EXPECT_EQ(info, (ZvCoreInfo{core.define, core.define, QStringLiteral("Main"), core.type, c.index, false}));
        EXPECT_EQ(info.sortKey(), core.define);
        EXPECT_EQ(info.shortId(), QString::fromLatin1(c.shortId));
    }
    const auto infoOf = [](const char *define) {
        return ZvCoreInfo::fromDeviceCore(ZvDcCore{QString(), QString(), QString::fromLatin1(define), false});
    };
    // Instance numbers compare as numbers; as plain text "10" would come before "2". Both
    // directions are checked so that the sign is consistent.
    EXPECT_LT(infoOf("CORE_NAME_CM4_2").compare(infoOf("CORE_NAME_CM4_10")), 0);
    EXPECT_GT(infoOf("CORE_NAME_CM4_10").compare(infoOf("CORE_NAME_CM4_2")), 0);
    // The pair is the define without its prefix, first without and then with the instance number.
    // A text lacking the prefix gives two empty strings.
    EXPECT_EQ(splitCoreDefine(QStringLiteral("CORE_NAME_CM33_NS_1")),
              std::make_pair(QStringLiteral("CM33_NS"), QStringLiteral("CM33_NS_1")));
    EXPECT_EQ(splitCoreDefine(QStringLiteral("CM4_1")), std::make_pair(QString(), QString()));
    // The lookup is case-sensitive: a die in lower case finds nothing and gives an empty string.
    EXPECT_EQ(defaultCoreTypeForDie(QStringLiteral("QUILLONB")), QStringLiteral("CORTEXM7"));
    EXPECT_EQ(defaultCoreTypeForDie(QStringLiteral("quillonb")), QString());
}

// Each record is held to the instance limit, and all records of a device
// together to the device limit: a record that would pass it adds no core,
// whatever the records before it made.
TEST(DeviceCores, CoresOfAllRecordsAreCapped)
{
    using viewhobto::ZvHobtoCore;
    // The define doubles as the display name. Without defaultIndex the record marks none of its
    // instances.
    const auto record = [](const char *define, int count, std::optional<int> defaultIndex = std::nullopt) {
        return ZvHobtoCore{QStringLiteral("CortexM4"), count, QString::fromLatin1(define), QString::fromLatin1(define),
                           defaultIndex};
    };
    // The number left is what the device still has free when the record's turn comes, not the full
    // limit.
    const auto notice = [](const char *define, int count, int left) {
        return QStringLiteral("Core %1 asks for %2 instances, more than the %3 left of %4 cores a device may have; "
                              "no core added.")
            .arg(QString::fromLatin1(define), QString::number(count), QString::number(left),
                 QString::number(maxDeviceCores));
    };
    struct Case
    {
        const char *name;
        QList<ZvHobtoCore> records;
        // Cores made per define.
        QMap<QString, int> made;
        QStringList log;
    };
    // The first record uses up the device limit by itself, so each of the other 99 is refused with
    // 0 left. This holds because the instance and device limits are equal. Its default index keeps
    // the message about a missing default out of the expected log.
    QList<ZvHobtoCore> hundred;
    QStringList hundredLog;
    for (int i = 0; i < 100; ++i) {
        hundred.append(record("R", maxCoreInstances, i == 0 ? std::optional<int>(0) : std::nullopt));
        if (i > 0)
            hundredLog.append(notice("R", maxCoreInstances, 0));
    }
    // Four times 256 is exactly 1024 and passes. After 1000 cores 24 are left: 100 is refused
    // whole and uses up nothing, so the following 24 still fit.
    const Case cases[] = {
        {"records filling the device exactly",
         {record("A", 256, 0), record("B", 256), record("C", 256), record("D", 256)},
         {{"A", 256}, {"B", 256}, {"C", 256}, {"D", 256}},
         {}},
        {"a record past what is left adds no core, a later one that fits does",
         {record("A", 1000, 0), record("B", 100), record("C", 24)},
         {{"A", 1000}, {"C", 24}},
         {notice("B", 100, 24)}},
        {"a hundred records at the instance limit", hundred, {{"R", maxCoreInstances}}, hundredLog},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devicedbtest::DevelopmentLog log;
        const QList<ZvDcCore> cores = makeDeviceCores(c.records, QString(), QString());
        QMap<QString, int> made;
        // The first half of the split define groups the instances, CORE_NAME_A_0 counting for "A".
        // A refused record leaves no key at all, so comparing the maps also shows that no part of
        // it was made.
        for (const ZvDcCore &core : cores)
            ++made[splitCoreDefine(core.define).first];
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(log.texts(), c.log);
    }
}
