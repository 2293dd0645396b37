/*
 * Collects a body in pieces and hands it over as one array. Both readFrom and append get the last
 * piece from pieceWithRoom, fill it and loop until their input runs out, adding to m_size only
 * what was stored. join sizes the final array by m_size, so that count must match the bytes in the
 * pieces.
 */
#include "queryapi/manifests/downloadbody.h"

#include <QIODevice>

#include <algorithm>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

QByteArray &DownloadBody::pieceWithRoom(qint64 wanted)
{
    if (m_pieces.isEmpty() || m_pieces.constLast().size() == pieceBytes) {
        m_pieces.append(QByteArray());
        // A body past its first piece is a large one: whole pieces.
        if (m_pieces.size() > 1)
            m_pieces.last().reserve(pieceBytes);
    }
    QByteArray &piece = m_pieces.last();
    const qsizetype used = piece.size();
    // With 1048000 bytes used and 5000 wanted, room is 576; the caller's loop puts the rest in the
    // next piece.
    const qsizetype room = qsizetype(std::min(wanted, qint64(pieceBytes - used)));
    // The first piece doubles up to a whole one, so that a small body
    // takes little and a stream of small reads is not copied at each.
    if (used + room > piece.capacity())
        piece.reserve(std::min(std::max(2 * piece.capacity(), used + room), pieceBytes));
    return piece;
}

void DownloadBody::readFrom(QIODevice &device, qint64 maxBytes)
{
    while (maxBytes > 0) {
        const qint64 available = device.bytesAvailable();
        if (available <= 0)
            return;
        QByteArray &piece = pieceWithRoom(std::min(available, maxBytes));
        const qsizetype used = piece.size();
        const qsizetype wanted = qsizetype(std::min({available, maxBytes, qint64(pieceBytes - used)}));
        // Grown first so that the device writes straight into the piece, then cut back to what
        // came; a read error of -1 counts as 0 bytes.
        piece.resize(used + wanted);
        const qint64 read = device.read(piece.data() + used, wanted);
        piece.resize(used + std::max<qint64>(read, 0));
        if (read <= 0)
            return;
        m_size += read;
        maxBytes -= read;
    }
}

void DownloadBody::append(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        QByteArray &piece = pieceWithRoom(bytes.size());
        const qsizetype taken = std::min(bytes.size(), pieceBytes - piece.size());
        piece.append(bytes.first(taken));
        m_size += taken;
        bytes = bytes.sliced(taken);
    }
}

void DownloadBody::clear()
{
    m_pieces.clear();
    m_size = 0;
}

void DownloadBody::join()
{
    if (m_pieces.size() <= 1) {
        if (!m_pieces.isEmpty())
            m_pieces.first().squeeze();
        return;
    }
    QByteArray whole;
    whole.reserve(m_size);
    for (QByteArray &piece : m_pieces)
        whole.append(std::exchange(piece, QByteArray()));
    m_pieces = {whole};
}

QByteArray DownloadBody::take()
{
    join();
    // value(0) gives an empty array when nothing was stored; clear then drops the list's share of
    // the data.
    QByteArray whole = m_pieces.value(0);
    clear();
    return whole;
}

} // namespace varentek::lvx::lvxqueryapi
