/*
 * Converts values directly through the type objects of a ZvExprTypeMgr, without evaluating
 * expressions. The main table builds a source value from a kind and a payload, looks up the target
 * type by name and compares the converted value's "type:text" form. The other tests cover the
 * classification of literal text, enumeration types, payload checking and printing. An impossible
 * conversion yields a value of type error, whereas an unsuitable payload or a duplicate type name
 * throws.
 */
#include "expr/exprexception.h"
#include "expr/exprtypemgr.h"
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace norda::config_toolkit::expressions;
using exprtest::describe;

namespace {

// Kinds without a case of their own fall through to the string type, so a row using ENUM would be
// built as a string without any warning.
const ZvExprType* typeOfKind(const ZvExprTypeMgr& types, ZvExprKind kind)
{
    switch (kind) {
    case ZvExprKind::BOOL: return types.boolType();
    case ZvExprKind::ERROR: return types.errorType();
    case ZvExprKind::FLOAT: return types.floatType();
    case ZvExprKind::INT64: return types.int64Type();
    case ZvExprKind::UINT64: return types.uint64Type();
    default: return types.stringType();
    }
}

struct ConversionCase
{
    ZvExprKind sourceKind;
    // The payload need not be the natural C++ type of sourceKind. One row puts the text "x" under
    // INT64: that value can be constructed, and the mismatch shows up as an error value when it is
    // converted.
    QVariant payload;
    const char* target;
    QString expected;
};

TEST(ExprValueTest, ConvertsBetweenKinds)
{
    // NaN has no integer counterpart. Its row expects -9223372036854775808, the same result as for
    // a float far above the int64 range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integer texts follow C prefixes, so "010" is octal 8. Conversions between the two integer
    // kinds keep the 64 bits: "-5" becomes 2^64 - 5, or 18446744073709551611, as uint64. Floats
    // truncate toward zero, so -2.7 gives -2, and 1e19 converts exactly to uint64 although it
    // exceeds the int64 maximum. A float counts as false when very close to zero: 1e-8 is false,
    // 1e-7 is true. Text that reads as a number follows its value, so "0.0" is false, yet two
    // spaces are true because the text is not empty.
    const ConversionCase cases[] = {
        // Integer texts in C notation, with or without the unsigned suffix.
        {ZvExprKind::STRING, QStringLiteral("010"), "int64", "int64:8"},
        {ZvExprKind::STRING, QStringLiteral("0x1F"), "int64", "int64:31"},
        {ZvExprKind::STRING, QStringLiteral("5U"), "int64", "int64:5"},
        {ZvExprKind::STRING, QStringLiteral("5u"), "uint64", "uint64:5"},
        {ZvExprKind::STRING, QStringLiteral(" 42 "), "int64", "int64:42"},
        {ZvExprKind::STRING, QStringLiteral("1e3"), "int64", "int64:1000"},
        {ZvExprKind::STRING, QStringLiteral("18446744073709551615"), "int64", "int64:-1"},
        {ZvExprKind::STRING, QStringLiteral("-5"), "uint64", "uint64:18446744073709551611"},
        {ZvExprKind::STRING, QStringLiteral("2.5"), "float", "float:2.5"},
        {ZvExprKind::STRING, QStringLiteral("true"), "int64", "int64:1"},
        {ZvExprKind::STRING, QStringLiteral("abc"), "int64", "error:Unable to convert \"abc\" to int64."},
        {ZvExprKind::STRING, QStringLiteral("abc"), "float", "error:Unable to convert \"abc\" to float."},
        {ZvExprKind::STRING, QStringLiteral("abc"), "uint64", "error:Unable to convert \"abc\" to uint64."},
        // Strings to bool: words, numbers, then any non-empty text.
        {ZvExprKind::STRING, QStringLiteral("TRUE"), "bool", "bool:true"},
        {ZvExprKind::STRING, QStringLiteral("False"), "bool", "bool:false"},
        {ZvExprKind::STRING, QStringLiteral("yes"), "bool", "bool:true"},
        {ZvExprKind::STRING, QStringLiteral(""), "bool", "bool:false"},
        {ZvExprKind::STRING, QStringLiteral("  "), "bool", "bool:true"},
        {ZvExprKind::STRING, QStringLiteral("0"), "bool", "bool:false"},
        {ZvExprKind::STRING, QStringLiteral("0.0"), "bool", "bool:false"},
        {ZvExprKind::STRING, QStringLiteral(" x "), "error", "error: x "},
        // Floats.
        {ZvExprKind::FLOAT, 0.00000001, "bool", "bool:false"},
        {ZvExprKind::FLOAT, 0.0000001, "bool", "bool:true"},
        {ZvExprKind::FLOAT, -2.7, "int64", "int64:-2"},
        {ZvExprKind::FLOAT, 2.7, "uint64", "uint64:2"},
        {ZvExprKind::FLOAT, -1.0, "uint64", "uint64:18446744073709551615"},
        {ZvExprKind::FLOAT, 1e19, "uint64", "uint64:10000000000000000000"},
        {ZvExprKind::FLOAT, 0.1, "string", "string:0.1"},
        {ZvExprKind::FLOAT, 3.0, "string", "string:3"},
        {ZvExprKind::FLOAT, -0.5, "string", "string:-0.5"},
        {ZvExprKind::FLOAT, 1.5, "string", "string:1.5"},
        {ZvExprKind::FLOAT, 100.0, "string", "string:100"},
        {ZvExprKind::FLOAT, 2.5, "error", "error:2.5"},
        // Out-of-range floats give the 64-bit "integer indefinite", never UB.
        {ZvExprKind::FLOAT, 1e30, "int64", "int64:-9223372036854775808"},
        {ZvExprKind::FLOAT, nan, "int64", "int64:-9223372036854775808"},
        {ZvExprKind::FLOAT, -1e30, "uint64", "uint64:9223372036854775808"},
        // Integers and bools.
        {ZvExprKind::INT64, qlonglong(-1), "uint64", "uint64:18446744073709551615"},
        {ZvExprKind::UINT64, qulonglong(18446744073709551615ULL), "int64", "int64:-1"},
        {ZvExprKind::INT64, qlonglong(0), "bool", "bool:false"},
        {ZvExprKind::INT64, qlonglong(7), "float", "float:7"},
        {ZvExprKind::INT64, qlonglong(7), "string", "string:7"},
        {ZvExprKind::BOOL, true, "float", "float:1"},
        {ZvExprKind::BOOL, false, "uint64", "uint64:0"},
        {ZvExprKind::BOOL, true, "string", "string:true"},
        {ZvExprKind::INT64, QStringLiteral("x"), "bool", "error:Unable to convert \"x\" to bool."},
        // An error stays the same error whatever the target.
        {ZvExprKind::ERROR, QStringLiteral("boom"), "int64", "error:boom"},
        {ZvExprKind::ERROR, QStringLiteral("boom"), "string", "error:boom"},
        {ZvExprKind::ERROR, QStringLiteral("boom"), "bool", "error:boom"},
    };
    const ZvExprTypeMgr types;
    for (const ConversionCase& c : cases) {
        // The trace shows payload and target but not the source kind, which has to be read from
        // the row.
        SCOPED_TRACE(c.payload.toString().toStdString() + " -> " + c.target);
        const ZvExprValue source(typeOfKind(types, c.sourceKind), c.payload);
        // The lookup result is used at once, so each target must name a type that a newly made
        // manager already has.
        EXPECT_EQ(describe(types.findType(QString::fromLatin1(c.target))->convert(source)), c.expected);
    }
}

TEST(ExprValueTest, ToMembersUseTheValuesOwnManager)
{
    // The conversions take no manager argument; the value finds its way through its own type.
    // Hexadecimal text works for the float target too, not just for the integer ones.
    const ZvExprTypeMgr types;
    const ZvExprValue text(types.stringType(), QStringLiteral("0x10"));
    EXPECT_EQ(describe(text.toInt64()), "int64:16");
    EXPECT_EQ(describe(text.toUint64()), "uint64:16");
    EXPECT_EQ(describe(text.toFloat()), "float:16");
    EXPECT_EQ(describe(text.toBool()), "bool:true");
    EXPECT_EQ(describe(ZvExprValue(types.floatType(), 2.0).toString()), "string:2");
}

TEST(ExprValueTest, ClassifiesLiteralText)
{
    // Surrounding blanks and letter case do not matter for the boolean words. The unsigned suffix
    // belongs to integers alone, so "12u" is an integer but "1.5u" is neither number form and
    // lands in OtherText.
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"true", BooleanWordText}, {" FALSE ", BooleanWordText}, {"1.5", FloatText},   {"1e3", FloatText},
        {"12", IntegerText},       {"12u", IntegerText},         {"0x1fU", IntegerText}, {" 010 ", IntegerText},
        {"abc", OtherText},        {"", OtherText},              {"1.5u", OtherText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(classifyLiteralText(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(ExprValueTest, EnumerationsConvertByNameAndPrintTheLastSharedName)
{
    ZvExprTypeMgr types;
    // A and B share the value 1. Both names can be converted from, but the way back from 1 finds
    // the later one, B.
    const ZvExprTypeEnum* color = types.addEnumType(
        QStringLiteral("Color"), {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 2}});
    ASSERT_EQ(types.findType(QStringLiteral("Color")), color);

    const ZvExprValue one = color->convert(ZvExprValue(types.int64Type(), qlonglong(1)));
    // The payload of an enumeration value is its number, so describe shows 1; the name appears
    // after toString.
    EXPECT_EQ(describe(one), "Color:1");
    EXPECT_EQ(describe(one.toString()), "string:B");
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("C"))).toString()), "string:C");
    // Numbers outside the enumerators are accepted as they are.
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("7"))).toString()), "string:7");
    // Text that is no enumerator name is tried as a number and truncated, so "2.9" gives 2. Names
    // are matched with their case: "c" is not "C" and not a number either, hence the error below.
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("2.9")))), "Color:2");
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("c")))),
              "error:Unable to convert \"c\" to Color.");
    EXPECT_EQ(describe(one.toInt64()), "int64:1");

    try {
        // The name alone decides what counts as a duplicate; the empty enumerator list makes no
        // difference.
        types.addEnumType(QStringLiteral("Color"), {});
        FAIL() << "duplicate type accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot add duplicate type \"Color\"");
    }
}

TEST(ExprValueTest, RejectsPayloadsItsTypeCannotHold)
{
    const ZvExprTypeMgr types;
    try {
        // Here the constructor itself throws, because an empty QVariant holds nothing an int64
        // could be read from. This differs from the conversion table, where failures are returned
        // as error values.
        ZvExprValue(types.int64Type(), QVariant());
        FAIL() << "empty payload accepted";
    } catch (const ZvExprException& error) {
        EXPECT_STREQ(error.what(), "UnknownType does not match type int64");
    }
}

TEST(ExprValueTest, PrintsTypeAndPayloadAndKindNames)
{
    const ZvExprTypeMgr types;
    std::ostringstream out;
    // Streaming uses its own "(type) payload" layout, not the colon form of describe.
    out << ZvExprValue(types.int64Type(), qlonglong(5));
    EXPECT_EQ(out.str(), "(int64) 5");
    EXPECT_EQ(kindText(int(ZvExprKind::ENUM)), "ENUM");
    // A number that matches no kind is printed in decimal instead of failing.
    EXPECT_EQ(kindText(99), "99");
}

} // namespace
