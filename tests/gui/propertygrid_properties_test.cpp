// Typed properties and their container: value texts, input conversion,
// signals, and the group moves of the container.
#include "gui/propertygrid/properties.h"
#include "gui/propertygrid/typedproperties.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norda::config_toolkit;

namespace {

TEST(ZvPropertyUInt, SetFromVariantConvertsAndRefuses)
{
    struct Case {
        QVariant input;
        bool accepted;
        unsigned value;
        QString text;
        // The base remembered from the last input. It decides how the value is written back, and
        // it is noted even when the input is refused.
        int inputBase;
    };
    // "0x100000000" is one past the 32-bit range, so the value stays 7, but the hexadecimal prefix
    // was seen and 7 now reads "0x7". Accepted hexadecimal input comes back with a lower-case
    // prefix and upper-case digits, however it was typed. Negative numbers and invalid variants
    // are refused, not wrapped or taken as zero.
    const Case cases[] = {
        {QString("0x1f"), true, 31, "0x1F", 16},
        {QString("0X1F"), true, 31, "0x1F", 16},
        {QString("31"), true, 31, "31", 0},
        {42u, true, 42, "42", 0},
        {QString("4294967295"), true, 4294967295u, "4294967295", 0},
        {QString("4294967296"), false, 7, "7", 0},
        {QString("0x100000000"), false, 7, "0x7", 16},
        {QString("abc"), false, 7, "7", 10},
        {-1, false, 7, "7", 0},
        {QVariant(), false, 7, "7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toString().toStdString());
        // A new property for each case, so that a refused input can be recognised by the starting
        // value 7.
        ZvPropertyUInt property("id", "Count", 7);
        QSignalSpy changed(&property, &ZvProperty::valueChanged);
        EXPECT_EQ(property.setFromVariant(c.input), c.accepted);
        EXPECT_EQ(property.value(), c.value);
        EXPECT_EQ(property.valueString(), c.text);
        EXPECT_EQ(property.inputBase(), c.inputBase);
        // Refusing a valid variant still raises valueChanged once, with three empty texts, so a
        // listener must not take that signal as proof of a new value. The invalid variant's
        // signals are left unchecked here.
        if (!c.accepted && c.input.isValid()) {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changed.at(0), (QVariantList{QString(), QString(), QString()}));
        }
    }
}

TEST(ZvPropertyUInt, LaterDecimalInputResetsInputBase)
{
    ZvPropertyUInt property("id", "Count", 0);
    ASSERT_TRUE(property.setFromVariant(QString("0x1f")));
    EXPECT_EQ(property.valueString(), "0x1F");
    // Both inputs mean 31, so the value does not change here; the base must be reset even when
    // there is no change to announce.
    ASSERT_TRUE(property.setFromVariant(QString("31")));
    EXPECT_EQ(property.valueString(), "31");
}

TEST(ZvPropertyUInt, FormatValue)
{
    struct Case {
        unsigned value;
        bool hexadecimal;
        // Minimum number of digits after the prefix; 0 asks for none, and 6 turns FF into 0000FF.
        int hexDigits;
        // Adds one leading zero to an odd number of digits: 2748 is ABC, so it becomes 0ABC.
        bool padToEven;
        // 0 leaves the display base unset. Base 8 writes 255 as 377, since 3 * 64 + 7 * 8 + 7 is
        // 255.
        int displayBase;
        QString expected;
    };
    const Case cases[] = {
        {255, true, 0, false, 0, "0xFF"},
        {2748, true, 0, true, 0, "0x0ABC"},
        {2748, true, 0, false, 0, "0xABC"},
        {255, true, 6, false, 0, "0x0000FF"},
        {255, false, 0, false, 0, "255"},
        {255, false, 0, false, 8, "377"},
        {255, false, 0, false, 2, "11111111"},
        // Bases QString::number cannot write count as 10.
        {255, false, 0, false, 1, "255"},
        {255, false, 0, false, -2, "255"},
        {255, false, 0, false, 37, "255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ZvPropertyUInt property("id", "Count", 0);
        // Setting the field directly leaves the padding to the two settings below; setHexadecimal
        // alone already makes 10 read "0x0A", as the next test shows.
        if (c.hexadecimal)
            property.displayIntegerBase = 16;
        property.hexDigits = c.hexDigits;
        property.padToEvenDigits = c.padToEven;
        property.setDisplayBase(c.displayBase);
        // formatValue applies the property's settings to its argument. The property's own value
        // stays 0, and its code text is "0" in either base.
        EXPECT_EQ(property.formatValue(c.value), c.expected);
        EXPECT_EQ(property.codeString(), "0");
    }
}

TEST(ZvPropertyUInt, HexadecimalTextsAndNamedDefault)
{
    ZvPropertyUInt property("id", "Count", 10);
    property.setHexadecimal();
    EXPECT_EQ(property.valueString(), "0x0A");
    // The code text has neither prefix nor padding and uses lower-case digits, unlike the value
    // text. The default's text below stays decimal even in hexadecimal mode.
    EXPECT_EQ(property.codeString(), "a");
    EXPECT_EQ(property.defaultValueString(), "10");
    EXPECT_EQ(property.variantDefaultValue(), QVariant(10u));
    EXPECT_EQ(property.maximum, 2147483647);
    property.setNamedValue(10, "AUTO");
    EXPECT_EQ(property.defaultValueString(), "'AUTO'");
    // Giving the same name to 11 takes it away from 10, so the default falls back to its number.
    property.setNamedValue(11, "AUTO");
    EXPECT_EQ(property.defaultValueString(), "10");
}

TEST(ZvPropertyDouble, RangeTextsAndRawValues)
{
    ZvPropertyDouble property("id", "Time", 1.5, 1000.0);
    // The last constructor argument is the factor between value and raw value: 1.5 * 1000 is 1500,
    // and on the way back 2500 / 1000 is 2.5.
    EXPECT_EQ(property.rawValue(), 1500u);
    EXPECT_EQ(property.codeString(), "1500u");
    property.setRawValue(2500);
    EXPECT_EQ(property.value(), 2.5);

    property.setRange(0.0, 10.0);
    struct Case {
        QVariant input;
        bool accepted;
    };
    // Both ends of the range have a small tolerance: an overshoot of 0.000009 passes and one of
    // 0.00002 does not. NaN is refused although it is neither below nor above a limit, so the
    // check cannot rest on those two comparisons alone.
    const Case cases[] = {
        {10.000009, true}, {10.00002, false}, {-0.000009, true}, {-0.00002, false},
        {QString("3.25"), true}, {QString("x"), false}, {std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toString().toStdString());
        EXPECT_EQ(property.setFromVariant(c.input), c.accepted);
    }
    // The range has to grow first, or 1234567 would be refused against the old limit of 10.
    property.setRange(0.0, 1e9);
    ASSERT_TRUE(property.setFromVariant(1234567.0));
    // The text keeps six significant digits, so it cannot be used to restore the exact value.
    EXPECT_EQ(property.valueString(), "1.23457e+06");
}

TEST(ZvPropertyDouble, RawValueSaturates)
{
    struct Case {
        double value;
        unsigned raw;
    };
    // Converting a double outside the target range to unsigned is undefined in C++, so the limits
    // have to be applied before the cast. NaN and negative values end at 0, large values and
    // infinity at 4294967295. In between the value is rounded, not cut: 41.6 gives 42.
    const Case cases[] = {
        {std::nan(""), 0u},
        {-5.0, 0u},
        {4294967295.0, 4294967295u},
        {1e12, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
        {41.6, 42u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A factor of 1.0 keeps scaling out of the result, so only the limits and the rounding are
        // seen.
        ZvPropertyDouble property("id", "Value", c.value, 1.0);
        EXPECT_EQ(property.rawValue(), c.raw);
    }
}

TEST(ZvPropertyDouble, NanAlwaysCountsAsChange)
{
    ZvPropertyDouble property("id", "Value", 0.0, 1.0);
    QSignalSpy changed(&property, &ZvProperty::valueChanged);
    property.setValue(std::nan(""));
    property.setValue(std::nan(""));
    // NaN is unequal even to itself, so setting it twice counts as two changes. Going back to 0.0
    // is the third, and repeating 0.0 adds none.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(property.isDefault());
    property.setValue(0.0);
    property.setValue(0.0);
    EXPECT_EQ(changed.size(), 3);
}

TEST(ZvPropertyStringList, SetFromVariantFillsToCount)
{
    struct Case {
        QString input;
        // The number of entries to fill up to, not a maximum: five entries stay five with a count
        // of 3. With -1 nothing is filled up.
        int count;
        QStringList expected;
    };
    // A single entry is repeated up to the count, while two or more are topped up with the default
    // "x". Empty input yields only defaults, at least one of them. An empty entry between commas
    // is kept, so "," gives two empty entries even with a count of 1.
    const Case cases[] = {
        {"a", 3, {"a", "a", "a"}},
        {"a,b", 3, {"a", "b", "x"}},
        {"a,,b,c,d", 3, {"a", "", "b", "c", "d"}},
        {"", 3, {"x", "x", "x"}},
        {"a,b", -1, {"a", "b"}},
        {"", -1, {"x"}},
        {",", 1, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        ZvPropertyStringList property("id", "List", "x");
        // The count must be set before the input, because setFromVariant is what fills the list
        // here.
        property.setCount(c.count);
        ASSERT_TRUE(property.setFromVariant(c.input));
        EXPECT_EQ(property.value(), c.expected);
        EXPECT_EQ(property.checkedValues(), c.expected);
    }
}

TEST(ZvPropertyStringList, ConstructionCountAndEmptyText)
{
    ZvPropertyStringList property("id", "List", "e");
    EXPECT_EQ(property.value(), QStringList{"e"});
    EXPECT_EQ(property.defaultValue(), QStringList{"e"});
    EXPECT_EQ(property.checkedValues(), QStringList{"e"});
    EXPECT_EQ(property.countOf(), -1);

    ASSERT_TRUE(property.setFromVariant(QString("a,,c")));
    property.setCount(4);
    // With the count set after the input, the gap in "a,,c" ends up as the default "e", and a
    // fourth entry is added. The default list grows to the same length, so the two remain
    // comparable.
    EXPECT_EQ(property.value(), (QStringList{"a", "e", "c", "e"}));
    EXPECT_EQ(property.defaultValue(), (QStringList{"e", "e", "e", "e"}));
    // A count of 0 does not give an empty text: value and default both read as the single default
    // entry.
    property.setCount(0);
    EXPECT_EQ(property.valueString(), "e");
    EXPECT_EQ(property.defaultValueString(), "e");
}

TEST(ZvProperty, SetFromVariantPerType)
{
    ZvPropertyBool flag("b", "Flag", false);
    EXPECT_TRUE(flag.setFromVariant(true));
    EXPECT_TRUE(flag.value());
    EXPECT_TRUE(flag.setFromVariant(QString("false")));
    EXPECT_FALSE(flag.value());
    // A QSize converts to neither bool nor string, so it serves as a valid variant that both types
    // have to refuse.
    EXPECT_FALSE(flag.setFromVariant(QVariant::fromValue(QSize(1, 1))));
    EXPECT_EQ(flag.codeString(), "DISABLE");
    flag.setCodePrefix("FEATURE_");
    // Any nonzero raw value means true, and it is not kept: 5 reads back as 1.
    flag.setRawValue(5);
    EXPECT_EQ(flag.codeString(), "FEATURE_ENABLE");
    EXPECT_EQ(flag.rawValue(), 1u);

    ZvPropertyString text("s", "Text", "old");
    EXPECT_TRUE(text.setFromVariant(QString("new")));
    EXPECT_EQ(text.codeString(), "new");
    // An invalid variant clears a text and counts as accepted, whereas the unsigned property above
    // refuses it.
    EXPECT_TRUE(text.setFromVariant(QVariant()));
    EXPECT_EQ(text.value(), "");
    EXPECT_FALSE(text.setFromVariant(QVariant::fromValue(QSize(1, 1))));
    EXPECT_EQ(text.value(), "");
}

TEST(ZvProperty, SignalsOnlyOnChangeAndResetToDefault)
{
    ZvPropertyString text("s", "Text", "start");
    QSignalSpy changed(&text, &ZvProperty::valueChanged);
    text.setValue("start");
    // Resetting a property that already holds its default is no change either, so it stays silent.
    text.resetToDefault();
    EXPECT_EQ(changed.size(), 0);
    text.setValue("next");
    ASSERT_EQ(changed.size(), 1);
    // The signal carries the display name, not the id, followed by the old and the new text.
    EXPECT_EQ(changed.at(0), (QVariantList{"Text", "start", "next"}));
    text.resetToDefault();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1), (QVariantList{"Text", "next", "start"}));
    EXPECT_TRUE(text.isDefault());
}

TEST(ZvProperty, AssignCopiesSettingsButNotIdentity)
{
    ZvPropertyUInt source("src", "Source", 5);
    source.setHexadecimal();
    source.setDescription("help");
    source.setDisplayText("n/a");
    source.setVisible(false);
    source.setEditable(false);
    source.setFlagB(true);
    source.setEnumItems({ZvEnumItem(1)});
    // An error belongs to the property it arose on; assign must not carry it over to the target.
    source.setStatus(ZvStatus(-1, "bad"));

    ZvPropertyUInt target("dst", "Target", 0);
    target.assign(source);
    EXPECT_EQ(target.id(), "dst");
    EXPECT_EQ(target.name(), "Target");
    EXPECT_FALSE(target.hasError());
    EXPECT_EQ(target.value(), 5u);
    // Both the hexadecimal mode and its even padding are copied, or 5 would read "5" or "0x5".
    EXPECT_EQ(target.valueString(), "0x05");
    EXPECT_EQ(target.description(), "help");
    EXPECT_EQ(target.displayText(), "n/a");
    EXPECT_FALSE(target.isVisible());
    EXPECT_FALSE(target.isEditable());
    EXPECT_TRUE(target.flagB());
    EXPECT_EQ(target.enumItems().size(), 1);

    ZvPropertyString other("s", "S", "");
    // The parameter accepts any property, and the type is checked only at run time. A different
    // type ends in std::bad_cast, so the caller has to pair equal types.
    EXPECT_THROW(target.assign(other), std::bad_cast);
}

TEST(ZvEnumItem, RegisteredMetaType)
{
    // The registered name includes the full namespace, and code that looks the type up by name
    // depends on exactly this text.
    EXPECT_STREQ(QMetaType::fromType<ZvEnumItem>().name(), "norda::config_toolkit::ZvEnumItem");
    const ZvEnumItem item(QVariant(3));
    // Built from a value alone, the item uses the value's text as both name and label.
    EXPECT_EQ(item.name, "3");
    EXPECT_EQ(item.label, "3");
    const QVariant boxed = QVariant::fromValue(ZvEnumItem(1, "one", "One"));
    EXPECT_EQ(boxed.value<ZvEnumItem>().label, "One");
}

// A top container with groups whose properties stand in blocks.
class PropertyContainer : public ::testing::Test
{
protected:
    // Appends the property to its group and to the end of the top list. The top list forms one
    // block per group only if the calls finish one group before starting the next, in group order.
    ZvPropertyString* add(ZvProperties* group, const QString& id)
    {
        auto* property = new ZvPropertyString(id, id, QString(), &owner);
        group->addProperty(property);
        top.addProperty(property);
        return property;
    }
    ZvPropertyGroup* group(const QString& id)
    {
        auto* g = new ZvPropertyGroup(id, id, &owner);
        top.addGroup(g);
        return g;
    }
    QStringList ids(const QList<ZvProperty*>& list) const
    {
        QStringList result;
        for (const ZvProperty* p : list)
            result.append(p->id());
        return result;
    }
    QStringList groupIds() const
    {
        // A group's id is held by its name property, so the ids are collected through that.
        QStringList result;
        for (const ZvProperties* g : top.groups())
            result.append(g->nameProperty()->id());
        return result;
    }

    // Declared before the container, so the properties and groups outlive it.
    QObject owner;
    ZvProperties top{"top", "Top"};
};

TEST_F(PropertyContainer, RelaysWithItsNameAndThroughEveryContainer)
{
    ZvPropertyGroup* a = group("A");
    ZvPropertyString* p = add(a, "p");
    QSignalSpy fromTop(&top, &ZvProperties::propertyValueChanged);
    QSignalSpy fromGroup(a, &ZvProperties::propertyValueChanged);
    p->setValue("v");
    // The property is in the top container directly and also in one of its groups, yet the top
    // reports a change once, not a second time by way of the group.
    ASSERT_EQ(fromTop.size(), 1);
    ASSERT_EQ(fromGroup.size(), 1);
    EXPECT_EQ(fromTop.at(0), (QVariantList{"Top", "p", "", "v"}));
    EXPECT_EQ(fromGroup.at(0), (QVariantList{"A", "p", "", "v"}));
    p->setValue("v");
    EXPECT_EQ(fromTop.size(), 1);

    QSignalSpy senders(&top, &ZvProperties::senderPropertyValueChanged);
    // Emitted by hand, since only the relay is tested: the container puts its own name in front
    // and passes the five texts on in order.
    emit p->senderValueChanged("sender", "p", "old", "senderValue", "new");
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders.at(0), (QVariantList{"Top", "sender", "p", "old", "senderValue", "new"}));

    top.onConfigLoaded();
    ASSERT_EQ(fromTop.size(), 2);
    // A loaded configuration is announced as one change without id or values, which tells
    // listeners that no single property is meant.
    EXPECT_EQ(fromTop.at(1), (QVariantList{"Top", "", "", ""}));
    EXPECT_EQ(top.findProperty("p"), p);
    EXPECT_EQ(top.findProperty("q"), nullptr);
    EXPECT_FALSE(top.nameProperty()->isEditable());
    EXPECT_EQ(top.propertiesName(), "Top");
}

TEST_F(PropertyContainer, GroupMovesSwapBlocks)
{
    ZvPropertyGroup* a = group("A");
    ZvPropertyGroup* b = group("B");
    ZvPropertyGroup* c = group("C");
    add(a, "a1");
    add(a, "a2");
    add(b, "b1");
    add(c, "c1");
    add(c, "c2");
    add(c, "c3");

    // The blocks differ in length, so an exchange of single entries would not do: c1 to c3 move as
    // a whole in front of b1, and each block keeps its inner order.
    top.moveGroupUp(c);
    EXPECT_EQ(groupIds(), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(ids(top.properties()), (QStringList{"a1", "a2", "c1", "c2", "c3", "b1"}));
    // Moving A down has the same effect as moving its successor C up.
    top.moveGroupDown(a);
    EXPECT_EQ(groupIds(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(ids(top.properties()), (QStringList{"c1", "c2", "c3", "a1", "a2", "b1"}));
    // First up, last down and strangers change nothing.
    ZvPropertyGroup stranger("S", "S");
    top.moveGroupUp(c);
    top.moveGroupDown(b);
    top.moveGroupUp(&stranger);
    top.moveGroupDown(&stranger);
    EXPECT_EQ(groupIds(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(ids(top.properties()), (QStringList{"c1", "c2", "c3", "a1", "a2", "b1"}));
}

TEST_F(PropertyContainer, GroupMoveWithEmptyPreviousGroupSwapsGroupsOnly)
{
    ZvPropertyGroup* a = group("A");
    ZvPropertyGroup* b = group("B");
    add(b, "b1");
    // A has no properties and so no block to exchange; the group order must change all the same.
    top.moveGroupUp(b);
    EXPECT_EQ(groupIds(), (QStringList{"B", "A"}));
    EXPECT_EQ(ids(top.properties()), (QStringList{"b1"}));
    (void)a;
}

TEST_F(PropertyContainer, GroupMoveWithBrokenInvariantKeepsProperties)
{
    struct Case {
        const char* name;
        QStringList topOrder; // the top list as a careless builder left it
    };
    // The property lists can only be swapped when the two blocks are complete and adjacent. In the
    // first case A's block follows B's, in the second a2 and b1 are not in the top list, and in
    // the third b1 splits A's block.
    const Case cases[] = {
        {"previous block last", {"b1", "a1", "a2"}},
        {"block cut short", {"x", "a1"}},
        {"interleaved", {"a1", "b1", "a2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owner and container are new for each case, because the move changes the group order for
        // good.
        QObject local;
        ZvProperties container("top", "Top");
        auto* a = new ZvPropertyGroup("A", "A", &local);
        auto* b = new ZvPropertyGroup("B", "B", &local);
        container.addGroup(a);
        container.addGroup(b);
        QMap<QString, ZvProperty*> byId;
        for (const char* name : {"a1", "a2", "b1", "x"}) {
            const QString id = QString::fromLatin1(name);
            byId[id] = new ZvPropertyString(id, id, QString(), &local);
        }
        a->addProperty(byId["a1"]);
        a->addProperty(byId["a2"]);
        b->addProperty(byId["b1"]);
        // Fills the top list in the order of the case, independent of the groups, which is how the
        // blocks get broken.
        for (const QString& id : c.topOrder)
            container.addProperty(byId[id]);

        container.moveGroupUp(b);
        EXPECT_EQ(container.groups(), (QList<ZvProperties*>{b, a}));
        // The groups still swap, but the property list stays exactly as it was: nothing is lost,
        // doubled or partly moved.
        EXPECT_EQ(ids(container.properties()), c.topOrder);
    }
}

} // namespace
