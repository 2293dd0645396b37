#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace varentek::lvx::shared_toolkit {

// The marks one letter carries, those past it dropped. Qt lays a letter and
// its marks out as one cluster, at a cost far above the letters' own. Real
// writing carries a few: Vietnamese two (a circumflex and a dot below), Thai
// a vowel and a tone mark, Hindi a nukta, a vowel sign and a nasal mark,
// vocalised Arabic a shadda, a vowel and a Quranic sign, Hebrew with its
// accents four or five, a Tibetan stack as many; eight keeps them all.
inline constexpr int mostMarksPerLetter = 8;
// The embeddings, overrides and isolates one text opens, those past them
// dropped with their ends. Qt lays out each run they set apart on its own
// (8,000 isolates of a letter each took 0.8 s at -O2 in a tool tip), and
// resolves each level again for the text it holds; text sets a few names
// or numbers apart, a quotation in a quotation.
inline constexpr int mostBidiControls = 64;

// A letter of text: a code point, and the halves it takes (two for a
// surrogate pair; a half without its other is a letter of its own).
struct TextLetter
{
    char32_t code;
    qsizetype width;
};
TextLetter textLetterAt(QStringView text, qsizetype at);

// What a letter of outside text is to Qt's layout.
enum class LetterKind {
    // A letter, digit, space or sign: it starts a cluster of its own.
    Plain,
    // A letter joined to the cluster before it: a combining mark, a joiner,
    // an emoji modifier or tag, a Korean syllable's vowel or final
    // consonant, Thai's or Lao's vowel AM.
    Mark,
    // A bidirectional embedding, override or isolate, or its end.
    BidiControl,
};
LetterKind letterKindOf(char32_t letter);

// Where Qt's layout starts an item of its own, shaped and ordered apart:
// at each change of script between letters of two scripts, at each change
// of strong direction, and at each directional mark (LRM, RLM, ALM).
// Letters of no script of their own (spaces, digits, punctuation, marks)
// and of no strong direction go on in the item they are in.
class TextRuns
{
public:
    // Whether `letter`, written next, starts an item.
    bool starts(char32_t letter);

private:
    QChar::Script m_script = QChar::Script_Unknown;
    // The last strong direction: QChar::DirL or QChar::DirR, or none yet.
    std::optional<QChar::Direction> m_direction;
};

// Outside text made safe to lay out as it is written, letter by letter (as
// Unicode's stream-safe format bounds the marks of a letter): each letter
// keeps at most mostMarksPerLetter marks; a text opens at most
// mostBidiControls embeddings, overrides and isolates, an end with nothing
// open to end goes, and what is open at a block's end is closed there.
class StreamSafeLetters
{
public:
    // Whether `letter`, written next, stays.
    bool keeps(char32_t letter);
    // The ends of the embeddings, overrides and isolates open, innermost
    // first, to write where a block ends; the next block starts with none.
    QString closedAtBlockEnd();

    // Plain text written through one: each line a block.
    static QString normalised(QStringView text);

private:
    bool keepsBidiControl(char32_t control);

    // The marks of the letter written last, and whether it is the first
    // consonant of a Korean syllable.
    int m_marks = 0;
    bool m_afterLeadingConsonant = false;
    // The embeddings, overrides and isolates open, innermost last: the ends
    // that close them.
    std::vector<char16_t> m_open;
    // Those opened so far.
    int m_opened = 0;
    // Those past the bounds, left out with the ends that close them:
    // isolates, and embeddings and overrides opened since the last
    // isolate.
    int m_overflowIsolates = 0;
    int m_overflowEmbeddings = 0;
};

} // namespace varentek::lvx::shared_toolkit
