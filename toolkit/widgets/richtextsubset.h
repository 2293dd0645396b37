#pragma once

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

// The tables outside markup may nest: Qt's layout doubles with each nested
// table; descriptions hold a table or two side by side.
inline constexpr int mostNestedTables = 3;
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

// What is shown after text cut at mostRichTextLetters, in plain words.
QString cutTextNote();
// Plain outside text within mostRichTextLetters letters, the note after it
// where it was cut; its marks and bidirectional controls bounded as
// StreamSafeLetters bounds them, each line a block.
QString plainTextWithinLetters(const QString &text);
// Whether outside text is words alone, as richTextSubset() writes them:
// no markup, no character reference, no more letters than are shown, and
// marks and bidirectional controls within their bounds.
bool isWithoutMarkupWithinBudget(const QString &text);

// Outside markup written again in one pass as markup Qt lays out in time
// that grows with its length, before Qt reads it:
//  - elements past mostRichTextElements, nested past mostNestedElements or,
//    for tables, past mostNestedTables are left out, their text kept;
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
//  - text past mostRichTextLetters letters goes, and cutTextNote() says so
//    after it;
//  - what is open at the end is closed there;
//  - pictures and background pictures past `rules.mostPictures` go, and
//    links `rules.isKeptLink` refuses become their text.
// Words alone (isWithoutMarkupWithinBudget()) come out as they are.
QString richTextSubset(const QString &text, const RichTextSubsetRules &rules);

} // namespace varentek::lvx::shared_toolkit
