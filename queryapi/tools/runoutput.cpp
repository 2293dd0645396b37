/*
 * Turns the raw bytes of one output channel into text, with or without caps. Uncapped, take()
 * decodes at once; capped, it releases whole lines, holds the unended one in m_pending and counts
 * what it drops once a cap is crossed. finish() comes last and releases what still waits.
 */
#include "queryapi/tools/runoutput.h"

namespace varentek::lvx::lvxqueryapi {

RunOutputChannel::RunOutputChannel(qsizetype capBytes, qsizetype capLines)
    : m_capBytes(capBytes)
    , m_capLines(capLines)
{
}

QString RunOutputChannel::decoded(QByteArrayView bytes)
{
    return m_decoder.decode(bytes);
}

QString RunOutputChannel::keep(QByteArrayView bytes)
{
    QString text = decoded(m_pending);
    text += decoded(bytes);
    m_keptBytes += m_pending.size() + bytes.size();
    m_keptLines += bytes.count('\n');
    m_pending.clear();
    return text;
}

qsizetype RunOutputChannel::keptLinesEnd(QByteArrayView bytes, bool &crossesACap) const
{
    // Never negative while the channel is not full: waiting bytes count against the cap too, so
    // kept and pending together stay within it. With a cap of 10, 4 kept and 3 waiting, room is 3;
    // "x\nyz" crosses, "x\n" is kept and 2 bytes are dropped.
    const qsizetype room = m_capBytes - m_keptBytes - m_pending.size();
    crossesACap = bytes.size() > room;
    const QByteArrayView within = crossesACap ? bytes.first(room) : bytes;
    if (m_capLines <= 0)
        return within.lastIndexOf('\n');
    qsizetype end = -1;
    for (qsizetype lines = m_keptLines;; ++lines) {
        const qsizetype next = within.indexOf('\n', end + 1);
        if (next < 0)
            return end;
        // Only a further line feed crosses the line cap; text after the last allowed one still
        // waits.
        if (lines == m_capLines) {
            crossesACap = true;
            return end;
        }
        end = next;
    }
}

QString RunOutputChannel::take(QByteArrayView bytes)
{
    if (m_capBytes <= 0)
        return decoded(bytes);
    if (m_full) {
        m_droppedBytes += bytes.size();
        return {};
    }
    bool crossesACap = false;
    const qsizetype lineEnd = keptLinesEnd(bytes, crossesACap);
    if (!crossesACap) {
        if (lineEnd < 0) {
            m_pending.append(bytes);
            return {};
        }
        QString text = keep(bytes.first(lineEnd + 1));
        m_pending = bytes.sliced(lineEnd + 1).toByteArray();
        return text;
    }
    // A cap is crossed: the lines that end within it are the last kept,
    // the unended one before them goes with the rest.
    m_full = true;
    // The waiting bytes were never decoded, so dropping them leaves no half letter in the decoder.
    if (lineEnd < 0) {
        m_droppedBytes += m_pending.size() + bytes.size();
        m_pending.clear();
        return {};
    }
    m_droppedBytes += bytes.size() - (lineEnd + 1);
    return keep(bytes.first(lineEnd + 1));
}

QString RunOutputChannel::finish()
{
    // Adds nothing once a cap was crossed, as m_pending is empty by then.
    QString text = keep({});
    if (m_decoder.holdsPartOfALetter()) {
        text += QChar(QChar::ReplacementCharacter);
        m_decoder.resetState();
    }
    return text;
}

} // namespace varentek::lvx::lvxqueryapi
