// The letters of outside text as Qt is given them: marks per letter and
// bidirectional controls bounded, what real writing holds kept, the letters
// shown counted as code points.
#include "toolkit/widgets/richtextletters.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/richtextsubset.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace toolkit = varentek::lvx::shared_toolkit;

namespace {

QString repeatedLetter(char32_t letter, qsizetype times)
{
    return QString::fromUcs4(&letter, 1).repeated(times);
}

const QString acute = QStringLiteral("\u0301");
const QString tremolo = QStringLiteral("\U0001D167");
const QString rightToLeftEmbedding = QStringLiteral("\u202B");
const QString popEmbedding = QStringLiteral("\u202C");
const QString rightToLeftIsolate = QStringLiteral("\u2067");
const QString popIsolate = QStringLiteral("\u2069");

TEST(StreamSafeLetters, BoundsMarksAndBidiControlsOfPlainText)
{
    const int marks = toolkit::mostMarksPerLetter;
    const int controls = toolkit::mostBidiControls;
    struct Case
    {
        const char *name;
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {"a letter and 100 marks", u'a' + acute.repeated(100) + u'b', u'a' + acute.repeated(marks) + u'b'},
        {"marks without a letter", acute.repeated(100), acute.repeated(marks)},
        {"marks of two halves", u'a' + tremolo.repeated(20) + u'b', u'a' + tremolo.repeated(marks) + u'b'},
        {"joiners", u'a' + repeatedLetter(0x200d, 50), u'a' + repeatedLetter(0x200d, marks)},
        // Thai's and Lao's vowel AM join the letter before, as a mark does.
        {"Thai vowels AM", QStringLiteral("\u0E01") + repeatedLetter(0x0e33, 100),
         QStringLiteral("\u0E01") + repeatedLetter(0x0e33, marks)},
        {"Lao vowels AM", QStringLiteral("\u0E81") + repeatedLetter(0x0eb3, 100),
         QStringLiteral("\u0E81") + repeatedLetter(0x0eb3, marks)},
        // Korean first consonants in a row make one syllable.
        {"Korean first consonants", repeatedLetter(0x1100, 50), repeatedLetter(0x1100, marks + 1)},
        {"each letter its marks", (u'a' + acute.repeated(marks + 2)).repeated(3), (u'a' + acute.repeated(marks)).repeated(3)},
        {"an end with nothing open", QStringLiteral("a") + popEmbedding + u'b' + popIsolate + u'c',
         QStringLiteral("abc")},
        {"an isolate open at a line's end", rightToLeftIsolate + QStringLiteral("abc\ndef"),
         rightToLeftIsolate + QStringLiteral("abc") + popIsolate + QStringLiteral("\ndef")},
        {"an embedding open at the text's end", rightToLeftEmbedding + QStringLiteral("abc"),
         rightToLeftEmbedding + QStringLiteral("abc") + popEmbedding},
        {"an embedding's end closes no isolate", rightToLeftIsolate + u'x' + popEmbedding,
         rightToLeftIsolate + u'x' + popIsolate},
        {"an isolate's end closes what it holds",
         rightToLeftIsolate + rightToLeftEmbedding + u'x' + popIsolate + popEmbedding + u'y',
         rightToLeftIsolate + rightToLeftEmbedding + u'x' + popIsolate + u'y'},
        {"too many embeddings", rightToLeftEmbedding.repeated(controls + 5) + u'x' + popEmbedding.repeated(controls + 5) + u'y',
         rightToLeftEmbedding.repeated(controls) + u'x' + popEmbedding.repeated(controls) + u'y'},
        // The ends of the isolates left out go with them.
        {"too many isolates", rightToLeftIsolate.repeated(controls + 5) + popIsolate.repeated(controls + 5) + rightToLeftIsolate + u'y',
         rightToLeftIsolate.repeated(controls) + popIsolate.repeated(controls) + u'y'},
        {"too many in all", (rightToLeftIsolate + u'x' + popIsolate).repeated(controls + 40),
         (rightToLeftIsolate + u'x' + popIsolate).repeated(controls) + QString(40, u'x')},
        {"21,000 isolates never closed", rightToLeftIsolate.repeated(21000) + u'x',
         rightToLeftIsolate.repeated(controls) + u'x' + popIsolate.repeated(controls)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkit::StreamSafeLetters::normalised(c.text), c.kept);
        // Plain text on its way to a surface, and words alone in rich text.
        EXPECT_EQ(toolkit::plainTextWithinLetters(c.text), c.kept);
        EXPECT_FALSE(toolkit::isWithoutMarkupWithinBudget(c.text));
    }
}

// Real writing keeps every mark, and words alone pass as they are.
TEST(StreamSafeLetters, KeepsRealWriting)
{
    const char *const texts[] = {
        "Tiếng Việt có dấu: người, được, những",
        "हिन्दी में क़िताबें पढ़ीं",
        "ภาษาไทย ที่นี่ น้ำ",
        "بِسْمِ ٱللَّٰهِ ٱلرَّحْمَٰنِ",
        "בְּרֵאשִׁ֖ית בָּרָ֣א",
        "བསྒྲུབས་ ཧཱུྃ",
        "한국어를 배웁니다 👩🏽‍💻 👨‍👩‍👧",
        "abc \u2067עברית\u2069 def",
    };
    for (const char *text : texts) {
        for (const QString &form : {QString::fromUtf8(text), QString::fromUtf8(text).normalized(QString::NormalizationForm_D)}) {
            SCOPED_TRACE(form.toStdString());
            EXPECT_EQ(toolkit::StreamSafeLetters::normalised(form), form);
            EXPECT_TRUE(toolkit::isWithoutMarkupWithinBudget(form));
            EXPECT_EQ(toolkit::richTextSubset(QStringLiteral("<p>%1</p>").arg(form), {}), QStringLiteral("<p>%1</p>").arg(form));
        }
    }
}

// In markup the same bounds hold across elements, a character reference
// judged as the letter it stands for; blocks end at the elements that end
// them.
TEST(StreamSafeLetters, BoundsMarksAndBidiControlsOfMarkup)
{
    const int marks = toolkit::mostMarksPerLetter;
    const int controls = toolkit::mostBidiControls;
    struct Case
    {
        const char *name;
        QString markup;
        QString subset;
    };
    const Case cases[] = {
        {"marks across elements", u'a' + acute.repeated(5) + QStringLiteral("<b>") + acute.repeated(20) + QStringLiteral("</b>"),
         u'a' + acute.repeated(5) + QStringLiteral("<b>") + acute.repeated(marks - 5) + QStringLiteral("</b>")},
        {"marks as references", QStringLiteral("a") + QStringLiteral("&#769;&#x301;").repeated(20) + QStringLiteral("&amp;"),
         QStringLiteral("a") + QStringLiteral("&#769;&#x301;").repeated(marks / 2) + QStringLiteral("&amp;")},
        {"joiners as references", QStringLiteral("a") + QStringLiteral("&zwj;").repeated(20),
         QStringLiteral("a") + QStringLiteral("&zwj;").repeated(marks)},
        {"a reference of no mark ends a letter's marks",
         u'a' + acute.repeated(marks) + QStringLiteral("&amp;") + acute.repeated(marks),
         u'a' + acute.repeated(marks) + QStringLiteral("&amp;") + acute.repeated(marks)},
        {"an ampersand of no reference ends them", u'a' + acute.repeated(marks) + QStringLiteral("&") + acute,
         u'a' + acute.repeated(marks) + QStringLiteral("&amp;") + acute},
        {"isolates as references", QStringLiteral("&#x2067;").repeated(controls + 5) + QStringLiteral("&#8297;").repeated(controls + 10),
         QStringLiteral("&#x2067;").repeated(controls) + QStringLiteral("&#8297;").repeated(controls)},
        {"an isolate open at a paragraph's end",
         QStringLiteral("<p>") + rightToLeftIsolate + QStringLiteral("x</p><p>y</p>"),
         QStringLiteral("<p>") + rightToLeftIsolate + QStringLiteral("x") + popIsolate + QStringLiteral("</p><p>y</p>")},
        {"an embedding open at a cell's end",
         QStringLiteral("<table><tr><td>") + rightToLeftEmbedding + QStringLiteral("x<td>y</table>"),
         QStringLiteral("<table><tr><td>") + rightToLeftEmbedding + QStringLiteral("x") + popEmbedding
             + QStringLiteral("</td><td>y</td></tr></table>")},
        {"an isolate open at a line break", rightToLeftIsolate + QStringLiteral("x<br>y"),
         rightToLeftIsolate + QStringLiteral("x") + popIsolate + QStringLiteral("<br>y")},
        {"an isolate open at the text's end", QStringLiteral("<b>") + rightToLeftIsolate + QStringLiteral("x"),
         QStringLiteral("<b>") + rightToLeftIsolate + QStringLiteral("x") + popIsolate + QStringLiteral("</b>")},
        {"an isolate open across inline elements",
         rightToLeftIsolate + QStringLiteral("<i>x</i>") + popIsolate + QStringLiteral("y"),
         rightToLeftIsolate + QStringLiteral("<i>x</i>") + popIsolate + QStringLiteral("y")},
        {"a stray end in a paragraph", QStringLiteral("<p>") + popIsolate + QStringLiteral("x</p>"),
         QStringLiteral("<p>x</p>")},
        {"21,000 isolates in three tables",
         QStringLiteral("<table><tr><td>").repeated(3) + rightToLeftIsolate.repeated(21000) + u'x',
         QStringLiteral("<table><tr><td><br> <br> ") + rightToLeftIsolate.repeated(controls) + u'x'
             + popIsolate.repeated(controls) + QStringLiteral("</td></tr></table>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkit::richTextSubset(c.markup, {}), c.subset);
    }
}

// The longest run of marks on one letter, and the embeddings and isolates
// opened, in text as Qt reads it.
std::pair<int, int> marksAndBidiControlsOf(const QString &text)
{
    int longest = 0;
    int run = 0;
    int opened = 0;
    for (qsizetype at = 0; at < text.size();) {
        const toolkit::TextLetter letter = toolkit::textLetterAt(text, at);
        at += letter.width;
        const toolkit::LetterKind kind = toolkit::letterKindOf(letter.code);
        run = kind == toolkit::LetterKind::Mark ? run + 1 : 0;
        longest = std::max(longest, run);
        if (kind == toolkit::LetterKind::BidiControl && letter.code != 0x202c && letter.code != 0x2069)
            ++opened;
    }
    return {longest, opened};
}

// What Qt reads of the subset keeps the bounds: an ampersand that starts no
// reference to the writer starts none to Qt, which reads a reference to its
// ';' across any letter but a space, and whatever markup went between.
TEST(StreamSafeLetters, ReferencesQtReadsKeepTheBounds)
{
    struct Case
    {
        const char *name;
        QString markup;
    };
    const Case cases[] = {
        {"marks as signed numbers", QStringLiteral("a") + QStringLiteral("&#x+301;").repeated(100)},
        {"marks as signed decimals", QStringLiteral("a") + QStringLiteral("&#+769;").repeated(100)},
        {"marks split by a comment", QStringLiteral("a") + QStringLiteral("&#x3<!-- -->01;").repeated(100)},
        {"marks split by an element Qt does not know", QStringLiteral("a") + QStringLiteral("&#x3<foo>01;").repeated(100)},
        {"marks split by a style sheet", QStringLiteral("a") + QStringLiteral("&#x3<style>p{}</style>01;").repeated(100)},
        {"marks split by an end of nothing open", QStringLiteral("a") + QStringLiteral("&#x3</b>01;").repeated(100)},
        {"isolates as signed numbers", QStringLiteral("&#x+2067;").repeated(200) + QStringLiteral("x")},
        {"isolates split by a comment", QStringLiteral("&#x206<!---->7;").repeated(200) + QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setHtml(toolkit::richTextSubset(c.markup, {}));
        const auto [marks, controls] = marksAndBidiControlsOf(document.toPlainText());
        EXPECT_LE(marks, toolkit::mostMarksPerLetter);
        EXPECT_LE(controls, toolkit::mostBidiControls);
    }
}

// The letters shown are counted as code points: a letter of two halves is
// one, and never split.
TEST(StreamSafeLetters, LettersShownAreCodePoints)
{
    const qsizetype cap = toolkit::mostRichTextLetters;
    const QString face = QStringLiteral("\U0001F600");
    const QString note = toolkit::cutTextNote();
    EXPECT_EQ(toolkit::plainTextWithinLetters(face.repeated(cap)), face.repeated(cap));
    EXPECT_EQ(toolkit::plainTextWithinLetters(face.repeated(cap + 10)), face.repeated(cap) + QStringLiteral("\n\n") + note);
    // Marks past a letter's bound are no letters shown.
    const QString marked = u'a' + acute.repeated(100);
    EXPECT_EQ(toolkit::plainTextWithinLetters(marked.repeated(cap / 64)),
              (u'a' + acute.repeated(toolkit::mostMarksPerLetter)).repeated(cap / 64));

    const QString spaced = face + u' ';
    const QString faces = QStringLiteral("<p>%1</p>").arg(spaced.repeated(cap / 2));
    EXPECT_EQ(toolkit::richTextSubset(faces, {}), faces);
    const QString cut = toolkit::richTextSubset(QStringLiteral("<p>%1</p>").arg(spaced.repeated(cap)), {});
    QTextDocument document;
    document.setHtml(cut);
    const QString shown = document.toPlainText();
    EXPECT_EQ(shown.count(face), cap / 2);
    EXPECT_TRUE(shown.endsWith(note));
}

// The layout budget is charged for the letters kept: marks past a letter's
// bound cost nothing. Past the budget, the rest, plain, keeps its marks
// within their bound all the same.
TEST(StreamSafeLetters, TheBudgetWeighsTheLettersKept)
{
    const qint64 keptWeight = toolkit::letterWeight(toolkit::LetterKind::Plain, 0)
                              + toolkit::mostMarksPerLetter * toolkit::letterWeight(toolkit::LetterKind::Mark, 0);
    // Half the budget in letters with the marks they keep, many times it
    // with those they carry.
    const qsizetype letters = toolkit::mostLayoutCost / 2 / keptWeight;
    const QString heavy = (u'a' + acute.repeated(100)).repeated(letters);
    const QString note = toolkit::cutTextNote().toHtmlEscaped();

    const QString kept = toolkit::richTextSubset(QStringLiteral("<p>%1</p>").arg(heavy), {});
    EXPECT_FALSE(kept.contains(note));
    EXPECT_EQ(kept.count(acute), letters * toolkit::mostMarksPerLetter);

    // Past the budget, as many as the plain rest's allowance holds.
    const qsizetype restLetters = toolkit::mostPlainRestCost / 2 / keptWeight;
    const QString pastBudget =
        toolkit::richTextSubset(QStringLiteral("<b>w</b> ").repeated(2000) + heavy.left(restLetters * 101), {});
    EXPECT_TRUE(pastBudget.contains(note));
    EXPECT_EQ(pastBudget.count(acute), restLetters * toolkit::mostMarksPerLetter);

    // The plain rest is charged too, against an allowance of its own: past
    // it the text is cut where it stands, the note written once. Letters
    // with their marks, or with a right-to-left mark each, weigh past it
    // well within the letters' cap; as many plain letters do not.
    const QString overBudget = QStringLiteral("<b>w</b> ").repeated(2000);
    const qsizetype restWords = toolkit::mostLayoutCost / 16;
    const QString rightToLeftMark = QStringLiteral("\u200F");
    struct Case
    {
        const char *name;
        QString rest;
        bool shownWhole;
    };
    const Case cases[] = {
        {"letters with their marks", (u'a' + acute.repeated(toolkit::mostMarksPerLetter)).repeated(restWords), false},
        {"right-to-left marks between letters", (u'a' + rightToLeftMark).repeated(restWords), false},
        {"Latin and Hebrew letters in turn", QStringLiteral("a\u05D0").repeated(restWords), false},
        {"as many plain letters", QStringLiteral("ab").repeated(restWords), true},
        {"plain letters to the cap", QStringLiteral("w ").repeated(toolkit::mostRichTextLetters / 2 - 2500), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString end = QStringLiteral(" end");
        const QString rest = toolkit::richTextSubset(overBudget + c.rest + end, {});
        EXPECT_EQ(rest.count(note), 1);
        EXPECT_EQ(rest.contains(end + QStringLiteral("<p>")), c.shownWhole) << rest.right(100).toStdString();
        // Plain outside text: the budget and the allowance together.
        const QString plain = toolkit::plainTextWithinLetters(c.rest + end);
        EXPECT_EQ(plain.endsWith(end), c.shownWhole) << plain.right(100).toStdString();
        EXPECT_EQ(plain.count(toolkit::cutTextNote()), c.shownWhole ? 0 : 1);
    }
}

// Plain text keeps its lines, and Qt lays out a run of its own for each tab
// in them: a tab weighs that run, where a space weighs a letter.
TEST(StreamSafeLetters, PlainTextWeighsItsTabs)
{
    const qsizetype sixteenth = toolkit::mostLayoutCost / 16;
    struct Case
    {
        const char *name;
        QString text;
        bool shownWhole;
    };
    const Case cases[] = {
        {"tabs between letters", QStringLiteral("\tw").repeated(sixteenth), false},
        {"tabs alone", QStringLiteral("\t").repeated(sixteenth), false},
        {"tabs in short lines", QStringLiteral("a\tb\n").repeated(sixteenth / 4), false},
        {"as many spaces between letters", QStringLiteral(" w").repeated(sixteenth), true},
        {"a few tabs in a table of lines", QStringLiteral("pin\tport\tmode\n").repeated(40), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString end = QStringLiteral(" end");
        const QString plain = toolkit::plainTextWithinLetters(c.text + end);
        EXPECT_EQ(plain.endsWith(end), c.shownWhole) << plain.right(100).toStdString();
        EXPECT_EQ(plain.count(toolkit::cutTextNote()), c.shownWhole ? 0 : 1);
    }
}

// Qt's layout starts an item at each change of script or strong direction,
// and at each directional mark; letters of no script or direction of their
// own go on in the item they are in.
TEST(TextRuns, StartAtChangesOfScriptAndDirection)
{
    struct Case
    {
        const char *name;
        QString text;
        int starts;
    };
    const Case cases[] = {
        {"Latin words, digits and signs", QStringLiteral("Pin 12, (PA3) - 3.3 V; e\u0301te\u0301"), 0},
        {"a Hebrew word in an English sentence", QStringLiteral("The word \u05E9\u05DC\u05D5\u05DD means peace"), 2},
        {"Hebrew words with digits and spaces", QStringLiteral("\u05E9\u05DC\u05D5\u05DD 123 \u05E2\u05D5\u05DC\u05DD"), 0},
        {"Latin and Hebrew letters in turn", QStringLiteral("a\u05D0b\u05D1c"), 4},
        {"right-to-left marks between letters", QStringLiteral("a\u200Fb\u200Fc"), 4},
        {"a left-to-right mark in Latin letters", QStringLiteral("ab\u200Ecd"), 1},
        {"an Arabic letter mark", QStringLiteral("ab\u061Ccd"), 2},
        {"Latin and Greek letters", QStringLiteral("a\u03B1b"), 2},
        {"Japanese: kanji, kana, a Latin name", QStringLiteral("\u65E5\u672C\u306E Arm \u30DC\u30FC\u30C9"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::TextRuns runs;
        int starts = 0;
        for (qsizetype at = 0; at < c.text.size();) {
            const toolkit::TextLetter letter = toolkit::textLetterAt(c.text, at);
            starts += runs.starts(letter.code) ? 1 : 0;
            at += letter.width;
        }
        EXPECT_EQ(starts, c.starts);
    }
}

} // namespace
