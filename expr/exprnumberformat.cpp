#include "expr/exprnumberformat.h"

#include "expr/detail/fixedtext.h"
#include "expr/exprbudget.h"
#include "expr/exprexception.h"
#include "expr/exproperators.h"
#include "expr/exprtypemgr.h"

#include <array>
#include <cmath>

namespace norda::config_toolkit::expressions {

namespace {

struct SiPrefix
{
    const char* multiple;
    const char16_t* displayTemplate;
};

// Largest first; the exponent of a multiple is 3 * (6 - position) - 9.
constexpr std::array<SiPrefix, 7> siPrefixes{{
    {"giga", u"%1 G"},
    {"mega", u"%1 M"},
    {"kilo", u"%1 k"},
    {"base", u"%1 "},
    {"milli", u"%1 m"},
    {"micro", u"%1 \u00B5"},
    {"nano", u"%1 n"},
}};

// x expressed in the prefix `to`, given in the multiple `from`: one division
// or multiplication by a power of ten, so figures round as little as possible.
double scaleBetween(double x, std::size_t from, std::size_t to)
{
    if (from == to)
        return x;
    // The powers of ten that separate two prefixes, exact as doubles: the
    // values std::pow gives, without computing them at every call.
    static constexpr std::array<double, siPrefixes.size()> powersOfThousand{1.0, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18};
    const double factor = powersOfThousand[to > from ? to - from : from - to];
    return to > from ? x * factor : x / factor;
}

int decimalsForDigits(double x, double digits)
{
    const double exponent = std::log10(x) - digits + 1e-8;
    if (!std::isfinite(exponent))
        return 0; // zero or negative frequencies: show whole numbers
    // QString::number takes an int; more decimals than a double holds add nothing.
    return int(std::min(std::abs(std::trunc(exponent)), 350.0));
}

QString formatTrimmedFixed(double x, int decimals)
{
    return detail::withoutTrailingFractionZeros(QString::number(x, 'f', decimals));
}

} // namespace

ZvExprValue formatSiMultiple(const ZvExprTypeMgr& types, const QString& name,
                             const std::vector<ZvExprValue>& arguments)
{
    const auto converted = convertFunctionArguments(name, arguments, {types.floatType(), types.stringType()}, 1);
    // Figures carry single precision on purpose: that is how they are shown.
    const double x = double(converted[0].value().toFloat());
    const QString multiple = converted.size() > 1 ? converted[1].text() : QStringLiteral("base");

    std::size_t from = siPrefixes.size();
    for (std::size_t i = 0; i < siPrefixes.size(); ++i) {
        if (multiple == QLatin1String(siPrefixes[i].multiple))
            from = i;
    }
    if (from == siPrefixes.size()) {
        return types.makeError(QStringLiteral("Unsupported SI multiple '%1' provided to function '%2'. Supported SI "
                                              "multiples: giga, mega, kilo, base, milli, micro, nano")
                                   .arg(multiple, name));
    }

    std::size_t chosen = siPrefixes.size() - 1;
    for (std::size_t i = 0; i < siPrefixes.size(); ++i) {
        if (scaleBetween(x, from, i) >= 1) {
            chosen = i;
            break;
        }
    }
    const QString text = QString::fromUtf16(siPrefixes[chosen].displayTemplate)
                             .arg(scaleBetween(x, from, chosen), 0, 'g', -1);
    chargeExprCharacters(text.size());
    return ZvExprValue(types.stringType(), text);
}

ZvExprValue formatFrequency(const ZvExprTypeMgr& types, const QString& name,
                            const std::vector<ZvExprValue>& arguments)
{
    const std::size_t count = arguments.size();
    if (count < 1 || count > 4)
        throw ZvExprException(QStringLiteral("Function \"%1\" requires 1-4 arguments").arg(name));

    double frequency = arguments[0].asFloat(name);
    const double tolerance = count > 1 ? arguments[1].asFloat(name) : 0.0;
    const bool showTolerance = count > 1 && tolerance > 0;

    QString unit = QStringLiteral("Hz");
    if (frequency >= 1000000) {
        frequency /= 1000000;
        unit = QStringLiteral("MHz");
    } else if (frequency >= 1000) {
        frequency /= 1000;
        unit = QStringLiteral("kHz");
    }

    int decimals = 3;
    if (count > 2)
        decimals = decimalsForDigits(frequency, double(int(arguments[2].asInt64(name))));
    else if (showTolerance)
        decimals = decimalsForDigits(frequency, std::ceil(std::log10(100 / tolerance) - 1e-8) + 2);

    QString text = formatTrimmedFixed(frequency, decimals) + u' ' + unit;
    if (showTolerance) {
        const double toleranceDigits = count > 3 ? double(int(arguments[3].asInt64(name))) : 2.0;
        text += QStringView(u" \u00B1 ");
        text += formatTrimmedFixed(tolerance, decimalsForDigits(tolerance, toleranceDigits));
        text += u'%';
    }
    chargeExprCharacters(text.size());
    return ZvExprValue(types.stringType(), text);
}

} // namespace norda::config_toolkit::expressions
