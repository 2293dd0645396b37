/*
 * Checks the texts made of numbers with an SI prefix and of frequencies with a tolerance,
 * evaluated through the full fixture. One table holds rounding, choice of the prefix, optional
 * arguments and error messages.
 */
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;
using exprtest::ExpressionFixture;

namespace {

// The second argument of formatSiMultiple names the multiple the number is given in: 1500 milli is
// 1.5, shown with an empty prefix after the blank. Zero and negative numbers end at the smallest
// multiple, so -5 becomes -5e+09 n. For formatFrequency the arguments after the frequency are the
// tolerance in percent, left out when 0, and the significant digits of each: 12345678 with 4
// digits gives 12.35 MHz.
TEST(ExprNumberFormatTest, FormatsSiMultiplesAndFrequencies)
{
    ExpressionFixture fixture;
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"formatSiMultiple(1500)", "string:1.5 k"},
        {"formatSiMultiple(1500, \"milli\")", "string:1.5 "},
        {"formatSiMultiple(0.00047, \"base\")", "string:470 µ"},
        {"formatSiMultiple(2, \"giga\")", "string:2 G"},
        {"formatSiMultiple(999, \"nano\")", "string:999 n"},
        {"formatSiMultiple(0)", "string:0 n"},
        {"formatSiMultiple(-5)", "string:-5e+09 n"},
        {"formatSiMultiple(123456789)", "string:123.457 M"},
        {"formatSiMultiple(1.234565)", "string:1.23457 "}, // single precision: as a double it reads 1.23456
        {"formatSiMultiple(1, \"Kilo\")",
         "error:Unsupported SI multiple 'Kilo' provided to function 'formatSiMultiple'. Supported SI multiples: giga, "
         "mega, kilo, base, milli, micro, nano"},
        {"formatSiMultiple()", "error:Expected 1-2 arguments for formatSiMultiple but got 0"},
        {"formatFrequency(48000000)", "string:48 MHz"},
        {"formatFrequency(32768)", "string:32.768 kHz"},
        {"formatFrequency(100)", "string:100 Hz"},
        {"formatFrequency(24000000, 0.5)", "string:24 MHz ± 0.5%"},
        {"formatFrequency(24000000, 0)", "string:24 MHz"},
        {"formatFrequency(12345678, 0, 4)", "string:12.35 MHz"},
        {"formatFrequency(8000000, 2.5)", "string:8 MHz ± 2.5%"},
        {"formatFrequency(8000000, 0.123456, 3, 3)", "string:8 MHz ± 0.123%"},
        {"formatFrequency(0, 1)", "string:0 Hz ± 1%"},
        {"formatFrequency(1, 2, 3, 4, 5)", "error:Function \"formatFrequency\" requires 1-4 arguments"},
        {"formatFrequency(\"fast\")",
         "error:float expected for operator formatFrequency: Unable to convert \"fast\" to float."},
        {"formatFrequency(nosuch)", "error:Undefined identifier \"nosuch\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected texts hold µ and ±, which take several bytes in UTF-8, so they must be
        // decoded before they are compared.
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

} // namespace
