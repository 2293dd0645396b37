// Writes the picture seeds ("picture-" files) of the outside_picture and
// parameterized_svg targets: pictures drawn, and one for each way a picture
// from outside was read past its door (packed twice, a reference to a device
// or a local file in every spelling, a style that reaches out, an embedded
// picture of another kind, a document type look-alike that the old
// expression took quadratic time over), and raster pictures and style
// sheets that cost the plugins and the renderer seconds: a header that
// declares millions of pixels, a JPEG of many scans, a PNG of packed text
// chunks, rules times elements.
// Usage: fuzz_picture_seeds <fuzz/corpus folder>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include <cstdio>
#include <span>
#include <utility>

namespace {

// One gzip stream of `head` and `spaces` spaces, deflated as it goes, so
// that a stream that inflates to gigabytes is made in little memory.
QByteArray gzipWithSpaces(const QByteArray& head, qint64 spaces)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray packed;
    QByteArray area(64 * 1024, Qt::Uninitialized);
    const QByteArray blank(1024 * 1024, ' ');
    const auto feed = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(area.data());
            stream.avail_out = uInt(area.size());
            deflate(&stream, flush);
            packed.append(area.constData(), area.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (qint64 left = spaces; left > 0; left -= blank.size())
        feed(left >= blank.size() ? blank : blank.first(left), Z_NO_FLUSH);
    feed({}, Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

QByteArray gzip(const QByteArray& bytes)
{
    return gzipWithSpaces(bytes, 0);
}

QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QImage flat(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    if (format == QImage::Format_Mono)
        image.fill(0);
    else
        image.fill(QColor(40, 120, 200));
    return image;
}

QByteArray png()
{
    return encoded(flat(QSize(4, 4)), "png");
}

// A PNG chunk of `type`, its checksum right.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray checked = type + data;
    const auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16 & 0xff), char(value >> 8 & 0xff), char(value & 0xff)};
        return QByteArray(bytes, 4);
    };
    return bigEndian(quint32(data.size())) + checked
           + bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(checked.constData()), uInt(checked.size()))));
}

// The small PNG with `chunks` right after its header chunk.
QByteArray pngWithChunks(const QByteArray& chunks)
{
    constexpr qsizetype headerEnd = 8 + 4 + 4 + 13 + 4;
    const QByteArray plain = png();
    return plain.left(headerEnd) + chunks + plain.mid(headerEnd);
}

// Packed text chunks of a few KB each that unpack to megabytes: the reader
// unpacks them all to tell the picture's size.
QByteArray pngOfPackedText()
{
    const QByteArray text(7'900'000, ' ');
    uLongf packedSize = compressBound(uLong(text.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(text.constData()),
              uLong(text.size()), Z_BEST_COMPRESSION);
    packed.truncate(qsizetype(packedSize));
    return pngWithChunks(pngChunk("zTXt", QByteArray("Comment\0\0", 9) + packed).repeated(3));
}

QByteArray pngWithComment()
{
    return pngWithChunks(pngChunk("tEXt", QByteArray("Comment\0made by hand", 20)));
}

// One pixel past the pixels a picture may have, in a few hundred bytes.
QByteArray pngPastPixels()
{
    return encoded(flat(QSize(2049, 2048), QImage::Format_Mono), "png");
}

// A progressive JPEG, and the same with empty scans before its end.
QByteArray progressiveJpeg(int extraScans)
{
    const QByteArray jpeg = encoded(flat(QSize(16, 16)), "jpeg", true);
    const QByteArray scan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    return jpeg.chopped(2) + scan.repeated(extraScans) + jpeg.right(2);
}

// A GIF of one pixel, its frame `frameSide` square on a screen of one.
QByteArray gif(int frameSide)
{
    QByteArray bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                     "\x21\xf9\x04\x01\x00\x00\x00\x00"
                     "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                     "\x02\x02\x44\x01\x00\x3b",
                     43);
    bytes[32] = bytes[34] = char(frameSide & 0xff);
    bytes[33] = bytes[35] = char(frameSide >> 8);
    return bytes;
}

// 4 KiB of style and 1,100 elements after it: past the matches of a picture.
QByteArray styleTimesElements()
{
    return "<style>" + QByteArray(".a{fill:red}").repeated(342) + "</style>" + QByteArray("<g/>").repeated(1100);
}

QByteArray picture(const QByteArray& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"30\" "
           "height=\"20\"><rect id=\"r\" width=\"30\" height=\"20\" fill=\"#3070b0\"/>"
           + body + "</svg>\n";
}

QByteArray image(const QByteArray& href)
{
    return "<image width=\"30\" height=\"20\" xlink:href=\"" + href + "\"/>";
}

const QByteArray documentType = "<!DOCTYPE svg [<!ENTITY w \"40\">]>\n";

struct Seed
{
    QString name;
    QByteArray content;
};

bool write(const QDir& folder, const Seed& seed)
{
    QFile file(folder.filePath(seed.name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seed.content) != seed.content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QByteArray plain = picture({});
    // Packed twice, a few kilobytes; inflated twice, two gigabytes.
    const QByteArray packedTwice = gzip(gzipWithSpaces(plain, 2LL * 1024 * 1024 * 1024));
    const QByteArray references[][2] = {
        {"stdin-href", image("/dev/stdin")},
        {"encoded-href", image("&#47;dev&#x2F;stdin")},
        {"image-fragment", image("#r")},
        {"plain-href", "<image width=\"30\" height=\"20\" href=\"/etc/hostname\"/>"},
        {"file-url-use", "<use xlink:href=\"file:///etc/x.svg#r\"/>"},
        {"style-url", "<rect width=\"9\" height=\"9\" style=\"fill: URL( '/x' )\"/>"},
        {"import", "<style>@import url(/x.css);</style>"},
        {"escape", "<style>rect { fill: \\75rl(/x) }</style>"},
        {"split-url", "<style>rect { fill: ur<![CDATA[l(/x) }]]></style>"},
        {"data-svg", image("data:image/svg+xml;base64," + plain.toBase64())},
        {"data-gzip", image("data:image/png;base64," + gzip(plain).toBase64())},
        {"data-png-past-pixels", image("data:image/png;base64," + pngPastPixels().toBase64())},
        {"data-jpeg-many-scans", image("data:image/jpeg;base64," + progressiveJpeg(40).toBase64())},
        {"data-png-text-chunks", image("data:image/png;base64," + pngOfPackedText().toBase64())},
        {"style-rules", "<style>" + QByteArray("g{}").repeated(1025) + "</style>"},
        {"style-times-elements", styleTimesElements()},
    };
    const QByteArray drawn[][2] = {
        {"use-fragment", "<use xlink:href=\"#r\" x=\"5\"/>"},
        {"data-png", image("data:image/png;base64," + png().toBase64())},
        {"style-fragment", "<style>rect { fill: url(#r) }</style>"},
        {"style-rules-few", "<style>rect { fill: #3070b0 } .a, #r { stroke: #404040 }</style>"},
        {"data-jpeg", image("data:image/jpeg;base64," + progressiveJpeg(0).toBase64())},
        {"data-png-comment", image("data:image/png;base64," + pngWithComment().toBase64())},
    };

    QList<Seed> pictures = {
        {"picture-plain.svg", plain},
        {"picture-packed-once.svgz", gzip(plain)},
        {"picture-packed-twice.svgz", packedTwice},
        {"picture-png.png", png()},
        {"picture-png-past-pixels.png", pngPastPixels()},
        {"picture-png-text-chunks.png", pngOfPackedText()},
        {"picture-png-comment.png", pngWithComment()},
        {"picture-jpeg-progressive.jpg", progressiveJpeg(0)},
        {"picture-jpeg-many-scans.jpg", progressiveJpeg(40)},
        {"picture-gif.gif", gif(1)},
        {"picture-gif-large-frame.gif", gif(4096)},
        {"picture-bmp.bmp", encoded(flat(QSize(8, 4)), "bmp")},
        {"picture-stylesheet-instruction.svg", "<?xml-stylesheet href=\"/x.css\"?>\n" + plain},
    };
    QList<Seed> parameterized = {
        {"picture-packed-twice.svgz", packedTwice},
        {"picture-stylesheet-instruction.svg", "<?xml-stylesheet href=\"/x.css\"?>\n" + documentType + plain},
        // Linear for the door, quadratic for the expression it replaced.
        {"picture-doctype-look-alikes.svg",
         "<!--" + QByteArray("<!DOCTYPE [[[[").repeated(4000) + "-->\n" + documentType + plain},
    };
    for (const auto group : {std::span<const QByteArray[2]>(references), std::span<const QByteArray[2]>(drawn)}) {
        for (const auto& [name, body] : group) {
            const QString file = QStringLiteral("picture-%1.svg").arg(QString::fromLatin1(name));
            pictures.append({file, picture(body)});
            parameterized.append({file, documentType + picture(body)});
        }
    }

    bool written = true;
    for (const auto& [target, seeds] : {std::pair{"outside_picture", pictures}, {"parameterized_svg", parameterized}}) {
        const QDir folder(corpus.filePath(QString::fromLatin1(target)));
        if (!QDir().mkpath(folder.path()))
            return 1;
        for (const Seed& seed : seeds)
            written = write(folder, seed) && written;
    }
    return written ? 0 : 1;
}
