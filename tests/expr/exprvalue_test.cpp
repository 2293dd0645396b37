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

const ZvExprType* typeOfKind(const ZvExprTypeMgr& types, ZvExprKind kind)
{
    switch (kind) {
    case BOOL: return types.boolType();
    case ERROR: return types.errorType();
    case FLOAT: return types.floatType();
    case INT64: return types.int64Type();
    case UINT64: return types.uint64Type();
    default: return types.stringType();
    }
}

struct ConversionCase
{
    ZvExprKind sourceKind;
    QVariant payload;
    const char* target;
    QString expected;
};

TEST(ExprValueTest, ConvertsBetweenKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ConversionCase cases[] = {
        // Integer texts in C notation, with or without the unsigned suffix.
        {STRING, QStringLiteral("010"), "int64", "int64:8"},
        {STRING, QStringLiteral("0x1F"), "int64", "int64:31"},
        {STRING, QStringLiteral("5U"), "int64", "int64:5"},
        {STRING, QStringLiteral("5u"), "uint64", "uint64:5"},
        {STRING, QStringLiteral(" 42 "), "int64", "int64:42"},
        {STRING, QStringLiteral("1e3"), "int64", "int64:1000"},
        {STRING, QStringLiteral("18446744073709551615"), "int64", "int64:-1"},
        {STRING, QStringLiteral("-5"), "uint64", "uint64:18446744073709551611"},
        {STRING, QStringLiteral("2.5"), "float", "float:2.5"},
        {STRING, QStringLiteral("true"), "int64", "int64:1"},
        {STRING, QStringLiteral("abc"), "int64", "error:Unable to convert \"abc\" to int64."},
        {STRING, QStringLiteral("abc"), "float", "error:Unable to convert \"abc\" to float."},
        {STRING, QStringLiteral("abc"), "uint64", "error:Unable to convert \"abc\" to uint64."},
        // Strings to bool: words, numbers, then any non-empty text.
        {STRING, QStringLiteral("TRUE"), "bool", "bool:true"},
        {STRING, QStringLiteral("False"), "bool", "bool:false"},
        {STRING, QStringLiteral("yes"), "bool", "bool:true"},
        {STRING, QStringLiteral(""), "bool", "bool:false"},
        {STRING, QStringLiteral("  "), "bool", "bool:true"},
        {STRING, QStringLiteral("0"), "bool", "bool:false"},
        {STRING, QStringLiteral("0.0"), "bool", "bool:false"},
        {STRING, QStringLiteral(" x "), "error", "error: x "},
        // Floats.
        {FLOAT, 0.00000001, "bool", "bool:false"},
        {FLOAT, 0.0000001, "bool", "bool:true"},
        {FLOAT, -2.7, "int64", "int64:-2"},
        {FLOAT, 2.7, "uint64", "uint64:2"},
        {FLOAT, -1.0, "uint64", "uint64:18446744073709551615"},
        {FLOAT, 1e19, "uint64", "uint64:10000000000000000000"},
        {FLOAT, 0.1, "string", "string:0.1"},
        {FLOAT, 3.0, "string", "string:3"},
        {FLOAT, -0.5, "string", "string:-0.5"},
        {FLOAT, 1.5, "string", "string:1.5"},
        {FLOAT, 100.0, "string", "string:100"},
        {FLOAT, 2.5, "error", "error:2.5"},
        // Out-of-range floats give the 64-bit "integer indefinite", never UB.
        {FLOAT, 1e30, "int64", "int64:-9223372036854775808"},
        {FLOAT, nan, "int64", "int64:-9223372036854775808"},
        {FLOAT, -1e30, "uint64", "uint64:9223372036854775808"},
        // Integers and bools.
        {INT64, qlonglong(-1), "uint64", "uint64:18446744073709551615"},
        {UINT64, qulonglong(18446744073709551615ULL), "int64", "int64:-1"},
        {INT64, qlonglong(0), "bool", "bool:false"},
        {INT64, qlonglong(7), "float", "float:7"},
        {INT64, qlonglong(7), "string", "string:7"},
        {BOOL, true, "float", "float:1"},
        {BOOL, false, "uint64", "uint64:0"},
        {BOOL, true, "string", "string:true"},
        {INT64, QStringLiteral("x"), "bool", "error:Unable to convert \"x\" to bool."},
        // An error stays the same error whatever the target.
        {ERROR, QStringLiteral("boom"), "int64", "error:boom"},
        {ERROR, QStringLiteral("boom"), "string", "error:boom"},
        {ERROR, QStringLiteral("boom"), "bool", "error:boom"},
    };
    const ZvExprTypeMgr types;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.payload.toString().toStdString() + " -> " + c.target);
        const ZvExprValue source(typeOfKind(types, c.sourceKind), c.payload);
        EXPECT_EQ(describe(types.findType(QString::fromLatin1(c.target))->convert(source)), c.expected);
    }
}

TEST(ExprValueTest, ToMembersUseTheValuesOwnManager)
{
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
    const ZvExprTypeEnum* color = types.addEnumType(
        QStringLiteral("Color"), {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 2}});
    ASSERT_EQ(types.findType(QStringLiteral("Color")), color);

    const ZvExprValue one = color->convert(ZvExprValue(types.int64Type(), qlonglong(1)));
    EXPECT_EQ(describe(one), "Color:1");
    EXPECT_EQ(describe(one.toString()), "string:B");
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("C"))).toString()), "string:C");
    // Numbers outside the enumerators are accepted as they are.
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("7"))).toString()), "string:7");
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("2.9")))), "Color:2");
    EXPECT_EQ(describe(color->convert(ZvExprValue(types.stringType(), QStringLiteral("c")))),
              "error:Unable to convert \"c\" to Color.");
    EXPECT_EQ(describe(one.toInt64()), "int64:1");

    try {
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
    out << ZvExprValue(types.int64Type(), qlonglong(5));
    EXPECT_EQ(out.str(), "(int64) 5");
    EXPECT_EQ(kindText(ENUM), "ENUM");
    EXPECT_EQ(kindText(99), "99");
}

} // namespace
