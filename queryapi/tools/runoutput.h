#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace varentek::lvx::lvxqueryapi {

// What a collecting run keeps of each channel: make's answer needs a few KB,
// and a talkative or endless program must not grow the program with it.
inline constexpr qsizetype collectedOutputCap = 1024 * 1024;
// And at most so many lines of it: each kept line becomes a string of its
// own, which costs far more than its bytes when lines are short (`yes`).
inline constexpr qsizetype collectedLineCap = 64 * 1024;

// The output of one channel over one run. One decoder takes the whole run,
// so that a letter split between two reads comes out whole. A capped
// channel keeps whole lines up to its caps: the line that would cross one
// and everything after are only counted.
class RunOutputChannel
{
public:
    // 0: no cap, the text is passed on as it is decoded. `capLines` counts
    // line feeds; 0: none.
    explicit RunOutputChannel(qsizetype capBytes = 0, qsizetype capLines = 0);

    // The text that `bytes` add to what is kept: with a cap, whole lines
    // only, the last unended line waiting for its end or the run's.
    QString take(QByteArrayView bytes);
    // At the run's end: the rest that is kept. A letter left unfinished
    // becomes U+FFFD.
    QString finish();

    // The bytes that were not kept.
    qint64 droppedBytes() const { return m_droppedBytes; }

private:
    QString decoded(QByteArrayView bytes);
    // Decodes and keeps what waited for its line's end, then `bytes`.
    QString keep(QByteArrayView bytes);

    // Exposes whether the decoder holds the first bytes of a letter.
    class Decoder : public QStringDecoder
    {
    public:
        Decoder()
            : QStringDecoder(QStringDecoder::Utf8)
        {}
        bool holdsPartOfALetter() const { return state.remainingChars != 0; }
    };

    // Where the bytes that may be kept end, cut at a line end, given what
    // is kept and waiting: -1 when no line of them may end within the caps.
    qsizetype keptLinesEnd(QByteArrayView bytes, bool &crossesACap) const;

    qsizetype m_capBytes;
    qsizetype m_capLines;
    Decoder m_decoder;
    // Bytes and lines kept and decoded so far; the unended line waits in
    // m_pending.
    qsizetype m_keptBytes = 0;
    qsizetype m_keptLines = 0;
    QByteArray m_pending;
    qint64 m_droppedBytes = 0;
    bool m_full = false;
};

} // namespace varentek::lvx::lvxqueryapi
