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
// A line's height as a multiple of its font's, in percent or, to Qt's
// import, a number alone: 9600 percent took 57 s in a tool tip's window.
constexpr qreal tallestLinePercent = 400;
// A width or a height set in pixels: the side of the largest picture.
constexpr qreal longestFixedLength = 2048;
// Letters past a large heading's size.
constexpr qreal largestFontPixels = 96;
// Indent levels of a block or a list; Qt indents 40 pixels a level.
constexpr int deepestIndent = 8;
// What Qt's import and layout spend, in letters of plain text outside
// tables. Measured as CPU time on the board pane, a parameter row's tool
// tip and the status line with its tool tip (the sanitizer build, on a busy
// machine: Qt, which lays out, is not instrumented), over what each lays
// out for 16 Ki plain letters in a paragraph (8 to 38 us a letter), the
// largest of the three: a combining mark, three to a letter, 5 to 7
// letters; a bidi isolate or its end 21 to 42; a bold span or a paragraph
// 60 to 107; an empty cell of a table's grid, one of 64 x 64 in a table of
// 127 cells, 60 to 63 (a full one of 60 x 60, 75 to 78, with its element).
// At -O2 (GCC) on the status line with its tool tip, 3.6 us a letter: a
// mark 3, a bold span or a paragraph 27 to 29, a letter in a cell 1.8, a
// cell of the grid 2 to 3; the weights hold there with room.
constexpr qint64 markWeight = 8;
constexpr qint64 bidiControlWeight = 32;
// An item of script or direction (TextRuns), over its letter: Qt
// itemizes, shapes and orders each apart. Measured on the status line with
// its tool tip, sanitizer build: 125 to 150 us (a letter 8.6 us, so 15 to
// 17 letters) for a right-to-left mark or a Hebrew letter between Latin
// ones; weighed with room, so that a text at the budget stays well within
// a second there.
constexpr qint64 runWeight = 24;
// An element that sets the look of letters, one that starts a block (or a
// line or a picture), a table's own, and a row's or a cell's, whose cells
// are charged with the table's grid at its end.
constexpr qint64 inlineWeight = 64;
constexpr qint64 blockWeight = 64;
constexpr qint64 tableWeight = 64;
constexpr qint64 tablePartWeight = 8;
// Each cell of a table's grid, written or left empty by a short row or a
// span: each is a frame of its own to Qt.
constexpr qint64 gridCellWeight = 64;
// A letter in a table's cell: Qt lays out the cell's text for the column's
// narrowest and widest width, then in it. Measured, letters in one cell
// cost 0.7 to 1.05 times as much as in a paragraph; in a cell of a nested
// table they cost twice as much a level. Tables do not nest
// (mostNestedTables): a letter is in a cell or not.
constexpr qint64 inCell = 2;
// A tab where lines are kept: Qt lays out a run of its own for each, and
// finds its stop, some 20 letters' worth on the status line with its tool
// tip (a tab and a letter, 6 s for 30,000 under the sanitizers, where as
// many letters took 0.3 s). Elsewhere Qt makes it a space.
constexpr qint64 keptTabWeight = 32;
// Letters of a font size set in pixels or points weigh the square of their
// size over this one's: a label, and the window that grows to it, lay them
// out on as many more lines, each as much taller. 64 Ki letters of 96
// pixels took 16 s in a tool tip's window under the sanitizers, of 48
// pixels 3.6 s, of the usual size 0.6 s. Sizes in em or percent stay a
// letter's size to Qt's import. The usual size is a label's font, 9
// points: letters of 16 pixels cost a tool tip's window 1.8 times its
// letters (2.6 times a text at the budget, 4 to 5 times with the plain
// rest after larger ones, at -O2).
constexpr qreal usualLetterPixels = 12;
// Lines set taller in pixels or points: a letter weighs one more for each
// usual letter's size of the line's height, the window growing as much
// taller. 64 Ki letters on lines of 96 pixels took 0.54 s in a tool tip's
// window at -O2 (GCC), 7 times a text at the budget; heights in percent of
// the font's, up to the largest kept, cost Qt no more than usual lines.
// (Spacing between letters and a font element's size do not reach Qt's
// layout through the rebuild: they weigh nothing more.)
constexpr qreal usualLinePixels = 16;
// Where blocks nest indented (quotes, lists, margins and padding), a line
// holds fewer letters, and past a label's width a word or two, while the
// window grows as wide as the indent: a letter weighs the width of the
// line's box over the room left in it, at a label's width of eighty letters.
// 64 Ki letters in 31 quotes took 6.4 s in a tool tip's window at -O2, as
// many in a paragraph 0.17 s.
constexpr qreal labelLinePixels = 480;
// Tables and pictures floated beside the text: Qt places each past those
// floated before it and lays each line out around all of them, which costs
// the square of their count (1,000 one-cell tables floated right held a
// status line for 15 s at -O2, 8 as long as the text alone). Those past
// lay out in the text's flow; descriptions float a picture or two.
constexpr int mostFloats = 8;
// A font family not named before in the text, over its element's weight:
// Qt looks each up in the font database and falls back from it. Measured
// at -O2 over 1,250 spans of a family each, against as many of one family:
// 64 to 95 letters' worth a family on the board pane, a tool tip's window
// and the status line.
constexpr qint64 fontFamilyWeight = 128;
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

bool isCell(const QString &name)
{
    return name == u"td" || name == u"th";
}

// Letters Qt's import starts a block at in any text: a paragraph separator,
// and those its document marks a frame's start and end with.
bool isBlockLetter(char32_t letter)
{
    return letter == 0x2029 || letter == 0xfdd0 || letter == 0xfdd1;
}

// What a table's tag becomes in a table written as lines of text: a row
// a line, a cell a space, the table's end a line's end.
QLatin1String asLinesOfText(const QString &name, bool closing)
{
    if (closing)
        return QLatin1String(name == u"table" ? "<br>" : "");
    if (name == u"tr" || name == u"caption")
        return QLatin1String("<br>");
    return QLatin1String(isCell(name) ? " " : "");
}

// A span asked for: at least one row or column.
int askedSpan(QStringView value)
{
    bool ok = false;
    const int span = value.trimmed().toInt(&ok);
    return ok ? std::max(span, 1) : 1;
}

// A table being written: where it starts in the text written, and what the
// end of the table decides of it, its spans and whether it stays a table.
struct OpenTable
{
    struct Cell
    {
        // Where its spans go, in the text written: past the cell's name.
        qsizetype spansAt;
        int row;
        int columns;
        int rows;
    };
    // A tag of the table's own, replaced when the table becomes lines.
    struct Tag
    {
        qsizetype from;
        qsizetype to;
        QLatin1String asLines;
    };
    qsizetype start = 0;
    // The widths in pixels its own tag, and the cells of the row open so
    // far, fix it at.
    qreal fixedWidth = 0;
    qreal fixedRowWidth = 0;
    // The cells fixed wide that span down, with the row past their span:
    // Qt pushes the cells of the rows below them right.
    std::vector<std::pair<int, qreal>> fixedSpansDown;
    // What each cell takes in pixels besides its text: its padding and
    // borders on both sides, and the spacing to the next.
    qreal cellRoom = 0;
    int rows = 0;
    int cellsInRow = 0;
    int widestRow = 0;
    std::vector<Cell> cells;
    std::vector<Tag> tags;
};

// The cells of `table`'s grid, rows times columns, with each cell's spans
// clamped to the columns its rows hold and the rows left, placed as Qt
// places them: a cell goes right of those spanning down to its row, Qt
// stepping over each by its span from the column it stands at, which a
// cell of the row that reached into a span from its left passes the
// span's end by. Nothing when the grid would pass `most`; the work stops
// there, so that it stays within the cells and `most`.
std::optional<qint64> gridAfterSpans(OpenTable &table, qint64 most)
{
    const int rows = std::max(table.rows, 1);
    const int columnsHeld = std::max(table.widestRow, 1);
    const qint64 mostColumns = most / rows;
    // The cell placed last in each column: the first row the column is
    // free from, and the columns it spans.
    struct Placed
    {
        int freeFrom = 0;
        int columns = 1;
    };
    std::vector<Placed> placed;
    int row = -1;
    int column = 0;
    qint64 columns = 0;
    for (OpenTable::Cell &cell : table.cells) {
        if (cell.row != row) {
            row = cell.row;
            column = 0;
        }
        while (column < int(placed.size()) && placed[column].freeFrom > row)
            column += placed[column].columns;
        cell.columns = std::clamp(cell.columns, 1, std::max(1, columnsHeld - column));
        cell.rows = std::clamp(cell.rows, 1, rows - row);
        if (column + qint64(cell.columns) > mostColumns)
            return std::nullopt;
        if (int(placed.size()) < column + cell.columns)
            placed.resize(column + cell.columns);
        std::fill(placed.begin() + column, placed.begin() + column + cell.columns,
                  Placed{row + cell.rows, cell.columns});
        column += cell.columns;
        columns = std::max<qint64>(columns, column);
    }
    return qint64(rows) * std::max<qint64>(columns, columnsHeld);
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

qint64 elementWeight(const QString &name)
{
    if (name == u"table")
        return tableWeight;
    if (isTablePart(name))
        return tablePartWeight;
    if (closesParagraph(name) || name == u"li" || name == u"dt" || name == u"dd" || isVoidElement(name))
        return blockWeight;
    return inlineWeight;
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
        {QStringLiteral("line-height"), {tallestLine, tallestLinePercent}},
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

// Whether a style kept (keptStyle()) keeps the lines of its text: Qt starts
// a block at each line's end there.
bool keepsLines(const QString &keptStyle)
{
    return keptStyle.contains(QLatin1String("white-space: pre"));
}

// What a letter weighs for the font size a style kept (keptStyle()) sets in
// pixels or points; nothing when it sets none.
std::optional<qint64> letterAreaOf(const QString &keptStyle)
{
    static const QLatin1String property("font-size: ");
    const qsizetype at = keptStyle.lastIndexOf(property);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = keptStyle.indexOf(u';', at);
    const std::optional<Length> size = lengthOf(keptStyle.mid(at + property.size(), end - at - property.size()));
    if (!size || (size->unit != u"px" && size->unit != u"pt"))
        return std::nullopt;
    const qreal pixels = size->unit == u"pt" ? size->value * 4 / 3 : size->value;
    const qreal scale = std::max<qreal>(pixels / usualLetterPixels, 1);
    return qint64(std::ceil(scale * scale));
}

// The font family a style kept (keptStyle()) names, as written; nothing
// when it names none.
std::optional<QString> fontFamilyOf(const QString &keptStyle)
{
    static const QLatin1String property("font-family: ");
    const qsizetype at = keptStyle.lastIndexOf(property);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = keptStyle.indexOf(u';', at);
    return keptStyle.mid(at + property.size(), end - at - property.size()).trimmed();
}

// What a letter of a heading weighs for its font's size, as Qt sets it
// (twice the usual in the largest): its lines, as many times their font's
// as a style sets, are as much taller.
qint64 headingAreaOf(const QString &name)
{
    return name == u"h1" ? 4 : name == u"h2" ? 3 : name == u"h3" ? 2 : 1;
}

// What a letter weighs on lines of the height a style kept (keptStyle())
// sets in pixels or points; nothing when it sets none.
std::optional<qint64> lineSpreadOf(const QString &keptStyle)
{
    static const QLatin1String property("line-height: ");
    const qsizetype at = keptStyle.lastIndexOf(property);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = keptStyle.indexOf(u';', at);
    const std::optional<Length> height = lengthOf(keptStyle.mid(at + property.size(), end - at - property.size()));
    if (height && (height->unit.isEmpty() || height->unit == u"%")) {
        // A multiple of the font's line, as larger letters' lines are.
        const qreal times = height->unit.isEmpty() ? height->value : height->value / 100;
        return std::max<qint64>(1, qint64(std::ceil(times)));
    }
    if (!height || (height->unit != u"px" && height->unit != u"pt"))
        return std::nullopt;
    const qreal pixels = height->unit == u"pt" ? height->value * 4 / 3 : height->value;
    return 1 + qint64(std::max<qreal>(pixels, 0) / usualLinePixels);
}

// The pixels a length kept takes: a point three quarters of a pixel, an em
// or an ex the usual letter's size (Qt's import reads both as a multiple
// of it), a number alone pixels; a percent nothing fixed.
qreal pixelsOf(const Length &length)
{
    if (length.unit == u"pt")
        return length.value * 4 / 3;
    if (length.unit == u"em" || length.unit == u"ex")
        return length.value * usualLetterPixels;
    return length.unit == u"%" ? 0 : length.value;
}

// The pixels an element takes off both sides of its lines: Qt's own indent
// of a quote, a list or a definition, and the margins, padding and borders
// of its style kept (keptStyle()), in any unit; a shorthand's widest
// length, on both sides.
qreal indentOf(const QString &name, const QString &keptStyle)
{
    qreal indent = name == u"blockquote" ? 80 : name == u"ul" || name == u"ol" ? 40 : name == u"dd" ? 30 : 0;
    for (const QString &declaration : keptStyle.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        const QString property = declaration.left(colon).trimmed();
        const bool bothSides = property == u"margin" || property == u"padding" || property == u"border"
                               || property == u"border-width";
        const bool oneSide = property == u"margin-left" || property == u"margin-right" || property == u"padding-left"
                             || property == u"padding-right" || property == u"border-left"
                             || property == u"border-right" || property == u"border-left-width"
                             || property == u"border-right-width";
        const bool levels = property == u"-qt-block-indent" || property == u"-qt-list-indent";
        if (colon < 0 || !(bothSides || oneSide || levels))
            continue;
        qreal pixels = 0;
        for (const QString &token : declaration.mid(colon + 1).split(u' ', Qt::SkipEmptyParts)) {
            if (const std::optional<Length> length = lengthOf(token))
                pixels = std::max(pixels, levels ? 40 * length->value : pixelsOf(*length));
        }
        indent += std::max<qreal>(0, bothSides ? 2 * pixels : pixels);
    }
    return indent;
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
            if (m_cut)
                break;
            at = markupAt(open);
        }
        endReference();
        // What is open ends here: the text may be joined to others.
        m_out += m_streamSafe.closedAtBlockEnd();
        closeOpenPast(0);
        if (m_cut || m_plain)
            m_out += QLatin1String("<p>") + cutTextNote().toHtmlEscaped() + QLatin1String("</p>");
        return m_out;
    }

    // What the text written was charged; past the budget when it was cut.
    qint64 cost() const { return m_cut || m_plain ? mostLayoutCost + 1 : m_cost; }
    qint64 tableCells() const { return m_tableCells; }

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
        for (qsizetype at = from; at < to && !m_cut;) {
            const TextLetter letter = textLetterAt(text, at);
            writeLetter(letter.code, text.mid(at, letter.width));
            at += letter.width;
        }
    }

    void writeLetter(char32_t code, QStringView written)
    {
        // Letters are code points: one of two halves is kept whole.
        if (m_letters >= mostRichTextLetters) {
            m_cut = true;
            return;
        }
        const QChar c = written.size() == 1 ? written[0] : QChar();
        if (m_referenceStart >= 0 && m_referenceLeft > 0 && (c.isLetterOrNumber() || c == u'#')) {
            ++m_letters;
            m_out += c;
            --m_referenceLeft;
            return;
        }
        if (m_referenceStart >= 0 && m_referenceLeft > 0 && c == u';') {
            keepReference();
            return;
        }
        endReference();
        // An ampersand is judged as the letter its reference stands for
        // when the reference ends.
        const bool startsReference = c == u'&';
        if (!startsReference && !m_streamSafe.keeps(code))
            return;
        const LetterKind kind = startsReference ? LetterKind::Plain : letterKindOf(code);
        if (startsBlock(code)) {
            countBlock();
            // Past the budget the rest is words: a paragraph's end is a space.
            if (m_plain) {
                keepWordsApart();
                return;
            }
        } else if (!countLetter(kind, !startsReference && m_runs.starts(code), code)) {
            return;
        }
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
        // A '<' that opens no markup is a letter.
        if (c == u'<')
            m_out += QLatin1String("&lt;");
        else
            m_out += written;
    }

    // Whether Qt's import starts a block at `letter`, as at a paragraph: at
    // a paragraph separator and at the letters its document marks frames
    // with, anywhere; at a line's end where lines are kept.
    bool startsBlock(char32_t letter) const
    {
        return isBlockLetter(letter)
               || (!m_linesKeptAt.empty() && (letter == u'\n' || letter == u'\r' || letter == 0x2028));
    }

    // A letter kept: counted, and charged to the budget at its weight times
    // the area of its font (a tab where lines are kept at the run Qt lays
    // out for it), and at an item's when it starts one. Past the budget the
    // rest goes as plain text from here, charged to its own allowance what
    // it weighs over a plain letter; past that the text is cut before the
    // letter, and false says so.
    bool countLetter(LetterKind kind, bool startsRun, char32_t letter = 0)
    {
        if (m_plain)
            return chargePlainRest(plainRestWeight(kind, startsRun) + m_windowWidth - 1);
        ++m_letters;
        const int depth = tableDepth();
        const qint64 weight = letterWeight(kind, depth) * letterArea();
        if (!charge((isKeptTab(letter) ? keptTabWeight * weight : weight) + (startsRun ? runStartWeight(depth) : 0)))
            writeRestAsPlainText();
        return true;
    }

    bool isKeptTab(char32_t letter) const { return letter == u'\t' && !m_linesKeptAt.empty(); }

    // A letter Qt makes a block of: charged as a paragraph; past the
    // budget it is a space.
    void countBlock()
    {
        ++m_letters;
        if (m_plain)
            return;
        if (!charge(blockWeight))
            writeRestAsPlainText();
    }

    // Charges `weight` to the plain rest's allowance, counting a letter;
    // past it the text is cut here.
    bool chargePlainRest(qint64 weight)
    {
        if (m_plainCost + weight > mostPlainRestCost) {
            m_cut = true;
            return false;
        }
        m_plainCost += weight;
        ++m_letters;
        return true;
    }

    // A character reference ended by its ';': it stays when the letter it
    // stands for does.
    void keepReference()
    {
        const qsizetype start = m_referenceStart;
        const char32_t letter = referencedLetter(QStringView(m_out).mid(start + 1));
        m_referenceStart = -1;
        m_referenceLeft = 0;
        const bool block = startsBlock(letter);
        if (!m_streamSafe.keeps(letter) || (block && m_plain)) {
            m_letters -= m_out.size() - start;
            m_out.truncate(start);
            // Past the budget the rest is words: a paragraph's end is a space.
            if (block && m_plain)
                keepWordsApart();
            return;
        }
        const LetterKind kind = letterKindOf(letter);
        if (block) {
            countBlock();
        } else if (!countLetter(kind, m_runs.starts(letter), letter)) {
            m_letters -= m_out.size() - start;
            m_out.truncate(start);
            return;
        }
        m_out += u';';
        // Only plain letters make a run, as when written themselves.
        if (kind != LetterKind::Plain)
            m_run = std::max(0, m_run - 1);
    }

    int tableDepth() const { return int(m_tables.size()); }

    // What a letter weighs for the size of its font and its lines' height,
    // each set by the innermost element open that sets one, and for its
    // lines' indent.
    qint64 letterArea() const
    {
        const qint64 size = (m_letterAreaAt.empty() ? 1 : m_letterAreaAt.back().second)
                            * (m_lineSpreadAt.empty() ? 1 : m_lineSpreadAt.back().second);
        const qreal indent = m_indentAt.empty() ? 0 : m_indentAt.back().second;
        const qreal room = std::max(labelLinePixels - indent, labelLinePixels / 8);
        return size * std::max<qint64>(m_windowWidth, qint64((labelLinePixels + indent) / room));
    }

    // The window grows as wide as the deepest indent, for every line of the
    // text, before it and after: each letter weighs the window's width in
    // label widths. The letters before are charged the difference here;
    // past the budget, the rest goes plain.
    void widenWindowTo(qreal indent)
    {
        const qint64 width = qint64((labelLinePixels + indent) / labelLinePixels);
        if (width <= m_windowWidth || m_plain)
            return;
        const qint64 before = m_letters * (width - m_windowWidth);
        m_windowWidth = width;
        if (!charge(before))
            writeRestAsPlainText();
    }

    // Each font family not named before is looked up: charged past its
    // element's tag, where the rest may go plain.
    void chargeFontFamilies(const QStringList &families)
    {
        for (const QString &family : families) {
            if (m_plain || m_fontFamilies.contains(family))
                continue;
            m_fontFamilies.insert(family);
            if (!charge(fontFamilyWeight))
                writeRestAsPlainText();
        }
    }

    // Charges `weight` to the text's budget; false, and nothing charged,
    // when the budget would pass.
    bool charge(qint64 weight)
    {
        if (m_cost + weight > mostLayoutCost)
            return false;
        m_cost += weight;
        return true;
    }

    // Past the budget: what is open closes here, and the rest goes as plain
    // text, its words apart.
    void writeRestAsPlainText()
    {
        m_plain = true;
        m_out += m_streamSafe.closedAtBlockEnd();
        closeOpenPast(0);
    }

    void keepWordsApart()
    {
        if (!m_out.isEmpty() && !m_out.back().isSpace() && m_out.back() != u'>')
            m_out += u' ';
        m_run = 0;
    }

    // An ampersand whose letters end without a ';' within a reference's
    // length, or at markup, starts no reference here: it is written as a
    // reference of its own, so that Qt reads none either, by its looser rule
    // (`&#x+301;`) or joined to letters after markup that goes
    // (`&#x3<!---->01;`). Its letters are text, judged and charged as such.
    void endReference()
    {
        if (m_referenceStart < 0)
            return;
        const qsizetype start = m_referenceStart;
        const QString held = m_out.mid(start + 1);
        m_referenceStart = -1;
        m_referenceLeft = 0;
        m_out.truncate(start);
        m_out += QLatin1String("&amp;");
        m_streamSafe.keeps(u'&');
        m_letters -= held.size();
        for (const QChar letter : held)
            writeLetter(letter.unicode(), QStringView(&letter, 1));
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
            writeLetter(u'<', u"<");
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

    // Whether a row of the innermost table is open.
    bool isInRow() const
    {
        for (auto open = m_open.size(); open-- > 0;) {
            if (m_open[open] == u"tr")
                return true;
            if (m_open[open] == u"table")
                return false;
        }
        return false;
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
            const QString name = m_open.back();
            closeOpenTo(m_open.size() - 1);
            writeEnd(name);
        }
    }

    // Keeps the first `kept` elements open, and where lines are kept.
    void closeOpenTo(std::size_t kept)
    {
        m_open.resize(kept);
        while (!m_linesKeptAt.empty() && m_linesKeptAt.back() >= kept)
            m_linesKeptAt.pop_back();
        while (!m_letterAreaAt.empty() && m_letterAreaAt.back().first >= kept)
            m_letterAreaAt.pop_back();
        while (!m_indentAt.empty() && m_indentAt.back().first >= kept)
            m_indentAt.pop_back();
        while (!m_lineSpreadAt.empty() && m_lineSpreadAt.back().first >= kept)
            m_lineSpreadAt.pop_back();
    }

    // The end tag of an element that was open, and the end of its table.
    void writeEnd(const QString &name)
    {
        const qsizetype from = m_out.size();
        m_out += QLatin1String("</") + name + u'>';
        if (name != u"table" && !isTablePart(name))
            return;
        // The tables written as lines in it end with it.
        m_flatTables = 0;
        if (m_tables.empty())
            return;
        m_tables.back().tags.push_back({from, m_out.size(), asLinesOfText(name, true)});
        if (name == u"table")
            endTable();
    }

    // A table inside a table's cell, or its part: lines of text.
    void writeAsLines(const QString &name, bool closing)
    {
        if (name == u"table")
            m_flatTables += closing ? -1 : 1;
        if (closing)
            m_flatTables = std::max(m_flatTables, 0);
        const QLatin1String lines = asLinesOfText(name, closing);
        if (lines.isEmpty() || ++m_elements > mostRichTextElements)
            return;
        // A line of a table's cell, laid out at each pass over the cell, as
        // its letters are: 610 of them took a tool tip 0.45 s under the
        // sanitizers, twice what as many outside a table take.
        if (!charge(lines == u"<br>" ? inCell * blockWeight : letterWeight(LetterKind::Plain, tableDepth()))) {
            writeRestAsPlainText();
            return;
        }
        m_out += lines;
        m_run = 0;
    }

    void startTableTag(const QString &name, qsizetype from, const std::vector<Attribute> &attributes, qreal indent)
    {
        if (name == u"table") {
            m_tables.push_back({});
            m_tables.back().start = from;
        }
        if (m_tables.empty())
            return;
        OpenTable &table = m_tables.back();
        table.tags.push_back({from, m_out.size(), asLinesOfText(name, false)});
        const qreal fixed = fixedWidthOf(attributes);
        if (name == u"table") {
            table.fixedWidth = fixed;
            table.cellRoom = 2 * spacingOf(attributes, u"cellpadding") + spacingOf(attributes, u"cellspacing")
                             + 2 * spacingOf(attributes, u"border");
        }
        if (name == u"tr") {
            ++table.rows;
            table.cellsInRow = 0;
            table.fixedRowWidth = 0;
            std::erase_if(table.fixedSpansDown, [&](const auto &span) { return span.first < table.rows; });
            for (const auto &span : table.fixedSpansDown)
                table.fixedRowWidth += span.second;
        } else if (isCell(name)) {
            table.fixedRowWidth += fixed + table.cellRoom + indent;
            table.rows = std::max(table.rows, 1);
            table.widestRow = std::max(table.widestRow, ++table.cellsInRow);
            OpenTable::Cell cell{from + 1 + name.size(), table.rows - 1, 1, 1};
            for (const Attribute &attribute : attributes) {
                if (attribute.name == u"colspan")
                    cell.columns = askedSpan(attribute.value);
                else if (attribute.name == u"rowspan")
                    cell.rows = askedSpan(attribute.value);
            }
            if (cell.rows > 1)
                table.fixedSpansDown.emplace_back(cell.row + std::min(cell.rows, int(mostTableCells)),
                                                  fixed + table.cellRoom + indent);
            if (cell.columns > 1 || cell.rows > 1)
                table.cells.push_back(cell);
            else
                table.cells.push_back({-1, cell.row, 1, 1});
        }
        // A table wider than a label makes the window as wide, as a deep
        // indent does (the table may go plain here: it is not used after).
        widenWindowTo(std::max(table.fixedWidth, table.fixedRowWidth) - labelLinePixels);
    }

    // The pixels a table's spacing attribute `name`, as kept
    // (keptAttribute()), sets.
    static qreal spacingOf(const std::vector<Attribute> &attributes, QStringView name)
    {
        for (const Attribute &attribute : attributes) {
            if (attribute.name != name)
                continue;
            const std::optional<QString> value = decodedAttribute(attribute.value);
            const std::optional<Length> length = value ? lengthOf(value->trimmed()) : std::nullopt;
            if (length && length->unit.isEmpty())
                return std::clamp<qreal>(length->value, 0, longestSpacing);
        }
        return 0;
    }

    // The width in pixels a table's or a cell's width attribute, as kept
    // (keptAttribute()), fixes it at; 0 for none or a share.
    static qreal fixedWidthOf(const std::vector<Attribute> &attributes)
    {
        for (const Attribute &attribute : attributes) {
            if (attribute.name != u"width")
                continue;
            const std::optional<QString> value = decodedAttribute(attribute.value);
            const std::optional<Length> length = value ? lengthOf(value->trimmed()) : std::nullopt;
            if (length && (length->unit.isEmpty() || length->unit == u"px"))
                return std::clamp<qreal>(length->value, 0, longestFixedLength);
        }
        return 0;
    }

    // A table at its end: its grid within the cells and the budget left
    // keeps its spans; one that would pass them loses its spans, or when
    // its rows and cells alone pass them, becomes lines of text.
    void endTable()
    {
        OpenTable table = std::move(m_tables.back());
        m_tables.pop_back();
        // The table the budget passed in is charged its grid too: Qt lays
        // it out as any other, so it becomes lines of text.
        const qint64 cellsLeft = mostTableCells - m_tableCells;
        const auto fits = [&](qint64 grid) {
            return grid <= cellsLeft && m_cost + grid * gridCellWeight <= mostLayoutCost;
        };
        const std::optional<qint64> spanned = gridAfterSpans(table, cellsLeft);
        const qint64 unspanned = qint64(std::max(table.rows, 1)) * std::max(table.widestRow, 1);
        const bool keepsSpans = spanned && fits(*spanned);
        bool passed = false;
        QString written;
        written.reserve(m_out.size() - table.start + 64);
        qsizetype at = table.start;
        if (keepsSpans || fits(unspanned)) {
            const qint64 grid = keepsSpans ? *spanned : unspanned;
            m_tableCells += grid;
            m_cost += grid * gridCellWeight;
            // Spans are written here, or not at all.
            if (!keepsSpans)
                return;
            for (const OpenTable::Cell &cell : table.cells) {
                if (cell.spansAt < 0 || (cell.columns == 1 && cell.rows == 1))
                    continue;
                written += QStringView(m_out).mid(at, cell.spansAt - at);
                at = cell.spansAt;
                if (cell.columns > 1)
                    written += QLatin1String(" colspan=\"") + QString::number(cell.columns) + u'"';
                if (cell.rows > 1)
                    written += QLatin1String(" rowspan=\"") + QString::number(cell.rows) + u'"';
            }
        } else {
            // Each row a line to Qt, which costs it what a paragraph does
            // (its tag was charged as a row's); past the budget the rows
            // left join the last, their words apart, and the rest is plain.
            for (const OpenTable::Tag &tag : table.tags) {
                written += QStringView(m_out).mid(at, tag.from - at);
                const bool line = tag.asLines == QLatin1String("<br>");
                if (line && !passed && !charge(blockWeight - tablePartWeight))
                    passed = true;
                written += line && passed ? QLatin1String(" ") : tag.asLines;
                at = tag.to;
            }
        }
        written += QStringView(m_out).mid(at);
        m_out.truncate(table.start);
        m_out += written;
        if (passed && !m_plain)
            writeRestAsPlainText();
    }

    void writeStartTag(const QString &name, const std::vector<Attribute> &attributes)
    {
        if (!knownElements().contains(name))
            return;
        if (m_plain) {
            keepWordsApart();
            return;
        }
        // The parts of a table left out go with it, until it ends.
        if (m_tablesLeftOut > 0 && (name == u"table" || isTablePart(name))) {
            m_tablesLeftOut += name == u"table" ? 1 : 0;
            return;
        }
        const bool tablePart = name == u"table" || isTablePart(name);
        if (tablePart && (m_flatTables > 0 || (name == u"table" && openTables() >= mostNestedTables))) {
            writeAsLines(name, false);
            return;
        }
        if (name == u"img" && ++m_pictures > m_rules.mostPictures)
            return;
        closeImplicitly(name);
        // A cell outside a row is a table of its own to Qt, which the grid
        // would not count: it starts a row of its table.
        if (isCell(name) && !m_tables.empty() && !isInRow())
            writeStartTag(QStringLiteral("tr"), {});
        const bool tooMany = ++m_elements > mostRichTextElements;
        const bool tooDeep = !isVoidElement(name) && qsizetype(m_open.size()) >= mostNestedElements;
        if (name == u"table" && (tooMany || tooDeep)) {
            ++m_tablesLeftOut;
            return;
        }
        if (tooMany || tooDeep) {
            if (!isVoidElement(name))
                ++m_leftOut[name];
            return;
        }
        if (!charge(elementWeight(name))) {
            writeRestAsPlainText();
            keepWordsApart();
            return;
        }
        if (!isVoidElement(name))
            m_open.push_back(name);
        const qsizetype tagStart = m_out.size();
        m_out += u'<' + name;
        QString style;
        QStringList families;
        for (const Attribute &attribute : attributes) {
            if (attribute.name == u"style") {
                if (const std::optional<QString> decoded = decodedAttribute(attribute.value))
                    style += keptStyle(*decoded);
            } else if (const std::optional<QString> kept = keptAttribute(name, attribute)) {
                m_out += u' ' + attribute.name + QLatin1String("=\"") + escapedAttribute(*kept) + u'"';
                if (attribute.name == u"face")
                    families << *kept;
            }
        }
        if (const std::optional<QString> family = fontFamilyOf(style))
            families << *family;
        // Lines kept whole would make a window as wide as the longest.
        if (name == u"pre")
            style += QLatin1String("white-space: pre-wrap;");
        else if (name == u"nobr")
            style += QLatin1String("white-space: normal;");
        if (!isVoidElement(name) && (name == u"pre" || keepsLines(style)))
            m_linesKeptAt.push_back(m_open.size() - 1);
        if (const std::optional<qint64> area = letterAreaOf(style); area && !isVoidElement(name))
            m_letterAreaAt.emplace_back(m_open.size() - 1, *area);
        else if (const qint64 heading = headingAreaOf(name); heading > 1)
            m_letterAreaAt.emplace_back(m_open.size() - 1, heading);
        if (const std::optional<qint64> spread = lineSpreadOf(style); spread && !isVoidElement(name))
            m_lineSpreadAt.emplace_back(m_open.size() - 1, *spread);
        if (const qreal indent = indentOf(name, style); indent > 0 && !isVoidElement(name))
            m_indentAt.emplace_back(m_open.size() - 1, indent + (m_indentAt.empty() ? 0 : m_indentAt.back().second));
        if (!style.isEmpty())
            m_out += QLatin1String(" style=\"") + escapedAttribute(style) + u'"';
        m_out += u'>';
        // Past the tag: the rest may go plain here.
        if (!m_indentAt.empty())
            widenWindowTo(m_indentAt.back().second);
        // A picture wider than a label makes the window as wide.
        if (name == u"img")
            widenWindowTo(fixedWidthOf(attributes) - labelLinePixels);
        chargeFontFamilies(families);
        if (tablePart)
            startTableTag(name, tagStart, attributes, indentOf(name, style));
    }

    void writeEndTag(const QString &name)
    {
        if (m_plain) {
            if (knownElements().contains(name))
                keepWordsApart();
            return;
        }
        if (name == u"table" && m_tablesLeftOut > 0) {
            --m_tablesLeftOut;
            return;
        }
        if (m_tablesLeftOut > 0 && isTablePart(name))
            return;
        if (m_flatTables > 0 && (name == u"table" || isTablePart(name))) {
            writeAsLines(name, true);
            return;
        }
        if (const auto leftOut = m_leftOut.find(name); leftOut != m_leftOut.end() && *leftOut > 0) {
            --*leftOut;
            return;
        }
        // Only an element that is open closes: a stray end tag would close
        // another to Qt.
        for (auto open = m_open.size(); open-- > 0;) {
            if (m_open[open] == name) {
                // What a table holds ends with it, so that it may become
                // lines of text.
                if (name == u"table" || isTablePart(name)) {
                    closeOpenPast(open);
                    return;
                }
                closeOpenTo(open);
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
        // Spans are written at the table's end, within its grid.
        if (name == u"colspan" || name == u"rowspan")
            return std::nullopt;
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
        // Qt reads a line's height without a unit as a multiple of the
        // font's line, a hundredth of the percent it stands for.
        if (const std::optional<Length> height = lengthOf(value.trimmed());
            property == u"line-height" && height && height->unit.isEmpty())
            return QString::number(std::clamp<qreal>(height->value, 0, tallestLinePercent / 100));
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
            // Written as Qt reads it, so that where lines are kept is known.
            if (mode == u"normal" || mode == u"pre-wrap" || mode == u"pre-line")
                return mode;
            return std::nullopt;
        }
        if (property == u"float" && value.compare(u"none", Qt::CaseInsensitive) != 0 && ++m_floats > mostFloats)
            return std::nullopt;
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
    // The font families named so far.
    QSet<QString> m_fontFamilies;
    int m_floats = 0;
    int m_run = 0;
    // The letters of text written, and whether the text was cut after them.
    qsizetype m_letters = 0;
    bool m_cut = false;
    // What the text written is charged for Qt's import and layout, and
    // whether the rest goes as plain text, past the budget.
    qint64 m_cost = 0;
    bool m_plain = false;
    // What the plain rest is charged, past the budget.
    qint64 m_plainCost = 0;
    TextRuns m_runs;
    // The tables open and written as tables, outermost first, and the cells
    // of the grids of those written.
    std::vector<subset::OpenTable> m_tables;
    qint64 m_tableCells = 0;
    // Tables inside a table's cell, open: their parts are lines of text.
    int m_flatTables = 0;
    StreamSafeLetters m_streamSafe;
    // Where the character reference being copied starts in what is written
    // (-1: none), and the letters it may still hold.
    qsizetype m_referenceStart = -1;
    int m_referenceLeft = 0;
    // Where in m_open the elements that keep lines (`pre`, a `white-space`
    // of pre-wrap or pre-line) are, outermost first.
    std::vector<std::size_t> m_linesKeptAt;
    // Where in m_open the elements that set a font's size in pixels or
    // points are, outermost first, with what a letter weighs in it.
    std::vector<std::pair<std::size_t, qint64>> m_letterAreaAt;
    // Where in m_open the elements that indent their lines are, with the
    // indent of both sides there in pixels.
    std::vector<std::pair<std::size_t, qreal>> m_indentAt;
    // Where in m_open the elements that set their lines' height in pixels
    // or points are, outermost first, with what a letter weighs in them.
    std::vector<std::pair<std::size_t, qint64>> m_lineSpreadAt;
    // The window's width in label widths, as wide as the deepest indent.
    qint64 m_windowWidth = 1;
};

} // namespace subset

qint64 letterWeight(LetterKind kind, int tableDepth)
{
    const qint64 weight = kind == LetterKind::Mark          ? subset::markWeight
                          : kind == LetterKind::BidiControl ? subset::bidiControlWeight
                                                            : 1;
    return tableDepth > 0 ? subset::inCell * weight : weight;
}

qint64 runStartWeight(int tableDepth)
{
    return tableDepth > 0 ? subset::inCell * subset::runWeight : subset::runWeight;
}

qint64 plainRestWeight(LetterKind kind, bool startsRun)
{
    return letterWeight(kind, 0) - letterWeight(LetterKind::Plain, 0) + (startsRun ? runStartWeight(0) : 0);
}

QString cutTextNote()
{
    return QCoreApplication::translate("RichTextSubset", "The rest of this text is not shown in full: it is too long.");
}

QString plainTextWithinLetters(const QString &text)
{
    const QString kept = StreamSafeLetters::normalised(text);
    // Qt makes a block of each line of plain text: each line's end weighs a
    // paragraph, and past the budget the lines left join the last, their
    // words apart. Past the budget and the plain rest's allowance the text
    // is cut.
    QString shown;
    shown.reserve(kept.size());
    qint64 cost = 0;
    bool joined = false;
    char32_t previous = 0;
    TextRuns runs;
    qint64 restCost = 0;
    qsizetype at = 0;
    for (qsizetype letters = 0; letters < mostRichTextLetters && at < kept.size(); ++letters) {
        const TextLetter letter = textLetterAt(kept, at);
        const QStringView written = QStringView(kept).mid(at, letter.width);
        const bool lineEnd = subset::isBlockLetter(letter.code) || letter.code == u'\n' || letter.code == u'\r'
                             || letter.code == 0x2028;
        const LetterKind kind = lineEnd ? LetterKind::Plain : letterKindOf(letter.code);
        const bool startsRun = !lineEnd && runs.starts(letter.code);
        // Plain text keeps its lines: a tab weighs the run Qt lays out for it.
        const qint64 overLetter = letter.code == u'\t' ? subset::keptTabWeight - 1 : 0;
        const qint64 weight = letterWeight(kind, 0) + overLetter + (startsRun ? runStartWeight(0) : 0);
        // Past the budget, what a letter weighs over a plain one is charged
        // to the plain rest's allowance.
        if (cost + weight > mostLayoutCost) {
            restCost += plainRestWeight(kind, startsRun) + overLetter;
            if (restCost > mostPlainRestCost)
                break;
        }
        at += letter.width;
        // A carriage return and a line feed end one line.
        const bool secondHalf = previous == u'\r' && letter.code == u'\n';
        previous = letter.code;
        if (!lineEnd) {
            cost += weight;
            shown += written;
        } else if (!joined && (secondHalf || cost + subset::blockWeight <= mostLayoutCost)) {
            cost += secondHalf ? 0 : subset::blockWeight;
            shown += written;
        } else if (!secondHalf) {
            joined = true;
            cost += weight;
            shown += u' ';
        }
    }
    if (at == kept.size() && !joined)
        return kept;
    return shown + QLatin1String("\n\n") + cutTextNote();
}

bool isWithoutMarkupWithinBudget(const QString &text)
{
    if (text.size() > mostRichTextLetters || text.contains(u'<') || text.contains(u'&')
        || StreamSafeLetters::normalised(text) != text)
        return false;
    qint64 cost = 0;
    TextRuns runs;
    for (qsizetype at = 0; at < text.size();) {
        const TextLetter letter = textLetterAt(text, at);
        // A block of its own to Qt: weighed as the writer weighs it.
        if (subset::isBlockLetter(letter.code))
            return false;
        cost += letterWeight(letterKindOf(letter.code), 0) + (runs.starts(letter.code) ? runStartWeight(0) : 0);
        at += letter.width;
    }
    return cost <= mostLayoutCost;
}

qint64 richTextLayoutCost(const QString &text)
{
    const RichTextSubsetRules rules;
    subset::SubsetWriter writer(text, rules);
    writer.write();
    return writer.cost();
}

qint64 richTextTableCells(const QString &text)
{
    const RichTextSubsetRules rules;
    subset::SubsetWriter writer(text, rules);
    writer.write();
    return writer.tableCells();
}

QString richTextSubset(const QString &text, const RichTextSubsetRules &rules)
{
    if (isWithoutMarkupWithinBudget(text))
        return text;
    return subset::SubsetWriter(text, rules).write();
}

} // namespace varentek::lvx::shared_toolkit
