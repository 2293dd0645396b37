/*
 * Replaces HTML character references in a string by their characters, following Qt's HTML import.
 * The text is walked once: an '&' opens a search for a nearby ';', and what lies between goes to
 * readReference, which tries the name table first and then a number. Its answer steers the walk: a
 * character is already appended and the reference skipped, a non-reference leaves the '&' as text,
 * and a number without a character ends the call with no result. The name table is built on first
 * use and then shared.
 */
#include "toolkit/widgets/htmlreferences.h"

#include <QHash>

#include <iterator>

namespace varentek::lvx::shared_toolkit {

// Named: the library is built in unity sources.
namespace htmlreferences {

// The names Qt's import knows: HTML 4's, and a few more of its own.
struct NamedReference
{
    const char *name;
    char16_t character;
};

// Lookup is by exact case, so "Dagger" (U+2021) and "dagger" (U+2020) are separate entries, and
// AMP, GT, LT and QUOT stand beside their lower-case forms.
constexpr NamedReference namedReferences[] = {
    {"AElig", 0x00c6}, {"AMP", 0x0026}, {"Aacute", 0x00c1}, {"Acirc", 0x00c2}, {"Agrave", 0x00c0},
    {"Alpha", 0x0391}, {"Aring", 0x00c5}, {"Atilde", 0x00c3}, {"Auml", 0x00c4}, {"Beta", 0x0392},
    {"Ccedil", 0x00c7}, {"Chi", 0x03a7}, {"Dagger", 0x2021}, {"Delta", 0x0394}, {"ETH", 0x00d0},
    {"Eacute", 0x00c9}, {"Ecirc", 0x00ca}, {"Egrave", 0x00c8}, {"Epsilon", 0x0395}, {"Eta", 0x0397},
    {"Euml", 0x00cb}, {"GT", 0x003e}, {"Gamma", 0x0393}, {"Iacute", 0x00cd}, {"Icirc", 0x00ce},
    {"Igrave", 0x00cc}, {"Iota", 0x0399}, {"Iuml", 0x00cf}, {"Kappa", 0x039a}, {"LT", 0x003c},
    {"Lambda", 0x039b}, {"Mu", 0x039c}, {"Ntilde", 0x00d1}, {"Nu", 0x039d}, {"OElig", 0x0152},
    {"Oacute", 0x00d3}, {"Ocirc", 0x00d4}, {"Ograve", 0x00d2}, {"Omega", 0x03a9}, {"Omicron", 0x039f},
    {"Oslash", 0x00d8}, {"Otilde", 0x00d5}, {"Ouml", 0x00d6}, {"Phi", 0x03a6}, {"Pi", 0x03a0},
    {"Prime", 0x2033}, {"Psi", 0x03a8}, {"QUOT", 0x0022}, {"Rho", 0x03a1}, {"Scaron", 0x0160},
    {"Sigma", 0x03a3}, {"THORN", 0x00de}, {"Tau", 0x03a4}, {"Theta", 0x0398}, {"Uacute", 0x00da},
    {"Ucirc", 0x00db}, {"Ugrave", 0x00d9}, {"Upsilon", 0x03a5}, {"Uuml", 0x00dc}, {"Xi", 0x039e},
    {"Yacute", 0x00dd}, {"Yuml", 0x0178}, {"Zeta", 0x0396}, {"aacute", 0x00e1}, {"acirc", 0x00e2},
    {"acute", 0x00b4}, {"aelig", 0x00e6}, {"agrave", 0x00e0}, {"alefsym", 0x2135}, {"alpha", 0x03b1},
    {"amp", 0x0026}, {"and", 0x22a5}, {"ang", 0x2220}, {"apos", 0x0027}, {"aring", 0x00e5},
    {"asymp", 0x2248}, {"atilde", 0x00e3}, {"auml", 0x00e4}, {"bdquo", 0x201e}, {"beta", 0x03b2},
    {"brvbar", 0x00a6}, {"bull", 0x2022}, {"cap", 0x2229}, {"ccedil", 0x00e7}, {"cedil", 0x00b8},
    {"cent", 0x00a2}, {"chi", 0x03c7}, {"circ", 0x02c6}, {"clubs", 0x2663}, {"cong", 0x2245},
    {"copy", 0x00a9}, {"crarr", 0x21b5}, {"cup", 0x222a}, {"curren", 0x00a4}, {"dArr", 0x21d3},
    {"dagger", 0x2020}, {"darr", 0x2193}, {"deg", 0x00b0}, {"delta", 0x03b4}, {"diams", 0x2666},
    {"divide", 0x00f7}, {"eacute", 0x00e9}, {"ecirc", 0x00ea}, {"egrave", 0x00e8}, {"empty", 0x2205},
    {"emsp", 0x2003}, {"ensp", 0x2002}, {"epsilon", 0x03b5}, {"equiv", 0x2261}, {"eta", 0x03b7},
    {"eth", 0x00f0}, {"euml", 0x00eb}, {"euro", 0x20ac}, {"exist", 0x2203}, {"fnof", 0x0192},
    {"forall", 0x2200}, {"frac12", 0x00bd}, {"frac14", 0x00bc}, {"frac34", 0x00be}, {"frasl", 0x2044},
    {"gamma", 0x03b3}, {"ge", 0x2265}, {"gt", 0x003e}, {"hArr", 0x21d4}, {"harr", 0x2194},
    {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0x00ed}, {"icirc", 0x00ee}, {"iexcl", 0x00a1},
    {"igrave", 0x00ec}, {"image", 0x2111}, {"infin", 0x221e}, {"int", 0x222b}, {"iota", 0x03b9},
    {"iquest", 0x00bf}, {"isin", 0x2208}, {"iuml", 0x00ef}, {"kappa", 0x03ba}, {"lArr", 0x21d0},
    {"lambda", 0x03bb}, {"lang", 0x2329}, {"laquo", 0x00ab}, {"larr", 0x2190}, {"lceil", 0x2308},
    {"ldquo", 0x201c}, {"le", 0x2264}, {"lfloor", 0x230a}, {"lowast", 0x2217}, {"loz", 0x25ca},
    {"lrm", 0x200e}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x003c}, {"macr", 0x00af},
    {"mdash", 0x2014}, {"micro", 0x00b5}, {"middot", 0x00b7}, {"minus", 0x2212}, {"mu", 0x03bc},
    {"nabla", 0x2207}, {"nbsp", 0x00a0}, {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220b},
    {"not", 0x00ac}, {"notin", 0x2209}, {"nsub", 0x2284}, {"ntilde", 0x00f1}, {"nu", 0x03bd},
    {"oacute", 0x00f3}, {"ocirc", 0x00f4}, {"oelig", 0x0153}, {"ograve", 0x00f2}, {"oline", 0x203e},
    {"omega", 0x03c9}, {"omicron", 0x03bf}, {"oplus", 0x2295}, {"or", 0x22a6}, {"ordf", 0x00aa},
    {"ordm", 0x00ba}, {"oslash", 0x00f8}, {"otilde", 0x00f5}, {"otimes", 0x2297}, {"ouml", 0x00f6},
    {"para", 0x00b6}, {"part", 0x2202}, {"percnt", 0x0025}, {"permil", 0x2030}, {"perp", 0x22a5},
    {"phi", 0x03c6}, {"pi", 0x03c0}, {"piv", 0x03d6}, {"plusmn", 0x00b1}, {"pound", 0x00a3},
    {"prime", 0x2032}, {"prod", 0x220f}, {"prop", 0x221d}, {"psi", 0x03c8}, {"quot", 0x0022},
    {"rArr", 0x21d2}, {"radic", 0x221a}, {"rang", 0x232a}, {"raquo", 0x00bb}, {"rarr", 0x2192},
    {"rceil", 0x2309}, {"rdquo", 0x201d}, {"real", 0x211c}, {"reg", 0x00ae}, {"rfloor", 0x230b},
    {"rho", 0x03c1}, {"rlm", 0x200f}, {"rsaquo", 0x203a}, {"rsquo", 0x2019}, {"sbquo", 0x201a},
    {"scaron", 0x0161}, {"sdot", 0x22c5}, {"sect", 0x00a7}, {"shy", 0x00ad}, {"sigma", 0x03c3},
    {"sigmaf", 0x03c2}, {"sim", 0x223c}, {"spades", 0x2660}, {"sub", 0x2282}, {"sube", 0x2286},
    {"sum", 0x2211}, {"sup", 0x2283}, {"sup1", 0x00b9}, {"sup2", 0x00b2}, {"sup3", 0x00b3},
    {"supe", 0x2287}, {"szlig", 0x00df}, {"tau", 0x03c4}, {"there4", 0x2234}, {"theta", 0x03b8},
    {"thetasym", 0x03d1}, {"thinsp", 0x2009}, {"thorn", 0x00fe}, {"tilde", 0x02dc}, {"times", 0x00d7},
    {"trade", 0x2122}, {"uArr", 0x21d1}, {"uacute", 0x00fa}, {"uarr", 0x2191}, {"ucirc", 0x00fb},
    {"ugrave", 0x00f9}, {"uml", 0x00a8}, {"upsih", 0x03d2}, {"upsilon", 0x03c5}, {"uuml", 0x00fc},
    {"weierp", 0x2118}, {"xi", 0x03be}, {"yacute", 0x00fd}, {"yen", 0x00a5}, {"yuml", 0x00ff},
    {"zeta", 0x03b6}, {"zwj", 0x200d}, {"zwnj", 0x200c},
};

const QHash<QString, char16_t> &namedCharacters()
{
    // The lambda runs on the first call; the language makes that initialization happen once even
    // with several threads, and the table is not changed afterwards.
    static const QHash<QString, char16_t> named = [] {
        QHash<QString, char16_t> table;
        table.reserve(qsizetype(std::size(namedReferences)));
        for (const NamedReference &reference : namedReferences)
            table.insert(QString::fromLatin1(reference.name), reference.character);
        return table;
    }();
    return named;
}

// Qt reads the numbers 0x80 to 0x9f as the letters Windows' Latin-1 puts
// there, as browsers do.
constexpr char16_t windowsLatin1High[0x20] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

// The letters between '&' and ';' Qt reads as a reference at most.
constexpr qsizetype longestReferenceLetters = 8;

// What the reference `name` (between '&' and ';') stands for: a character,
// no reference (an '&' stays), or a number that names no character.
enum class Reading { Character, NoReference, NoCharacter };

// Appends to `out` just when it returns Character; with the other two results `out` is as it was,
// so the caller can still add the '&' itself.
Reading readReference(QStringView name, QString &out)
{
    if (const auto found = namedCharacters().constFind(name.toString()); found != namedCharacters().cend()) {
        out += QChar(*found);
        return Reading::Character;
    }
    // A number needs '#' and something after it. The size check also makes digits[0] below valid:
    // "#" alone stops here.
    if (name.size() < 2 || name[0] != u'#')
        return Reading::NoReference;
    QStringView digits = name.mid(1);
    int base = 10;
    if (digits[0] == u'x' || digits[0] == u'X') {
        // With "#x" nothing is left here, the conversion below fails and the text is no reference.
        digits = digits.mid(1);
        base = 16;
    }
    // The same reading of a number as Qt's, signs and prefixes alike.
    bool ok = false;
    // The caller passes at most eight letters, so the value cannot overflow: "#9999999" and
    // "#xffffff" are the largest plain forms.
    uint code = digits.toUInt(&ok, base);
    if (!ok)
        return Reading::NoReference;
    // "#128" gives 0x80, index 0, and so U+20AC; "#x99" gives index 25 and U+2122. 0x81 maps to
    // itself.
    if (code >= 0x80 && code < 0xa0)
        code = windowsLatin1High[code - 0x80];
    // "#xffffff" is 16777215, past 0x10ffff, and ends here, as do "#0" and "#xd800".
    if (code == 0 || code > 0x10ffff || QChar::isSurrogate(code))
        return Reading::NoCharacter;
    const char32_t character = code;
    // Above U+FFFF this appends two UTF-16 units: "#x1f600" becomes a surrogate pair.
    out += QString::fromUcs4(&character, 1);
    return Reading::Character;
}

} // namespace htmlreferences

std::optional<QString> resolvedHtmlReferences(QStringView raw)
{
    using namespace htmlreferences;
    if (!raw.contains(u'&'))
        return raw.toString();
    QString out;
    // A reference is longer than what it becomes ("&lt;" shrinks from four units to one), so the
    // result never outgrows the raw text.
    out.reserve(raw.size());
    for (qsizetype at = 0; at < raw.size(); ++at) {
        if (raw[at] != u'&') {
            out += raw[at];
            continue;
        }
        // Qt's reference ends at its ';', within a few letters and before
        // any space.
        qsizetype end = at + 1;
        // Counted from the '&', eight letters put the ';' at distance nine: "&thetasym;" still
        // fits. With nine letters the search stops at distance ten and the test below refuses it.
        while (end < raw.size() && end - at <= longestReferenceLetters + 1 && raw[end] != u';' && !raw[end].isSpace())
            ++end;
        // The distance must also exceed one, or "&;" would be read as an empty name.
        if (end < raw.size() && raw[end] == u';' && end - at > 1 && end - at <= longestReferenceLetters + 1) {
            switch (readReference(raw.mid(at + 1, end - at - 1), out)) {
            case Reading::Character:
                // Moves to the ';', and the loop's own step then goes past it. The `continue`
                // belongs to the loop, not the switch.
                at = end;
                continue;
            case Reading::NoCharacter:
                // Drops what was resolved so far: one such number voids the whole text.
                return std::nullopt;
            case Reading::NoReference:
                break;
            }
        }
        // Just the '&' is taken, and the letters after it are read afresh. In "&a&amp;" the first
        // try reads "a&amp", an unknown name; the '&' stays, 'a' follows, and "&amp;" is then
        // resolved, giving "&a&".
        out += u'&';
    }
    return out;
}

} // namespace varentek::lvx::shared_toolkit
