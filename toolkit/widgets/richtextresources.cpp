#include "toolkit/widgets/richtextresources.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace varentek::lvx::shared_toolkit {

namespace {

// The path of a Qt resource that `url` names, or an empty string.
QString qtResourcePath(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0)
        return QLatin1Char(':') + url.path();
    // QUrl keeps ":/..." as the path of an invalid relative URL.
    const QString path = url.path();
    return url.scheme().isEmpty() && path.startsWith(QLatin1String(":/")) ? path : QString();
}

// The payload of a data: URL within the cap; nothing when it is larger or
// malformed.
std::optional<QByteArray> dataPayload(const QUrl &url)
{
    const QByteArray written = url.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype comma = written.indexOf(',');
    // Neither encoding makes a payload shorter than a quarter of its text:
    // a far longer text is refused before anything is decoded.
    if (comma < 0 || written.size() - comma - 1 > 4 * maxRichTextDataBytes + 4)
        return std::nullopt;
    QByteArray payload = QByteArray::fromPercentEncoding(written.mid(comma + 1));
    if (written.left(comma).toLower().endsWith(";base64")) {
        auto decoded = QByteArray::fromBase64Encoding(payload);
        if (!decoded)
            return std::nullopt;
        payload = *decoded;
    }
    if (payload.size() > maxRichTextDataBytes)
        return std::nullopt;
    return payload;
}

// The raster formats a data: picture may have. Others (SVG above all) would
// reach readers that stand behind no check of ours.
bool isAdmittedPictureFormat(const QByteArray &format)
{
    static const QByteArrayList admitted{"png", "jpeg", "jpg", "gif", "bmp"};
    return admitted.contains(format);
}

// The format of a picture payload, or an empty name when it is no picture
// (a style sheet, say).
QByteArray pictureFormat(const QByteArray &payload)
{
    QBuffer buffer;
    buffer.setData(payload);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

// Whether a picture payload is of an admitted format and unpacks to at most
// maxRichTextImagePixels, judged from its header before anything is decoded.
bool isAdmittedPicture(const QByteArray &payload, const QByteArray &format)
{
    if (!isAdmittedPictureFormat(format))
        return false;
    QBuffer buffer;
    buffer.setData(payload);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    return size.isValid() && qint64(size.width()) * size.height() <= maxRichTextImagePixels;
}

// The payload of a data: URL that rich text may use: within the cap and, if
// it is a picture, an admitted one.
std::optional<QByteArray> admittedDataPayload(const QUrl &url)
{
    std::optional<QByteArray> payload = dataPayload(url);
    if (!payload)
        return std::nullopt;
    const QByteArray format = pictureFormat(*payload);
    if (!format.isEmpty() && !isAdmittedPicture(*payload, format))
        return std::nullopt;
    return payload;
}

// The bytes of an allowed resource; nothing when the policy refuses it.
std::optional<QByteArray> allowedBytes(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return admittedDataPayload(url);
    const QString resourcePath = qtResourcePath(url);
    if (resourcePath.isEmpty())
        return std::nullopt;
    // A ":/" name opens only the program's own resources, never a file; a
    // name that none of them has is refused, so that nothing takes it for
    // a file name later.
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    return resource.readAll();
}

// The picture of an allowed payload; a null image when it holds none.
QImage admittedPicture(const QByteArray &bytes)
{
    // Only an admitted picture gets here: its format and size are known.
    const QByteArray format = pictureFormat(bytes);
    if (format.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

QImage blankImage()
{
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
}

bool isRefusedName(const QString &name)
{
    return !isRichTextResourceAllowed(QUrl(name));
}

// A label's image handler opens the picture's name as a file path when what
// its document loaded does not decode; Qt decodes data: URLs itself, so a
// data: picture is kept only when it decodes. A resource's name opens only
// resources.
bool isRefusedPictureName(const QString &name)
{
    const QUrl url(name);
    const std::optional<QByteArray> bytes = allowedBytes(url);
    if (!bytes)
        return true;
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0 && admittedPicture(*bytes).isNull();
}

// Drops a background image that the policy refuses; true when it did.
template <typename Format>
bool dropRefusedBackground(Format &format)
{
    if (!format.hasProperty(QTextFormat::BackgroundImageUrl)
        || !isRefusedName(format.stringProperty(QTextFormat::BackgroundImageUrl)))
        return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return true;
}

bool dropRefusedFrameBackgrounds(QTextFrame *frame)
{
    bool dropped = false;
    QTextFrameFormat frameFormat = frame->frameFormat();
    if (dropRefusedBackground(frameFormat)) {
        frame->setFrameFormat(frameFormat);
        dropped = true;
    }
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (cell.row() == row && cell.column() == column && dropRefusedBackground(cellFormat)) {
                    cell.setFormat(cellFormat);
                    dropped = true;
                }
            }
        }
    }
    for (QTextFrame *child : frame->childFrames())
        dropped = dropRefusedFrameBackgrounds(child) || dropped;
    return dropped;
}

// Leaves out the refused images and background images of blocks and
// characters; true when it left out one. The walk only collects: a format set
// through a cursor may merge or split the fragments being walked, so every
// change is made after it.
bool dropRefusedImages(QTextDocument &document)
{
    struct BlockChange
    {
        int position;
        QTextBlockFormat format;
    };
    struct CharChange
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<BlockChange> blockChanges;
    std::vector<CharChange> charChanges;
    std::vector<std::pair<int, int>> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (dropRefusedBackground(blockFormat))
            blockChanges.push_back({block.position(), blockFormat});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat charFormat = fragment.charFormat();
            if (charFormat.isImageFormat() && isRefusedPictureName(charFormat.toImageFormat().name()))
                images.emplace_back(fragment.position(), fragment.length());
            else if (dropRefusedBackground(charFormat))
                charChanges.push_back({fragment.position(), fragment.length(), charFormat});
        }
    }
    // Formats move no text: the positions collected stay valid.
    for (const BlockChange &change : blockChanges) {
        QTextCursor cursor(&document);
        cursor.setPosition(change.position);
        cursor.setBlockFormat(change.format);
    }
    for (const CharChange &change : charChanges) {
        QTextCursor cursor(&document);
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    // From the end, so that the positions before stay.
    std::reverse(images.begin(), images.end());
    for (const auto &[position, length] : images) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const bool dropped = !blockChanges.empty() || !charChanges.empty() || !images.empty();
    return dropRefusedFrameBackgrounds(document.rootFrame()) || dropped;
}

} // namespace

bool isRichTextResourceAllowed(const QUrl &url)
{
    return allowedBytes(url).has_value();
}

QVariant richTextResource(int type, const QUrl &url)
{
    const std::optional<QByteArray> bytes = allowedBytes(url);
    if (type == QTextDocument::ImageResource) {
        const QImage image = bytes ? admittedPicture(*bytes) : QImage();
        return image.isNull() ? blankImage() : image;
    }
    return bytes ? *bytes : QByteArray();
}

QVariant PolicyTextDocument::loadResource(int type, const QUrl &name)
{
    if (!isRichTextResourceAllowed(name))
        m_refusedAny = true;
    const QVariant answer = richTextResource(type, name);
    // Kept, so that a layout does not decode it again.
    addResource(type, name, answer);
    return answer;
}

void useRichTextResourcePolicy(QTextEdit *edit)
{
    const QTextDocument *previous = edit->document();
    auto *document = new PolicyTextDocument(edit);
    document->setDefaultFont(previous->defaultFont());
    document->setDefaultStyleSheet(previous->defaultStyleSheet());
    document->setDocumentMargin(previous->documentMargin());
    edit->setDocument(document);
}

QString richTextWithoutRefusedResources(const QString &richText)
{
    PolicyTextDocument document;
    document.setHtml(richText);
    const bool dropped = dropRefusedImages(document);
    return dropped || document.refusedAny() ? document.toHtml() : richText;
}

void installRichTextResourcePolicy()
{
    // The provider is told no resource type. Raw bytes serve every type; a
    // blank image is inert for every type, and keeps Qt's image handler from
    // loading the name itself.
    QTextDocument::setDefaultResourceProvider([](const QUrl &url) -> QVariant {
        if (std::optional<QByteArray> bytes = allowedBytes(url))
            return *bytes;
        return blankImage();
    });
}

} // namespace varentek::lvx::shared_toolkit
