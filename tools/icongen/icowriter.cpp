/*
 * Packs images into one icon file built in memory: a header, a directory with one entry per image,
 * then the image payloads. icoFileData first has dibData encode each image, since a directory
 * entry needs the size and position of its payload. The payloads are then appended in directory
 * order, which keeps the offsets true.
 */
#include "tools/icongen/icowriter.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>

namespace lvx::icongen {
namespace {

constexpr quint32 bitmapInfoHeaderSize = 40;
constexpr int directoryHeaderSize = 6;
constexpr int directoryEntrySize = 16;

// Width 24 gives 55 / 32 = 1 word, or 4 bytes; width 48 gives 2 words, or 8 bytes.
int maskRowBytes(int width)
{
    return ((width + 31) / 32) * 4; // rows are padded to 32 bits
}

QByteArray dibData(const QImage& source)
{
    // The loops below read scan lines as QRgb, which needs 32-bit pixels with colours not
    // premultiplied by alpha.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();

    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 pixelBytes = quint32(width) * quint32(height) * 4;
    const quint32 maskBytes = quint32(maskRowBytes(width)) * quint32(height);
    // A 16 by 16 image declares height 32 and 1024 + 64 = 1088 bytes of data after the header.
    out << bitmapInfoHeaderSize << qint32(width) << qint32(height * 2) // colour and mask halves
        << quint16(1) << quint16(32) << quint32(0) << quint32(pixelBytes + maskBytes)
        << qint32(0) << qint32(0) << quint32(0) << quint32(0);

    // Bottom-up rows of BGRA pixels, then the AND mask (1 = transparent).
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            out << quint8(qBlue(pixel)) << quint8(qGreen(pixel)) << quint8(qRed(pixel))
                << quint8(qAlpha(pixel));
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(maskRowBytes(width), '\0');
        for (int x = 0; x < width; ++x) {
            // Pixel 10 sets bit 0x20 of byte 1; partly transparent pixels stay unmarked.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        // Raw writing avoids the length prefix that operator<< puts before a QByteArray.
        out.writeRawData(row.constData(), int(row.size()));
    }
    return data;
}

} // namespace

QByteArray icoFileData(const QList<QImage>& images)
{
    if (images.isEmpty())
        return {};
    QList<QByteArray> payloads;
    for (const QImage& image : images) {
        // One unusable image fails the whole file.
        if (image.isNull() || image.width() > 256 || image.height() > 256)
            return {};
        payloads.append(dibData(image));
    }

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());
    // With two images the first payload starts at 6 + 2 * 16 = 38.
    quint32 offset = quint32(directoryHeaderSize + directoryEntrySize * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // A side of 256 is written as 0.
        out << quint8(images[i].width() & 0xff) << quint8(images[i].height() & 0xff)
            << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(payloads[i].size()) << offset;
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray& payload : payloads)
        out.writeRawData(payload.constData(), int(payload.size()));
    return file;
}

} // namespace lvx::icongen
