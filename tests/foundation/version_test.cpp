/*
 * Checks the four-part version value: reading it from text, ordering it, writing it and masking
 * it. An absent part is stored as -1, and the whole type rests on that: it sorts below 0, ends the
 * written text and switches a part off in a mask. Reading reports bad text through a failed
 * result, not an exception.
 */
#include "foundation/version.h"
#include "tests/support/foundation/printers.h"

#include <QTextStream>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

TEST(ParseVersion, Table)
{
    struct Case
    {
        QString text;
        bool ok;
        ZvVersion version;
        QString message;
    };
    // A single number gets 0 as its second part, while the third and fourth stay absent. Blanks
    // are trimmed before the check and are missing from the message too, so " 1. " is reported as
    // "1.". Each part must fit a signed 32-bit int, and 2147483648 is one too large.
    const Case cases[] = {
        {QStringLiteral("5"), true, {5, 0, -1, -1}, {}},
        {QStringLiteral(" 1.2.3.4 "), true, {1, 2, 3, 4}, {}},
        {QStringLiteral("1.2"), true, {1, 2, -1, -1}, {}},
        {QStringLiteral("-1"), true, {-1, 0, -1, -1}, {}},
        {QStringLiteral("1.2.3.4.5"), false, {}, QStringLiteral("Invalid version number: 1.2.3.4.5")},
        {QStringLiteral(" 1. "), false, {}, QStringLiteral("Invalid version number: 1.")},
        {QStringLiteral("1..2"), false, {}, QStringLiteral("Invalid version number: 1..2")},
        {QStringLiteral(".1"), false, {}, QStringLiteral("Invalid version number: .1")},
        {QStringLiteral("a.b"), false, {}, QStringLiteral("Invalid version number: a.b")},
        {QStringLiteral("1.2147483648"), false, {}, QStringLiteral("Invalid version number: 1.2147483648")},
        {QString(), false, {}, QStringLiteral("String version is empty")},
        {QStringLiteral("   "), false, {}, QStringLiteral("String version is empty")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ZvResultOrError<ZvVersion> result = parseVersion(c.text);
        // Fatal, because value() on a failed result would throw.
        ASSERT_EQ(result.hasValue(), c.ok);
        if (c.ok) {
            EXPECT_EQ(result.value(), c.version);
        } else {
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(), c.message);
        }
    }
}

TEST(ZvVersion, OrderingTreatsAbsentPartsAsBelowZero)
{
    struct Case
    {
        ZvVersion lower;
        ZvVersion higher;
    };
    const Case cases[] = {
        {{1, 2, -1, -1}, {1, 2, 0, -1}},
        {{1, 2, 0, -1}, {1, 2, 0, 0}},
        {{1, 9, 9, 9}, {2, 0, -1, -1}},
        {{1, 2, 3, 4}, {1, 2, 3, 5}},
        {{}, {0, 0, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(versionToString(c.lower, true).toStdString());
        EXPECT_TRUE(c.lower < c.higher);
        EXPECT_TRUE(c.lower <= c.higher);
        EXPECT_TRUE(c.higher > c.lower);
        EXPECT_TRUE(c.higher >= c.lower);
        EXPECT_TRUE(c.lower != c.higher);
        EXPECT_FALSE(c.higher < c.lower);
        // A version must not be below itself, since sorted containers and std::sort rely on a
        // strict order.
        EXPECT_FALSE(c.lower < c.lower);
        EXPECT_TRUE(c.lower <= c.lower);
    }
}

TEST(ZvVersion, TextForms)
{
    struct Case
    {
        ZvVersion version;
        QString shortForm;
        QString fullForm;
    };
    // The text ends at the first absent part, even if later parts are set: {1, -1, 3, 4} gives
    // "1". The short form stops after two parts at the latest.
    const Case cases[] = {
        {{1, 2, 3, 4}, QStringLiteral("1.2"), QStringLiteral("1.2.3.4")},
        {{1, 2, 3, -1}, QStringLiteral("1.2"), QStringLiteral("1.2.3")},
        {{1, -1, 3, 4}, QStringLiteral("1"), QStringLiteral("1")},
        {{1, 2, -1, 4}, QStringLiteral("1.2"), QStringLiteral("1.2")},
        {{}, QString(), QString()},
        {{10, 0, -1, -1}, QStringLiteral("10.0"), QStringLiteral("10.0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fullForm.toStdString());
        EXPECT_EQ(versionToString(c.version, false), c.shortForm);
        EXPECT_EQ(versionToString(c.version, true), c.fullForm);
        // Streaming a version must give the full form, not the short one.
        QString streamed;
        QTextStream stream(&streamed);
        stream << c.version;
        stream.flush();
        EXPECT_EQ(streamed, c.fullForm);
    }
}

TEST(ZvVersion, MaskToPattern)
{
    struct Case
    {
        ZvVersion pattern;
        ZvVersion version;
        ZvVersion masked;
    };
    // The pattern's numbers do not matter, only whether each part is present: with {4, -1, -1,
    // -1}, version 3.5.1 becomes 3, not 4. A 0 counts as present, so {4, 2, 0, 0} keeps all four
    // parts.
    const Case cases[] = {
        {{4, -1, -1, -1}, {3, 5, 1, -1}, {3, -1, -1, -1}},
        {{}, {3, 5, 1, 2}, {}},
        {{4, 2, 0, 0}, {3, 5, 1, 2}, {3, 5, 1, 2}},
        {{-1, 2, -1, 0}, {3, 5, 1, 2}, {-1, 5, -1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(versionToString(c.pattern, true).toStdString());
        EXPECT_EQ(maskToPattern(c.pattern, c.version), c.masked);
    }
}
