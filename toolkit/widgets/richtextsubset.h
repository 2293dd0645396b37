#pragma once

#include "toolkit/widgets/richtextletters.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QUrl;

namespace varentek::lvx::shared_toolkit {

// What outside markup may keep of its pictures and links.
struct RichTextSubsetRules
{
    // Picture elements kept, and background pictures kept, each counted on
    // its own; those past go: the document's budget would refuse them after
    // Qt had read them, at a cost that grows with their number.
    qint64 mostPictures = 0;
    // Whether a link stays a link; one that does not is kept as its text.
    std::function<bool(const QUrl &)> isKeptLink;
};

// The tables outside markup may nest: one. Qt's layout doubles with each
// table around a cell, and the grid of each nested table is laid out
// again at each pass over its cell; a table inside a cell becomes lines of
// text. Descriptions hold a table or two side by side.
inline constexpr int mostNestedTables = 1;
// The elements outside markup may nest, and hold. Qt's import costs the
// square of the depth; descriptions nest a dozen elements and hold a few
// hundred.
inline constexpr int mostNestedElements = 32;
inline constexpr qint64 mostRichTextElements = 4096;
// The letters of a word kept on one line: a break may come after as many.
inline constexpr int longestUnbrokenRun = 128;
// The letters of outside text shown. Qt lays out a letter in a few
// microseconds in a pane (5.6 s for a million at -O2), two to three times as
// long in a tool tip or the status line; descriptions hold a few thousand.
// At the cap a surface lays out in well under a second.
inline constexpr qsizetype mostRichTextLetters = 64 * 1024;

// The cells of the tables of one text, counted on their grid after spans
// (rows times columns): Qt lays out, and the rebuild visits, every cell of
// the grid, those a span covers or a short row leaves empty too. The
// budget charges each cell of a table's grid, which bounds it first; this
// bounds the work of placing a table's cells before it is charged. Qt lays
// out 4,096 cells in about 50 ms at -O2 on the slowest surface, the status
// line with its tool tip; a register table of 32 rows of 4 stays one.
inline constexpr qint64 mostTableCells = 4096;

// What Qt's import and layout spend on one text, in letters of plain text
// outside tables. Every element, letter and cell of a table's grid is
// charged its weight; past the budget the rest goes as plain text, cut
// after mostRichTextLetters letters in all, and cutTextNote() says so.
// Plain text at the letters' cap is shown whole with a few thousand
// elements around it. Measured at -O2 on the status line with its tool
// tip, the slowest surface: 64 Ki letters in 0.24 s, a bold word or a
// paragraph 0.1 ms (weighed 64 letters), a mark 11 us (8); a text at the
// budget within about 0.3 s.
inline constexpr qint64 mostLayoutCost = mostRichTextLetters + 16 * 1024;

// What the rest of a text past mostLayoutCost, plain, may cost over its
// letters' own: its marks and items of script and direction (TextRuns),
// charged what they weigh over a plain letter. Past it the text is cut
// where it stands; plain letters are bounded by mostRichTextLetters alone.
// On the status line with its tool tip a text at the budget leaves room
// for an eighth more (sanitizer build).
inline constexpr qint64 mostPlainRestCost = mostLayoutCost / 8;

// What a letter of `kind` costs, outside tables or in a cell of one.
qint64 letterWeight(LetterKind kind, int tableDepth);
// What an item of script or direction Qt's layout starts at a letter
// (TextRuns) costs over the letter's own weight.
qint64 runStartWeight(int tableDepth);
// What a letter of `kind`, and the item it starts, cost the rest of a text
// past the budget over a plain letter (mostPlainRestCost).
qint64 plainRestWeight(LetterKind kind, bool startsRun);

// What is shown after text cut for its length or its cost, in plain words.
QString cutTextNote();
// Plain outside text within mostRichTextLetters letters, the note after it
// where it was cut; its marks and bidirectional controls bounded as
// StreamSafeLetters bounds them, each line a block, which weighs a
// paragraph in the layout budget: past it the lines left join the last,
// and the note follows. Its letters are charged as richTextSubset()
// charges them: past mostLayoutCost and mostPlainRestCost the text is cut.
QString plainTextWithinLetters(const QString &text);
// Whether outside text is words alone, as richTextSubset() writes them:
// no markup, no character reference, no letter Qt starts a block at (a
// paragraph separator), no more letters than are shown, marks and
// bidirectional controls within their bounds, and its letters' weights
// within the layout budget.
bool isWithoutMarkupWithinBudget(const QString &text);

// What richTextSubset() charges `text` to its budget; past mostLayoutCost
// when it would be cut.
qint64 richTextLayoutCost(const QString &text);
// The cells of the tables' grids, rows times columns, richTextSubset()
// charges `text` for: at least those Qt lays out for the text it writes.
qint64 richTextTableCells(const QString &text);

// Outside markup written again in one pass as markup Qt lays out in time
// that grows with its length, before Qt reads it:
//  - elements past mostRichTextElements or nested past mostNestedElements
//    are left out, their text kept;
//  - a table inside a table's cell becomes lines of text; each span stays
//    within its table's rows and columns; a table whose grid would pass
//    mostTableCells loses its spans, or becomes lines of text, each of its
//    rows a line that weighs a paragraph (twice in a cell), those past the
//    budget joined;
//  - past mostLayoutCost the rest goes as plain text, and cutTextNote()
//    says so after it; past mostPlainRestCost more the text is cut there;
//  - each item of script or direction Qt's layout starts (TextRuns) is
//    charged over its letter, and each font family not named before its
//    look-up;
//  - tables and pictures floated past the first few lay out in the text's
//    flow;
//  - elements and attributes Qt does not know, comments, style sheets,
//    scripts, linked style sheets and tool tips (`title`) go;
//  - a style keeps the properties that describe the text's look, each
//    length within a few lines' height, a width within the largest
//    picture's side; lines kept whole (`pre`, `nowrap`) wrap;
//  - a run of text longer than longestUnbrokenRun may break (a zero-width
//    space after each such run);
//  - letters (code points) keep their marks and bidirectional controls
//    within StreamSafeLetters' bounds, a character reference judged as the
//    letter it stands for; what is open at a block's end is closed there;
//    an '&' that starts no reference is written `&amp;`, so that Qt reads
//    none there either, and a '<' that opens no markup is a letter;
//  - a letter Qt starts a block at (a paragraph separator, a line's end
//    where lines are kept) weighs a paragraph, and is a space past the
//    budget;
//  - text past mostRichTextLetters letters goes, and cutTextNote() says so
//    after it;
//  - what is open at the end is closed there;
//  - pictures and background pictures past `rules.mostPictures` go, and
//    links `rules.isKeptLink` refuses become their text.
// Words alone (isWithoutMarkupWithinBudget()) come out as they are.
QString richTextSubset(const QString &text, const RichTextSubsetRules &rules);

} // namespace varentek::lvx::shared_toolkit
