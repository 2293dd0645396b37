#include "queryapi/tools/runoutput.h"

namespace varentek::lvx::lvxqueryapi {

RunOutputChannel::RunOutputChannel(qsizetype capBytes)
    : m_capBytes(capBytes)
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
    m_pending.clear();
    return text;
}

QString RunOutputChannel::take(QByteArrayView bytes)
{
    if (m_capBytes <= 0)
        return decoded(bytes);
    if (m_full) {
        m_droppedBytes += bytes.size();
        return {};
    }
    const qsizetype room = m_capBytes - m_keptBytes - m_pending.size();
    if (bytes.size() <= room) {
        const qsizetype lineEnd = bytes.lastIndexOf('\n');
        if (lineEnd < 0) {
            m_pending.append(bytes);
            return {};
        }
        QString text = keep(bytes.first(lineEnd + 1));
        m_pending = bytes.sliced(lineEnd + 1).toByteArray();
        return text;
    }
    // The cap is crossed: the lines that end within it are the last kept,
    // the unended one before them goes with the rest.
    m_full = true;
    const qsizetype lineEnd = bytes.first(room).lastIndexOf('\n');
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
    QString text = keep({});
    if (m_decoder.holdsPartOfALetter()) {
        text += QChar(QChar::ReplacementCharacter);
        m_decoder.resetState();
    }
    return text;
}

} // namespace varentek::lvx::lvxqueryapi
