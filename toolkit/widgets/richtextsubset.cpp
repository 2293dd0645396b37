#include "toolkit/widgets/richtextsubset.h"

#include "toolkit/widgets/htmlreferences.h"
#include "toolkit/widgets/richtextletters.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace varentek::lvx::shared_toolkit {

// In a namespace of their own: the library is built in unity sources.
namespace subset {

// Lengths outside text may set. Qt lays out a margin, padding or line of
// thousands of pixels for many seconds, and a label grows its window to hold
// it: descriptions need a few lines' worth.
constexpr qreal longestSpacing = 64;
// A line's height: the largest letters' (the rebuild's largest font size).
constexpr qreal tallestLine = 96;
// A width or a height set in pixels: the side of the largest picture.
constexpr qreal longestFixedLength = 2048;
// Letters past a large heading's size.
constexpr qreal largestFontPixels = 96;
// Indent levels of a block or a list; Qt indents 40 pixels a level.
constexpr int deepestIndent = 8;
// A table cell spans at most as many rows or columns: Qt makes every row and
// column a cell spans.
constexpr int widestSpan = 64;
// The letters of a character reference, to its ';': the longest Qt knows
// (`&thetasym;`, `&#x10ffff;`) and a few more.
constexpr int longestReference = 12;
// A style value kept as it is, not judged further: colours, font names.
constexpr qsizetype longestPlainValue = 256;

// The elements Qt's import knows; others go, their text kept.
const QSet<QString> &knownElements()
{
    static const QSet<QString> known{
        QStringLiteral("a"),     QStringLiteral("address"), QStringLiteral("b"),     QStringLiteral("big"),
        QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("br"),  QStringLiteral("caption"),
        QStringLiteral("center"), QStringLiteral("cite"),  QStringLiteral("code"),  QStringLiteral("dd"),
        QStringLiteral("dfn"),   QStringLiteral("div"),     QStringLiteral("dl"),    QStringLiteral("dt"),
        QStringLiteral("em"),    QStringLiteral("font"),    QStringLiteral("h1"),    QStringLiteral("h2"),
        QStringLiteral("h3"),    QStringLiteral("h4"),      QStringLiteral("h5"),    QStringLiteral("h6"),
        QStringLiteral("head"),  QStringLiteral("hr"),      QStringLiteral("html"),  QStringLiteral("i"),
        QStringLiteral("img"),   QStringLiteral("kbd"),     QStringLiteral("li"),    QStringLiteral("nobr"),
        QStringLiteral("ol"),    QStringLiteral("p"),       QStringLiteral("pre"),   QStringLiteral("qt"),
        QStringLiteral("s"),     QStringLiteral("samp"),    QStringLiteral("small"), QStringLiteral("span"),
        QStringLiteral("strong"), QStringLiteral("sub"),    QStringLiteral("sup"),   QStringLiteral("table"),
        QStringLiteral("tbody"), QStringLiteral("td"),      QStringLiteral("tfoot"), QStringLiteral("th"),
        QStringLiteral("thead"), QStringLiteral("title"),   QStringLiteral("tr"),    QStringLiteral("tt"),
        QStringLiteral("u"),     QStringLiteral("ul"),      QStringLiteral("var"),
    };
    return known;
}

bool isVoidElement(const QString &name)
{
    return name == u"br" || name == u"hr" || name == u"img";
}

// Elements whose text is no text of the document: left out with it.
bool isRawTextElement(const QString &name)
{
    return name == u"style" || name == u"script";
}

bool isTablePart(const QString &name)
{
    return name == u"tr" || name == u"td" || name == u"th" || name == u"thead" || name == u"tbody"
           || name == u"tfoot" || name == u"caption";
}

// Elements that close an open paragraph, as Qt's import closes it.
bool closesParagraph(const QString &name)
{
    static const QSet<QString> blocks{
        QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("ul"), QStringLiteral("ol"),
        QStringLiteral("dl"), QStringLiteral("table"), QStringLiteral("pre"), QStringLiteral("blockquote"),
        QStringLiteral("h1"), QStringLiteral("h2"),  QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"),  QStringLiteral("hr"), QStringLiteral("center"),
        QStringLiteral("address"),
    };
    return blocks.contains(name);
}

// Elements whose start or end ends a block, and with it what text left
// open of its embeddings and isolates.
bool endsBlock(const QString &name)
{
    return closesParagraph(name) || isTablePart(name) || name == u"li" || name == u"dt" || name == u"dd"
           || name == u"br" || name == u"body" || name == u"html";
}

// The letter a character reference in text stands for, from its letters
// between '&' and ';', where it may be a mark or a bidirectional control:
// others stand for a letter like any other.
char32_t referencedLetter(QStringView reference)
{
    if (reference == u"zwj")
        return 0x200d;
    if (reference == u"zwnj")
        return 0x200c;
    if (!reference.startsWith(u'#'))
        return u'&';
    const bool hex = reference.size() > 1 && (reference[1] == u'x' || reference[1] == u'X');
    bool ok = false;
    const uint code = reference.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    return ok ? char32_t(code) : u'&';
}

// For an element that closes an open one of its kind (a list item the item
// before it), those kinds and the elements that end the search.
struct ImplicitClose
{
    QStringList closes;
    QStringList within;
};

const ImplicitClose *implicitCloseOf(const QString &name)
{
    static const QHash<QString, ImplicitClose> rules{
        {QStringLiteral("li"), {{QStringLiteral("li")}, {QStringLiteral("ul"), QStringLiteral("ol")}}},
        {QStringLiteral("dt"), {{QStringLiteral("dt"), QStringLiteral("dd")}, {QStringLiteral("dl")}}},
        {QStringLiteral("dd"), {{QStringLiteral("dt"), QStringLiteral("dd")}, {QStringLiteral("dl")}}},
        {QStringLiteral("td"), {{QStringLiteral("td"), QStringLiteral("th")}, {QStringLiteral("tr"), QStringLiteral("table")}}},
        {QStringLiteral("th"), {{QStringLiteral("td"), QStringLiteral("th")}, {QStringLiteral("tr"), QStringLiteral("table")}}},
        {QStringLiteral("tr"), {{QStringLiteral("tr")}, {QStringLiteral("table")}}},
        {QStringLiteral("thead"), {{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")}, {QStringLiteral("table")}}},
        {QStringLiteral("tbody"), {{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")}, {QStringLiteral("table")}}},
        {QStringLiteral("tfoot"), {{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")}, {QStringLiteral("table")}}},
    };
    const auto found = rules.constFind(name);
    return found == rules.cend() ? nullptr : &*found;
}

QString escapedAttribute(const QString &value)
{
    QString escaped = value.toHtmlEscaped();
    return escaped;
}

// An attribute value as Qt reads it: an '&' that starts no reference Qt
// knows is an '&', as to Qt. Written again escaped, Qt reads what was judged
// here. Nothing when a reference names no character.
std::optional<QString> decodedAttribute(QStringView raw)
{
    return resolvedHtmlReferences(raw);
}

// == Style ==

// A number with its unit, as a style writes a length.
struct Length
{
    qreal value = 0;
    QString unit;
};

std::optional<Length> lengthOf(const QString &token)
{
    qsizetype split = 0;
    while (split < token.size()
           && (token[split].isDigit() || token[split] == u'.' || (split == 0 && (token[split] == u'-' || token[split] == u'+'))))
        ++split;
    if (split == 0)
        return std::nullopt;
    bool ok = false;
    const qreal value = token.left(split).toDouble(&ok);
    const QString unit = token.mid(split).toLower();
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    static const QStringList units{QString(), QStringLiteral("px"), QStringLiteral("pt"), QStringLiteral("em"),
                                   QStringLiteral("ex"), QStringLiteral("%")};
    if (!units.contains(unit))
        return std::nullopt;
    return Length{value, unit};
}

// How long a property's lengths may be, in pixels and in percent, and
// whether they may be negative.
struct LengthBound
{
    qreal pixels;
    qreal percent;
    bool negative = false;
};

// `length` within `bound`; a point is three quarters of a pixel, an em or
// an ex taken as a sixteenth of the longest length.
QString boundedLength(const Length &length, const LengthBound &bound)
{
    qreal most = bound.pixels;
    if (length.unit == u"pt")
        most = bound.pixels * 3 / 4;
    else if (length.unit == u"em" || length.unit == u"ex")
        most = bound.pixels / 16;
    else if (length.unit == u"%")
        most = bound.percent;
    const qreal value = std::clamp(length.value, bound.negative ? -most : 0.0, most);
    return QString::number(value) + length.unit;
}

// A value of lengths and words (`1px solid red`): each length within
// `bound`, the words as they are. Nothing when a length has a unit Qt may
// read otherwise.
std::optional<QString> boundedLengths(const QString &value, const LengthBound &bound)
{
    QStringList tokens = value.split(u' ', Qt::SkipEmptyParts);
    for (QString &token : tokens) {
        if (!token.front().isDigit() && token.front() != u'.' && token.front() != u'-' && token.front() != u'+')
            continue;
        const std::optional<Length> length = lengthOf(token);
        if (!length)
            return std::nullopt;
        token = boundedLength(*length, bound);
    }
    return tokens.join(u' ');
}

std::optional<QString> boundedCount(const QString &value, int most)
{
    bool ok = false;
    const int count = value.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return QString::number(std::clamp(count, 0, most));
}

// Properties whose lengths are bounded.
const QHash<QString, LengthBound> &boundedProperties()
{
    static const LengthBound spacing{longestSpacing, 100, true};
    static const LengthBound padding{longestSpacing, 100};
    static const LengthBound border{longestSpacing, 0};
    static const LengthBound side{longestFixedLength, 100};
    static const QHash<QString, LengthBound> bounds{
        {QStringLiteral("margin"), spacing},
        {QStringLiteral("margin-top"), spacing},
        {QStringLiteral("margin-right"), spacing},
        {QStringLiteral("margin-bottom"), spacing},
        {QStringLiteral("margin-left"), spacing},
        {QStringLiteral("text-indent"), spacing},
        {QStringLiteral("letter-spacing"), spacing},
        {QStringLiteral("word-spacing"), spacing},
        {QStringLiteral("padding"), padding},
        {QStringLiteral("padding-top"), padding},
        {QStringLiteral("padding-right"), padding},
        {QStringLiteral("padding-bottom"), padding},
        {QStringLiteral("padding-left"), padding},
        {QStringLiteral("border"), border},
        {QStringLiteral("border-width"), border},
        {QStringLiteral("border-top"), border},
        {QStringLiteral("border-right"), border},
        {QStringLiteral("border-bottom"), border},
        {QStringLiteral("border-left"), border},
        {QStringLiteral("border-top-width"), border},
        {QStringLiteral("border-right-width"), border},
        {QStringLiteral("border-bottom-width"), border},
        {QStringLiteral("border-left-width"), border},
        {QStringLiteral("line-height"), {tallestLine, 400}},
        {QStringLiteral("width"), side},
        {QStringLiteral("height"), side},
        {QStringLiteral("font-size"), {largestFontPixels, 600}},
    };
    return bounds;
}

// Properties kept as they are: they set the look of the text, not its size.
const QSet<QString> &plainProperties()
{
    static const QSet<QString> plain{
        QStringLiteral("color"),          QStringLiteral("background-color"),
        QStringLiteral("font-family"),    QStringLiteral("font-weight"),
        QStringLiteral("font-style"),     QStringLiteral("font-variant"),
        QStringLiteral("text-decoration"), QStringLiteral("text-align"),
        QStringLiteral("vertical-align"), QStringLiteral("text-transform"),
        QStringLiteral("list-style-type"), QStringLiteral("list-style"),
        QStringLiteral("border-style"),   QStringLiteral("border-color"),
        QStringLiteral("border-collapse"), QStringLiteral("border-top-style"),
        QStringLiteral("border-right-style"), QStringLiteral("border-bottom-style"),
        QStringLiteral("border-left-style"), QStringLiteral("border-top-color"),
        QStringLiteral("border-right-color"), QStringLiteral("border-bottom-color"),
        QStringLiteral("border-left-color"), QStringLiteral("float"),
        QStringLiteral("direction"),      QStringLiteral("-qt-paragraph-type"),
        QStringLiteral("-qt-list-number-prefix"), QStringLiteral("-qt-list-number-suffix"),
    };
    return plain;
}

// A style's declarations, split where no quote or bracket holds the ';'.
QStringList declarationsOf(const QString &style)
{
    QStringList declarations;
    QChar quote;
    int brackets = 0;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= style.size(); ++at) {
        const QChar c = at < style.size() ? style[at] : QChar(u';');
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            ++brackets;
        } else if (c == u')') {
            brackets = std::max(0, brackets - 1);
        } else if (c == u';' && brackets == 0) {
            declarations << style.mid(start, at - start);
            start = at + 1;
        }
    }
    return declarations;
}

QString withoutComments(const QString &style)
{
    QString kept;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = style.indexOf(QLatin1String("/*"), at);
        if (open < 0)
            break;
        kept += QStringView(style).mid(at, open - at);
        const qsizetype close = style.indexOf(QLatin1String("*/"), open + 2);
        if (close < 0)
            return kept;
        at = close + 2;
    }
    kept += QStringView(style).mid(at);
    return kept;
}

bool isPictureReference(const QString &value)
{
    return value.contains(QLatin1String("url("), Qt::CaseInsensitive);
}

// == The writer ==

class SubsetWriter
{
public:
    SubsetWriter(const QString &text, const RichTextSubsetRules &rules) : m_text(text), m_rules(rules)
    {
        m_out.reserve(text.size() + text.size() / longestUnbrokenRun + 16);
    }

    QString write()
    {
        qsizetype at = 0;
        while (at < m_text.size()) {
            const qsizetype open = m_text.indexOf(u'<', at);
            writeText(at, open < 0 ? m_text.size() : open);
            if (open < 0 || m_cut)
                break;
            endReference();
            at = markupAt(open);
        }
        // What is open ends here: the text may be joined to others.
        m_out += m_streamSafe.closedAtBlockEnd();
        closeOpenPast(0);
        if (m_cut)
            m_out += QLatin1String("<p>") + cutTextNote().toHtmlEscaped() + QLatin1String("</p>");
        return m_out;
    }

private:
    struct Attribute
    {
        QString name;
        QStringView value;
    };

    // Copies text, with a break allowed after each run of longestUnbrokenRun
    // letters; a character reference is one letter. Letters go through the
    // stream-safe filter, a reference as the letter it stands for.
    void writeText(qsizetype from, qsizetype to)
    {
        const QStringView text = QStringView(m_text).left(to);
        for (qsizetype at = from; at < to;) {
            const TextLetter letter = textLetterAt(text, at);
            // Letters are code points: one of two halves is kept whole.
            if (m_letters >= mostRichTextLetters) {
                m_cut = true;
                return;
            }
            const QStringView written = text.mid(at, letter.width);
            at += letter.width;
            const QChar c = letter.width == 1 ? written[0] : QChar();
            if (m_referenceStart >= 0 && m_referenceLeft > 0 && (c.isLetterOrNumber() || c == u'#')) {
                countLetter(LetterKind::Plain);
                m_out += c;
                --m_referenceLeft;
                ++m_referenceHeld;
                continue;
            }
            if (m_referenceStart >= 0 && m_referenceLeft > 0 && c == u';') {
                keepReference();
                continue;
            }
            endReference();
            // An ampersand is judged as the letter its reference stands for
            // when the reference ends.
            const bool startsReference = c == u'&';
            if (!startsReference && !m_streamSafe.keeps(letter.code))
                continue;
            const LetterKind kind = startsReference ? LetterKind::Plain : letterKindOf(letter.code);
            countLetter(kind);
            if (c.isSpace()) {
                m_run = 0;
            } else if (kind == LetterKind::Plain && ++m_run > longestUnbrokenRun) {
                m_out += QChar(0x200b);
                m_run = 1;
            }
            if (startsReference) {
                m_referenceStart = m_out.size();
                m_referenceLeft = longestReference;
            }
            m_out += written;
        }
    }

    // A letter written: what the text's letters are charged. Marks and
    // bidirectional controls cost Qt's layout more than other letters.
    void countLetter(LetterKind kind)
    {
        ++m_letters;
        m_marks += kind == LetterKind::Mark ? 1 : 0;
        m_bidiControls += kind == LetterKind::BidiControl ? 1 : 0;
    }

    // A character reference ended by its ';': it stays when the letter it
    // stands for does.
    void keepReference()
    {
        const qsizetype start = m_referenceStart;
        const char32_t letter = referencedLetter(QStringView(m_out).mid(start + 1));
        m_referenceStart = -1;
        m_referenceLeft = 0;
        m_referenceHeld = 0;
        if (!m_streamSafe.keeps(letter)) {
            m_letters -= m_out.size() - start;
            m_out.truncate(start);
            return;
        }
        m_out += u';';
        const LetterKind kind = letterKindOf(letter);
        countLetter(kind);
        // Only plain letters make a run, as when written themselves.
        if (kind != LetterKind::Plain)
            m_run = std::max(0, m_run - 1);
    }

    // An ampersand whose letters end without a ';' within a reference's
    // length, or at markup, starts no reference Qt reads: its letters are
    // text, and count towards the run.
    void endReference()
    {
        if (m_referenceStart >= 0)
            m_streamSafe.keeps(u'&');
        m_referenceStart = -1;
        m_run += m_referenceHeld;
        m_referenceHeld = 0;
        m_referenceLeft = 0;
    }

    // Handles the markup that starts at `open`; where the text goes on.
    qsizetype markupAt(qsizetype open)
    {
        const QStringView rest = QStringView(m_text).mid(open);
        if (rest.startsWith(u"<!--")) {
            const qsizetype close = m_text.indexOf(QLatin1String("-->"), open + 4);
            return close < 0 ? m_text.size() : close + 3;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?"))
            return tagEnd(open);
        const bool closing = rest.startsWith(u"</");
        const qsizetype nameStart = open + (closing ? 2 : 1);
        if (nameStart >= m_text.size() || !m_text[nameStart].isLetter()) {
            m_out += QLatin1String("&lt;");
            ++m_run;
            return open + 1;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < m_text.size() && (m_text[nameEnd].isLetterOrNumber() || m_text[nameEnd] == u'-'))
            ++nameEnd;
        const QString name = m_text.mid(nameStart, nameEnd - nameStart).toLower();
        if (endsBlock(name))
            m_out += m_streamSafe.closedAtBlockEnd();
        if (closing) {
            const qsizetype end = tagEnd(nameEnd);
            writeEndTag(name);
            return end;
        }
        std::vector<Attribute> attributes;
        const qsizetype end = readAttributes(nameEnd, attributes);
        if (isRawTextElement(name)) {
            const qsizetype close = m_text.indexOf(QLatin1String("</") + name, end, Qt::CaseInsensitive);
            return close < 0 ? m_text.size() : tagEnd(close);
        }
        writeStartTag(name, attributes);
        return end;
    }

    // Past the '>' of the tag at `from`; a quoted value may hold a '>'.
    qsizetype tagEnd(qsizetype from) const
    {
        QChar quote;
        for (qsizetype at = from; at < m_text.size(); ++at) {
            const QChar c = m_text[at];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                return at + 1;
            }
        }
        return m_text.size();
    }

    // Reads the attributes from `from` to the tag's end; past its '>'.
    qsizetype readAttributes(qsizetype from, std::vector<Attribute> &attributes) const
    {
        const QStringView text(m_text);
        qsizetype at = from;
        while (at < text.size()) {
            while (at < text.size() && (text[at].isSpace() || text[at] == u'/'))
                ++at;
            if (at >= text.size())
                break;
            if (text[at] == u'>')
                return at + 1;
            const qsizetype nameStart = at;
            while (at < text.size() && !text[at].isSpace() && text[at] != u'=' && text[at] != u'>' && text[at] != u'/')
                ++at;
            Attribute attribute{text.mid(nameStart, at - nameStart).toString().toLower(), {}};
            while (at < text.size() && text[at].isSpace())
                ++at;
            if (at < text.size() && text[at] == u'=') {
                ++at;
                while (at < text.size() && text[at].isSpace())
                    ++at;
                if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
                    const QChar quote = text[at];
                    const qsizetype close = text.indexOf(quote, at + 1);
                    const qsizetype valueEnd = close < 0 ? text.size() : close;
                    attribute.value = text.mid(at + 1, valueEnd - at - 1);
                    at = close < 0 ? text.size() : close + 1;
                } else {
                    const qsizetype valueStart = at;
                    while (at < text.size() && !text[at].isSpace() && text[at] != u'>')
                        ++at;
                    attribute.value = text.mid(valueStart, at - valueStart);
                }
            }
            if (!attribute.name.isEmpty())
                attributes.push_back(std::move(attribute));
        }
        return text.size();
    }

    int openTables() const
    {
        return int(std::count_if(m_open.cbegin(), m_open.cend(), [](const QString &name) { return name == u"table"; }));
    }

    // Closes what `name` closes without saying so (a list item the item
    // before it, with all that item holds), writing the end tags: Qt's
    // import closes a list item only when it is the innermost element, and
    // what it left open would nest deeper than the scan counts.
    void closeImplicitly(const QString &name)
    {
        if (!m_open.empty() && m_open.back() == u"p" && closesParagraph(name))
            closeOpenPast(m_open.size() - 1);
        const ImplicitClose *rule = implicitCloseOf(name);
        if (!rule)
            return;
        for (auto open = m_open.size(); open-- > 0;) {
            if (rule->within.contains(m_open[open]))
                return;
            if (rule->closes.contains(m_open[open])) {
                closeOpenPast(open);
                return;
            }
        }
    }

    // Closes the open elements past the first `kept`, innermost first.
    void closeOpenPast(std::size_t kept)
    {
        while (m_open.size() > kept) {
            m_out += QLatin1String("</") + m_open.back() + u'>';
            m_open.pop_back();
        }
    }

    void writeStartTag(const QString &name, const std::vector<Attribute> &attributes)
    {
        if (!knownElements().contains(name))
            return;
        // The parts of a table left out go with it, until it ends.
        if (m_tablesLeftOut > 0 && (name == u"table" || isTablePart(name))) {
            m_tablesLeftOut += name == u"table" ? 1 : 0;
            return;
        }
        if (name == u"img" && ++m_pictures > m_rules.mostPictures)
            return;
        closeImplicitly(name);
        const bool tooMany = ++m_elements > mostRichTextElements;
        const bool tooDeep = !isVoidElement(name) && qsizetype(m_open.size()) >= mostNestedElements;
        if (name == u"table" && (tooMany || tooDeep || openTables() >= mostNestedTables)) {
            ++m_tablesLeftOut;
            return;
        }
        if (tooMany || tooDeep) {
            if (!isVoidElement(name))
                ++m_leftOut[name];
            return;
        }
        if (!isVoidElement(name))
            m_open.push_back(name);
        m_out += u'<' + name;
        QString style;
        for (const Attribute &attribute : attributes) {
            if (attribute.name == u"style") {
                if (const std::optional<QString> decoded = decodedAttribute(attribute.value))
                    style += keptStyle(*decoded);
            } else if (const std::optional<QString> kept = keptAttribute(name, attribute)) {
                m_out += u' ' + attribute.name + QLatin1String("=\"") + escapedAttribute(*kept) + u'"';
            }
        }
        // Lines kept whole would make a window as wide as the longest.
        if (name == u"pre")
            style += QLatin1String("white-space: pre-wrap;");
        else if (name == u"nobr")
            style += QLatin1String("white-space: normal;");
        if (!style.isEmpty())
            m_out += QLatin1String(" style=\"") + escapedAttribute(style) + u'"';
        m_out += u'>';
    }

    void writeEndTag(const QString &name)
    {
        if (name == u"table" && m_tablesLeftOut > 0) {
            --m_tablesLeftOut;
            return;
        }
        if (m_tablesLeftOut > 0 && isTablePart(name))
            return;
        if (const auto leftOut = m_leftOut.find(name); leftOut != m_leftOut.end() && *leftOut > 0) {
            --*leftOut;
            return;
        }
        // Only an element that is open closes: a stray end tag would close
        // another to Qt.
        for (auto open = m_open.size(); open-- > 0;) {
            if (m_open[open] == name) {
                m_open.resize(open);
                m_out += QLatin1String("</") + name + u'>';
                return;
            }
        }
    }

    std::optional<QString> keptAttribute(const QString &element, const Attribute &attribute)
    {
        const QString &name = attribute.name;
        const std::optional<QString> value = decodedAttribute(attribute.value);
        if (!value)
            return std::nullopt;
        if (name == u"href") {
            if (!m_rules.isKeptLink || !m_rules.isKeptLink(QUrl(*value)))
                return std::nullopt;
            return value;
        }
        if (name == u"background") {
            if (++m_backgrounds > m_rules.mostPictures)
                return std::nullopt;
            return value;
        }
        if (name == u"width" || name == u"height") {
            // A picture's size is judged with the picture itself.
            if (element == u"img")
                return value;
            const std::optional<Length> length = lengthOf(value->trimmed());
            if (!length || !(length->unit.isEmpty() || length->unit == u"px" || length->unit == u"%"))
                return std::nullopt;
            return boundedLength(*length, {longestFixedLength, 100});
        }
        if (name == u"border" || name == u"cellspacing" || name == u"cellpadding") {
            const std::optional<Length> length = lengthOf(value->trimmed());
            if (!length || !length->unit.isEmpty())
                return std::nullopt;
            return boundedLength(*length, {longestSpacing, 0});
        }
        if (name == u"colspan" || name == u"rowspan")
            return boundedCount(*value, widestSpan);
        static const QSet<QString> plain{
            QStringLiteral("src"),   QStringLiteral("alt"),   QStringLiteral("name"),  QStringLiteral("align"),
            QStringLiteral("valign"), QStringLiteral("bgcolor"), QStringLiteral("color"), QStringLiteral("face"),
            QStringLiteral("size"),  QStringLiteral("type"),  QStringLiteral("start"), QStringLiteral("value"),
            QStringLiteral("dir"),
        };
        if (plain.contains(name) && (name == u"src" || value->size() <= longestPlainValue))
            return value;
        return std::nullopt;
    }

    // The declarations of a style that stay, each bounded.
    QString keptStyle(const QString &style)
    {
        QString kept;
        for (const QString &declaration : declarationsOf(withoutComments(style))) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon < 0)
                continue;
            const QString property = declaration.left(colon).trimmed().toLower();
            QString value = declaration.mid(colon + 1).trimmed();
            // An escape may spell anything to Qt's style reader.
            if (value.contains(u'\\'))
                continue;
            if (value.endsWith(QLatin1String("!important"), Qt::CaseInsensitive))
                value = value.chopped(10).trimmed();
            if (const std::optional<QString> bounded = keptValue(property, value))
                kept += property + QLatin1String(": ") + *bounded + u';';
        }
        return kept;
    }

    std::optional<QString> keptValue(const QString &property, const QString &value)
    {
        if (property == u"background-image" || (property == u"background" && isPictureReference(value))) {
            if (++m_backgrounds > m_rules.mostPictures)
                return std::nullopt;
            return value;
        }
        if (isPictureReference(value) || value.size() > longestPlainValue)
            return std::nullopt;
        if (const auto bound = boundedProperties().constFind(property); bound != boundedProperties().cend())
            return boundedLengths(value, *bound);
        if (property == u"-qt-block-indent" || property == u"-qt-list-indent")
            return boundedCount(value, deepestIndent);
        if (property == u"white-space") {
            const QString mode = value.toLower();
            if (mode == u"pre")
                return QStringLiteral("pre-wrap");
            if (mode == u"nowrap")
                return QStringLiteral("normal");
            return value;
        }
        if (property == u"background" || plainProperties().contains(property))
            return value;
        return std::nullopt;
    }

    const QString &m_text;
    const RichTextSubsetRules &m_rules;
    QString m_out;
    // The elements open, innermost last.
    std::vector<QString> m_open;
    // Elements left out for their depth or number, by name: their end tags
    // go too.
    QHash<QString, int> m_leftOut;
    // Tables left out and open: their rows and cells go with them.
    int m_tablesLeftOut = 0;
    qint64 m_elements = 0;
    qint64 m_pictures = 0;
    qint64 m_backgrounds = 0;
    int m_run = 0;
    // The letters of text written, and whether the text was cut after them.
    qsizetype m_letters = 0;
    bool m_cut = false;
    // Of those letters, the marks and the bidirectional controls.
    qsizetype m_marks = 0;
    qsizetype m_bidiControls = 0;
    StreamSafeLetters m_streamSafe;
    // Where the character reference being copied starts in what is written
    // (-1: none), the letters it may still hold, and those it holds.
    qsizetype m_referenceStart = -1;
    int m_referenceLeft = 0;
    int m_referenceHeld = 0;
};

} // namespace subset

QString cutTextNote()
{
    return QCoreApplication::translate("RichTextSubset", "The rest of this text is not shown: it is longer than %1 letters.")
        .arg(mostRichTextLetters);
}

QString plainTextWithinLetters(const QString &text)
{
    const QString kept = StreamSafeLetters::normalised(text);
    qsizetype at = 0;
    for (qsizetype letters = 0; letters < mostRichTextLetters && at < kept.size(); ++letters)
        at += textLetterAt(kept, at).width;
    if (at == kept.size())
        return kept;
    return kept.left(at) + QLatin1String("\n\n") + cutTextNote();
}

bool isWithoutMarkupWithinBudget(const QString &text)
{
    return text.size() <= mostRichTextLetters && !text.contains(u'<') && !text.contains(u'&')
           && StreamSafeLetters::normalised(text) == text;
}

QString richTextSubset(const QString &text, const RichTextSubsetRules &rules)
{
    if (isWithoutMarkupWithinBudget(text))
        return text;
    return subset::SubsetWriter(text, rules).write();
}

} // namespace varentek::lvx::shared_toolkit
