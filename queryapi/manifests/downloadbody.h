#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class QIODevice;

namespace varentek::lvx::lvxqueryapi {

// The body of one download as it arrives: in pieces of at most `pieceBytes`,
// so that its growth never copies what it holds nor reserves more than one
// piece ahead, and made one array only once it is whole, each piece freed as
// it is copied. At no time does it hold more than its bytes and one piece.
class DownloadBody
{
public:
    static constexpr qsizetype pieceBytes = 1024 * 1024;

    qint64 size() const { return m_size; }

    // Reads what `device` has now, at most `maxBytes`.
    void readFrom(QIODevice &device, qint64 maxBytes);
    void append(QByteArrayView bytes);
    void clear();
    // Makes the pieces one array, as it waits for delivery.
    void join();
    // The whole body; empty afterwards.
    QByteArray take();

private:
    // The last piece, with room for at least one byte and at most `wanted`
    // more reserved.
    QByteArray &pieceWithRoom(qint64 wanted);

    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
};

} // namespace varentek::lvx::lvxqueryapi
