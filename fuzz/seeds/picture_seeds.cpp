// Writes the picture seeds ("picture-" files) of the outside_picture and
// parameterized_svg targets: pictures drawn, and one for each way a picture
// from outside was read past its door (packed twice, a reference to a device
// or a local file in every spelling, a style that reaches out, an embedded
// picture of another kind, a document type look-alike that the old
// expression took quadratic time over).
// Usage: fuzz_picture_seeds <fuzz/corpus folder>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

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

QByteArray png()
{
    QImage image(QSize(4, 4), QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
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
    };
    const QByteArray drawn[][2] = {
        {"use-fragment", "<use xlink:href=\"#r\" x=\"5\"/>"},
        {"data-png", image("data:image/png;base64," + png().toBase64())},
        {"style-fragment", "<style>rect { fill: url(#r) }</style>"},
    };

    QList<Seed> pictures = {
        {"picture-plain.svg", plain},
        {"picture-packed-once.svgz", gzip(plain)},
        {"picture-packed-twice.svgz", packedTwice},
        {"picture-png.png", png()},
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
