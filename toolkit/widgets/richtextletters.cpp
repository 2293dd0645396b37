/*
 * Sorts code points by their effect on layout and decides one by one which stay in a text. In
 * normalised(), textLetterAt() cuts the text into code points, keeps() counts marks and passes
 * bidirectional controls to keepsBidiControl(), and closedAtBlockEnd() supplies the ends still
 * owed. Each answer depends on the letters before, so keeps() must be asked once per letter, in
 * text order. TextRuns works apart from this, with its own state.
 */
#include "toolkit/widgets/richtextletters.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace varentek::lvx::shared_toolkit {

namespace letters {

constexpr char16_t popEmbedding = 0x202c;
constexpr char16_t popIsolate = 0x2069;

bool isEmbedding(char32_t letter)
{
    return letter == 0x202a || letter == 0x202b || letter == 0x202d || letter == 0x202e;
}

bool isIsolate(char32_t letter)
{
    return letter >= 0x2066 && letter <= 0x2068;
}

// Letters that join the cluster of the letter before them without being
// marks: joiners, emoji modifiers and tags, the vowels and final consonants
// of a Korean syllable, Thai's and Lao's vowel AM (a mark and a vowel to
// the layout, as costly).
bool joinsLetterBefore(char32_t letter)
{
    return letter == 0x200c || letter == 0x200d || letter == 0x0e33 || letter == 0x0eb3
           || (letter >= 0x1160 && letter <= 0x11ff) || (letter >= 0xd7b0 && letter <= 0xd7ff)
           || (letter >= 0x1f3fb && letter <= 0x1f3ff) || (letter >= 0xe0020 && letter <= 0xe007f);
}

// The first consonants of a Korean syllable: one starts it, those after it
// join it.
bool isLeadingConsonant(char32_t letter)
{
    return (letter >= 0x1100 && letter <= 0x115f) || (letter >= 0xa960 && letter <= 0xa97f);
}

} // namespace letters

TextLetter textLetterAt(QStringView text, qsizetype at)
{
    // `at` must lie within the text. A half without its partner, also at the text's end, falls
    // through with width 1.
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(text[at], text[at + 1]), 2};
    return {text[at].unicode(), 1};
}

LetterKind letterKindOf(char32_t letter)
{
    if (letters::isEmbedding(letter) || letters::isIsolate(letter) || letter == letters::popEmbedding
        || letter == letters::popIsolate)
        return LetterKind::BidiControl;
    if (QChar::isMark(letter) || letters::joinsLetterBefore(letter))
        return LetterKind::Mark;
    return LetterKind::Plain;
}

bool TextRuns::starts(char32_t letter)
{
    const bool directionalMark = letter == 0x200e || letter == 0x200f || letter == 0x061c;
    const QChar::Direction direction = QChar::direction(letter);
    std::optional<QChar::Direction> strong;
    if (direction == QChar::DirL)
        strong = QChar::DirL;
    else if (direction == QChar::DirR || direction == QChar::DirAL)
        strong = QChar::DirR;
    // The first strong letter has nothing to compare with. For a Latin letter, a digit and a
    // Hebrew letter only the third gives true: the digit leaves the state alone.
    bool starts = directionalMark || (strong && m_direction && *strong != *m_direction);
    if (strong)
        m_direction = strong;
    const QChar::Script script = QChar::script(letter);
    if (script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown) {
        starts = starts || (m_script != QChar::Script_Unknown && script != m_script);
        m_script = script;
    }
    return starts;
}

bool StreamSafeLetters::keeps(char32_t letter)
{
    const bool leadingConsonant = letters::isLeadingConsonant(letter);
    // letterKindOf() takes each leading consonant for a plain letter, so a run of them would never
    // meet the bound. Here those after the first count as marks: of ten in a row, nine stay and
    // the tenth goes.
    const LetterKind kind = leadingConsonant && m_afterLeadingConsonant ? LetterKind::Mark : letterKindOf(letter);
    switch (kind) {
    case LetterKind::Mark:
        if (++m_marks > mostMarksPerLetter)
            return false;
        break;
    case LetterKind::BidiControl:
        // A dropped control resets nothing: marks after it still join the letter before it, so
        // their count must go on.
        if (!keepsBidiControl(letter))
            return false;
        m_marks = 0;
        break;
    case LetterKind::Plain:
        m_marks = 0;
        break;
    }
    m_afterLeadingConsonant = leadingConsonant;
    return true;
}

// As the bidirectional algorithm matches them: an isolate's end closes the
// embeddings opened within it, an embedding's end closes no isolate, and
// the ends of those left out go with them.
bool StreamSafeLetters::keepsBidiControl(char32_t control)
{
    // Nothing lowers m_opened, not even a block's end, so the bound is for the whole text and not
    // for the depth: a 65th opening is left out even when the 64 before it are closed.
    const bool full = m_opened >= mostBidiControls || m_overflowIsolates > 0 || m_overflowEmbeddings > 0;
    if (letters::isEmbedding(control)) {
        if (full) {
            // Within an isolate left out, embeddings go uncounted, as their ends are dropped
            // uncounted below until that isolate ends.
            if (m_overflowIsolates == 0)
                ++m_overflowEmbeddings;
            return false;
        }
        ++m_opened;
        m_open.push_back(letters::popEmbedding);
        return true;
    }
    if (letters::isIsolate(control)) {
        if (full) {
            ++m_overflowIsolates;
            return false;
        }
        ++m_opened;
        m_open.push_back(letters::popIsolate);
        return true;
    }
    if (control == letters::popIsolate) {
        if (m_overflowIsolates > 0) {
            --m_overflowIsolates;
            return false;
        }
        const auto isolate = std::find(m_open.rbegin(), m_open.rend(), letters::popIsolate);
        if (isolate == m_open.rend())
            return false;
        m_overflowEmbeddings = 0;
        // base() points one past the isolate found, hence std::prev. With an isolate and two
        // embeddings in it open, one isolate end clears all three.
        m_open.erase(std::prev(isolate.base()), m_open.end());
        return true;
    }
    if (m_overflowIsolates > 0)
        return false;
    // Embeddings left out lie inside the open ones, so the next ends are theirs; matched to an
    // open one, they would close it too early.
    if (m_overflowEmbeddings > 0) {
        --m_overflowEmbeddings;
        return false;
    }
    if (m_open.empty() || m_open.back() != letters::popEmbedding)
        return false;
    m_open.pop_back();
    return true;
}

QString StreamSafeLetters::closedAtBlockEnd()
{
    QString ends;
    for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
        ends += QChar(*open);
    // Ends written are controls, after which keeps() also starts counting anew. With none written,
    // marks that follow still join the last letter, so the count stays.
    if (!ends.isEmpty()) {
        m_marks = 0;
        m_afterLeadingConsonant = false;
    }
    m_open.clear();
    m_overflowIsolates = 0;
    m_overflowEmbeddings = 0;
    return ends;
}

QString StreamSafeLetters::normalised(QStringView text)
{
    StreamSafeLetters letters;
    QString kept;
    kept.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const TextLetter letter = textLetterAt(text, at);
        // The ends go before the separator (a line feed, say); after it they would fall into the
        // next block.
        if (QChar::direction(letter.code) == QChar::DirB)
            kept += letters.closedAtBlockEnd();
        if (letters.keeps(letter.code))
            kept += text.mid(at, letter.width);
        at += letter.width;
    }
    kept += letters.closedAtBlockEnd();
    return kept;
}

} // namespace varentek::lvx::shared_toolkit
