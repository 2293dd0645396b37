#include "toolkit/widgets/richtextresources.h"

#include "queryapi/outsiderasterpicture.h"
#include "toolkit/widgets/richtextsubset.h"
#include "toolkit/widgets/tooltipbounds.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>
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
    // Qt's own loader reads a query or a fragment as part of the payload;
    // no picture of ours has either, and one judged without them could be
    // another picture, or none, to Qt.
    if (url.hasQuery() || url.hasFragment())
        return std::nullopt;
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

// The format the image readers take a payload for, or an empty name when
// none takes it for a picture (a style sheet, say). Told from its first
// bytes alone.
QByteArray readersFormat(const QByteArray &payload)
{
    QBuffer buffer;
    buffer.setData(payload);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

// The size the reader gives a picture of `format`.
QSize readerSize(const QByteArray &bytes, const QByteArray &format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    return reader.size();
}

// What the policy knows of a payload, judged from its bytes alone: the same
// bytes under any name, or any media type, are the same picture.
struct PayloadJudgement
{
    // Rich text may load it.
    bool admitted = false;
    // The format a picture is read as; empty for bytes that are no picture.
    QByteArray pictureFormat;
    // From the reader; empty when it tells none.
    QSize size;
};

// A data: payload is a picture when it has a raster signature or a reader
// takes it for one. A picture is admitted in one of the raster formats, by
// its whole header first (its pixels, a JPEG's scans, a PNG's chunks): the
// reader unpacks every text chunk of a PNG to tell its size. Bytes that are
// no picture load as they are.
PayloadJudgement judgedDataPayload(const QByteArray &payload)
{
    PayloadJudgement judgement;
    const char *raster = lvxqueryapi::outsideRasterFormat(payload);
    const QByteArray format = readersFormat(payload);
    if (!raster) {
        judgement.admitted = format.isEmpty();
        judgement.pictureFormat = format;
        return judgement;
    }
    judgement.pictureFormat = raster;
    // Decoded as the readers take it, so both must agree on an admitted one.
    if (!isAdmittedPictureFormat(format))
        return judgement;
    const std::optional<lvxqueryapi::RasterPictureHeader> header =
        lvxqueryapi::readRasterPictureHeader(payload, raster);
    if (!header || !lvxqueryapi::rasterPictureRefusal(*header, maxRichTextImagePixels).isEmpty())
        return judgement;
    judgement.size = readerSize(payload, raster);
    judgement.admitted =
        judgement.size.isValid() && qint64(judgement.size.width()) * judgement.size.height() <= maxRichTextImagePixels;
    return judgement;
}

// One of the program's own resources: loaded whatever it holds.
PayloadJudgement judgedOwnResource(const QByteArray &bytes)
{
    PayloadJudgement judgement;
    judgement.admitted = true;
    judgement.pictureFormat = readersFormat(bytes);
    if (!judgement.pictureFormat.isEmpty())
        judgement.size = readerSize(bytes, judgement.pictureFormat);
    return judgement;
}

// The picture of a payload judged a picture; a null image when it does not
// decode.
QImage decodedPicture(const QByteArray &bytes, const QByteArray &format)
{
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

enum class PayloadOrigin : char { Data = 'd', OwnResource = 'r' };

// The judgements of the payloads rich text used last, kept for the process:
// panes and views rebuild the same descriptions and tool tips again and
// again, and a description may name one picture in many ways. Keyed by a
// digest of the bytes, as a payload may be a quarter of a megabyte; whether
// a picture decodes is judged once, when a document first keeps it.
class PayloadJudgements
{
public:
    static QByteArray key(const QByteArray &bytes, PayloadOrigin origin)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) + char(origin);
    }

    PayloadJudgement judgement(const QByteArray &key, const QByteArray &bytes, PayloadOrigin origin)
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (const auto found = m_entries.constFind(key); found != m_entries.cend())
                return found->judgement;
        }
        const PayloadJudgement judgement =
            origin == PayloadOrigin::Data ? judgedDataPayload(bytes) : judgedOwnResource(bytes);
        const QMutexLocker lock(&m_mutex);
        entry(key).judgement = judgement;
        return judgement;
    }

    // Whether the picture of an admitted payload decodes.
    bool decodes(const QByteArray &key, const QByteArray &bytes, const QByteArray &format)
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (const auto found = m_entries.constFind(key); found != m_entries.cend() && found->decodes)
                return *found->decodes;
        }
        const bool decodes = !decodedPicture(bytes, format).isNull();
        const QMutexLocker lock(&m_mutex);
        entry(key).decodes = decodes;
        return decodes;
    }

private:
    struct Entry
    {
        PayloadJudgement judgement;
        std::optional<bool> decodes;
    };

    // Made fresh when the cache is full: a few hundred payloads are plenty
    // for every pane open at once.
    Entry &entry(const QByteArray &key)
    {
        if (m_entries.size() >= maxEntries && !m_entries.contains(key))
            m_entries.clear();
        return m_entries[key];
    }

    static constexpr qsizetype maxEntries = 512;
    QMutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
};

PayloadJudgements &payloadJudgements()
{
    static PayloadJudgements judgements;
    return judgements;
}

bool isDataUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

// A resource rich text may load: its bytes, where they came from and what
// the policy knows of them.
struct AllowedResource
{
    QByteArray bytes;
    PayloadOrigin origin;
    QByteArray key;
    PayloadJudgement judgement;

    bool decodes() const { return payloadJudgements().decodes(key, bytes, judgement.pictureFormat); }
};

// The resource `url` names, when the policy allows it: the system's own Qt
// resources, and data: payloads within the cap whose picture, if they hold
// one, is admitted.
std::optional<AllowedResource> allowedResource(const QUrl &url)
{
    AllowedResource resource;
    if (isDataUrl(url)) {
        std::optional<QByteArray> payload = dataPayload(url);
        if (!payload)
            return std::nullopt;
        resource.bytes = std::move(*payload);
        resource.origin = PayloadOrigin::Data;
    } else {
        const QString resourcePath = qtResourcePath(url);
        if (resourcePath.isEmpty())
            return std::nullopt;
        // A ":/" name opens only the program's own resources, never a file;
        // a name that none of them has is refused, so that nothing takes it
        // for a file name later.
        QFile file(resourcePath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        resource.bytes = file.readAll();
        resource.origin = PayloadOrigin::OwnResource;
    }
    resource.key = PayloadJudgements::key(resource.bytes, resource.origin);
    resource.judgement = payloadJudgements().judgement(resource.key, resource.bytes, resource.origin);
    if (!resource.judgement.admitted)
        return std::nullopt;
    return resource;
}

// What the policy knows of a picture's name: taken from its bytes and the
// picture's header, so that judging it decodes nothing.
struct PictureAdmission
{
    // One of the program's own resources, or a data: picture of an admitted
    // format within the per-picture bounds.
    bool admitted = false;
    bool isData = false;
    // From the header; empty when an own resource tells none.
    QSize size;
};

PictureAdmission pictureAdmission(const std::optional<AllowedResource> &resource)
{
    PictureAdmission admission;
    if (!resource)
        return admission;
    admission.isData = resource->origin == PayloadOrigin::Data;
    // A data: payload that is no picture (a style sheet, say) is no picture
    // either: a label's image handler would open its name as a file.
    admission.admitted = !(admission.isData && resource->judgement.pictureFormat.isEmpty());
    admission.size = resource->judgement.size;
    return admission;
}

// The size a picture of `size` is shown at: the width and height its element
// sets, one of them alone scaling the other as the picture's sides do, as
// Qt's image handler sizes it.
QSizeF shownSize(const QTextImageFormat &format, const QSize &size)
{
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight);
    qreal width = hasWidth ? format.width() : size.width();
    qreal height = hasHeight ? format.height() : size.height();
    if (hasWidth && !hasHeight && size.width() > 0)
        height = width * size.height() / size.width();
    else if (hasHeight && !hasWidth && size.height() > 0)
        width = height * size.width() / size.height();
    return QSizeF(width, height);
}

// The pictures one document keeps: each admitted and charged to the
// document's budget wherever it shows (a surface makes a pixmap of each
// showing); a data: picture only when it decodes, as a label's image
// handler opens the name of one that does not as a file.
class DocumentPictures
{
public:
    explicit DocumentPictures(lvxqueryapi::OutsideDocumentBudget &budget) : m_budget(budget) {}

    // Whether `count` showings of `name` stay (adjacent equal pictures are
    // one fragment). A picture is charged for the larger of the pixels it
    // decodes to and those it is shown at, and no side of it is shown
    // longer than the largest square picture of the budget: the element's
    // width and height scale a picture of a few bytes to any size, and a
    // label grows its window to hold it.
    bool keep(const QString &name, int count = 1, const QTextImageFormat &shownAs = {})
    {
        // Past the budget nothing more is judged: a description of thousands
        // of pictures costs what its first few do.
        if (m_budget.refused())
            return false;
        const std::optional<AllowedResource> resource = allowedResource(QUrl(name));
        const PictureAdmission admission = pictureAdmission(resource);
        if (!admission.admitted)
            return false;
        using lvxqueryapi::OutsideCost;
        const QSizeF shown = shownSize(shownAs, admission.size);
        const qreal longestSide = std::sqrt(qreal(m_budget.limit(OutsideCost::Pixels)));
        if (!(shown.width() <= longestSide && shown.height() <= longestSide))
            return false;
        const qint64 decoded = admission.size.isValid() ? qint64(admission.size.width()) * admission.size.height() : 0;
        const qint64 pixels =
            std::max(decoded, qint64(std::ceil(std::max(shown.width(), 0.0) * std::max(shown.height(), 0.0))));
        if (!m_budget.charge(OutsideCost::Pictures, count) || !m_budget.charge(OutsideCost::Pixels, pixels * count))
            return false;
        if (admission.isData && !resource->decodes())
            return false;
        m_kept.insert(name);
        return true;
    }

    // Whether the document kept `name` for a showing before.
    bool kept(const QString &name) const { return m_kept.contains(name); }

private:
    lvxqueryapi::OutsideDocumentBudget &m_budget;
    QSet<QString> m_kept;
};

// Drops a background image that the document does not keep; true when it did.
template <typename Format>
bool dropRefusedBackground(Format &format, DocumentPictures &pictures)
{
    if (!format.hasProperty(QTextFormat::BackgroundImageUrl)
        || pictures.keep(format.stringProperty(QTextFormat::BackgroundImageUrl)))
        return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return true;
}

// The lengths outside text may set on a table or a frame. Qt lays out and
// paints a border, a padding or a spacing of thousands of pixels for many
// seconds and grows a label's window to hold it; descriptions need a few.
constexpr qreal longestSpacing = 64;
// A width or a height set in pixels: the side of the largest picture.
constexpr qreal longestFixedLength = 2048;
// The largest letters outside text may ask for: a heading's size many times
// over. Letters of thousands of pixels make a label's window as large, and
// Qt draws them in seconds and hundreds of megabytes.
constexpr qreal largestFontPoints = 72;
constexpr int largestFontPixels = 96;

constexpr int frameSpacings[] = {
    QTextFormat::FrameBorder,        QTextFormat::FrameMargin,       QTextFormat::FramePadding,
    QTextFormat::FrameTopMargin,     QTextFormat::FrameBottomMargin, QTextFormat::FrameLeftMargin,
    QTextFormat::FrameRightMargin,   QTextFormat::TableCellSpacing,  QTextFormat::TableCellPadding,
};
constexpr int cellSpacings[] = {
    QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding, QTextFormat::TableCellLeftPadding,
    QTextFormat::TableCellRightPadding, QTextFormat::TableCellTopBorder,   QTextFormat::TableCellBottomBorder,
    QTextFormat::TableCellLeftBorder,   QTextFormat::TableCellRightBorder,
};

// Spacings longer than longestSpacing made that long; true when one was.
template <std::size_t count>
bool boundSpacings(QTextFormat &format, const int (&properties)[count])
{
    bool changed = false;
    for (const int property : properties) {
        if (format.hasProperty(property) && !(format.doubleProperty(property) <= longestSpacing)) {
            format.setProperty(property, longestSpacing);
            changed = true;
        }
    }
    return changed;
}

bool isOverlong(const QTextLength &length)
{
    return length.type() == QTextLength::FixedLength && !(length.rawValue() <= longestFixedLength);
}

// A frame's or a table's spacings bounded, and a width, height or column
// width in pixels past longestFixedLength left to the layout; true when
// one changed.
bool boundFrameLengths(QTextFrameFormat &format)
{
    bool changed = boundSpacings(format, frameSpacings);
    for (const int property : {QTextFormat::FrameWidth, QTextFormat::FrameHeight}) {
        if (format.hasProperty(property) && isOverlong(format.lengthProperty(property))) {
            format.clearProperty(property);
            changed = true;
        }
    }
    if (format.hasProperty(QTextFormat::TableColumnWidthConstraints)) {
        QList<QTextLength> columns = format.lengthVectorProperty(QTextFormat::TableColumnWidthConstraints);
        bool columnChanged = false;
        for (QTextLength &column : columns) {
            if (isOverlong(column)) {
                column = QTextLength();
                columnChanged = true;
            }
        }
        if (columnChanged) {
            format.setProperty(QTextFormat::TableColumnWidthConstraints, columns);
            changed = true;
        }
    }
    return changed;
}

using OwnLinks = std::function<bool(const QUrl &)>;

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// A link to anything but a web page or one of the system's own made plain
// text, with the look Qt's import gave it as a link.
bool dropRefusedLink(QTextCharFormat &format, const OwnLinks &isOwnLink)
{
    if (!format.hasProperty(QTextFormat::AnchorHref))
        return false;
    const QUrl url(format.anchorHref());
    if (isWebLink(url) || (isOwnLink && isOwnLink(url)))
        return false;
    format.clearProperty(QTextFormat::AnchorHref);
    if (format.anchorNames().isEmpty())
        format.clearProperty(QTextFormat::IsAnchor);
    format.clearProperty(QTextFormat::TextUnderlineStyle);
    format.clearProperty(QTextFormat::FontUnderline);
    format.clearForeground();
    return true;
}

// Letters larger than the largest made that large; true when they were.
bool boundFontSize(QTextCharFormat &format)
{
    bool changed = false;
    if (format.hasProperty(QTextFormat::FontPointSize) && !(format.fontPointSize() <= largestFontPoints)) {
        format.setFontPointSize(largestFontPoints);
        changed = true;
    }
    if (format.hasProperty(QTextFormat::FontPixelSize) && !(format.intProperty(QTextFormat::FontPixelSize) <= largestFontPixels)) {
        format.setProperty(QTextFormat::FontPixelSize, largestFontPixels);
        changed = true;
    }
    return changed;
}

// The character format as the rebuilt document has it; true when it changed.
// A character's background picture is its table cell's, which Qt hands down
// to the cell's text: it stays when the cell kept it.
bool rebuildCharFormat(QTextCharFormat &format, const DocumentPictures &pictures, const OwnLinks &isOwnLink)
{
    bool changed = false;
    // Qt shows a tool tip as rich text of its own, outside this rebuild; a
    // picture's title is written out and read back as its tool tip.
    for (const int property : {QTextFormat::TextToolTip, QTextFormat::ImageTitle}) {
        if (format.hasProperty(property)) {
            format.clearProperty(property);
            changed = true;
        }
    }
    changed = dropRefusedLink(format, isOwnLink) || changed;
    changed = boundFontSize(format) || changed;
    if (format.hasProperty(QTextFormat::BackgroundImageUrl)
        && !pictures.kept(format.stringProperty(QTextFormat::BackgroundImageUrl))) {
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        changed = true;
    }
    return changed;
}

// The changes the rebuild makes to one document, collected while it is
// walked and applied after: a format set through a cursor may merge or split
// the fragments being walked.
class DocumentRebuild
{
public:
    DocumentRebuild(lvxqueryapi::OutsideDocumentBudget &budget, OwnLinks isOwnLink)
        : m_pictures(budget), m_isOwnLink(std::move(isOwnLink))
    {
    }

    void collect(QTextDocument &document)
    {
        // Cells first: their text has their background picture too.
        collectFrames(document.rootFrame());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat blockFormat = block.blockFormat();
            if (dropRefusedBackground(blockFormat, m_pictures))
                m_blockChanges.push_back({block.position(), blockFormat});
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextCharFormat charFormat = fragment.charFormat();
                if (charFormat.isImageFormat()
                    && !m_pictures.keep(charFormat.toImageFormat().name(), fragment.length(),
                                        charFormat.toImageFormat()))
                    m_removals.push_back({fragment.position(), fragment.length()});
                else if (rebuildCharFormat(charFormat, m_pictures, m_isOwnLink))
                    m_charChanges.push_back({fragment.position(), fragment.length(), charFormat});
            }
        }
    }

    void apply(QTextDocument &document) const
    {
        // One edit: a cursor outside an edit lays its block out at each
        // change, which a block of thousands of pictures pays for each.
        QTextCursor editor(&document);
        editor.beginEditBlock();
        for (const auto &[frame, format] : m_frameChanges)
            frame->setFrameFormat(format);
        for (const auto &[table, row, column, format] : m_cellChanges)
            table->cellAt(row, column).setFormat(format);
        // Formats move no text: the positions collected stay valid.
        for (const BlockChange &change : m_blockChanges) {
            editor.setPosition(change.position);
            editor.setBlockFormat(change.format);
        }
        for (const Span &change : m_charChanges) {
            select(editor, change);
            editor.setCharFormat(change.format);
        }
        // From the end, so that the positions before stay.
        for (auto removal = m_removals.crbegin(); removal != m_removals.crend(); ++removal) {
            select(editor, *removal);
            editor.removeSelectedText();
        }
        editor.endEditBlock();
    }

private:
    struct BlockChange
    {
        int position;
        QTextBlockFormat format;
    };
    struct Span
    {
        int position;
        int length;
        QTextCharFormat format = {};
    };
    struct CellChange
    {
        QTextTable *table;
        int row;
        int column;
        QTextCharFormat format;
    };

    static void select(QTextCursor &cursor, const Span &span)
    {
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
    }

    void collectFrames(QTextFrame *frame)
    {
        QTextFrameFormat frameFormat = frame->frameFormat();
        const bool background = dropRefusedBackground(frameFormat, m_pictures);
        if (boundFrameLengths(frameFormat) || background)
            m_frameChanges.emplace_back(frame, frameFormat);
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    QTextCharFormat cellFormat = cell.format();
                    if (cell.row() != row || cell.column() != column)
                        continue;
                    const bool background = dropRefusedBackground(cellFormat, m_pictures);
                    if (boundSpacings(cellFormat, cellSpacings) || background)
                        m_cellChanges.push_back({table, row, column, cellFormat});
                }
            }
        }
        for (QTextFrame *child : frame->childFrames())
            collectFrames(child);
    }

    DocumentPictures m_pictures;
    OwnLinks m_isOwnLink;
    std::vector<BlockChange> m_blockChanges;
    std::vector<Span> m_charChanges;
    std::vector<Span> m_removals;
    std::vector<std::pair<QTextFrame *, QTextFrameFormat>> m_frameChanges;
    std::vector<CellChange> m_cellChanges;
};

// The document outside text is read into: it answers the policy's bytes for
// style sheets and a blank image for every picture, so that reading decodes
// nothing before the rebuild has judged the pictures.
class ImportDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        return type == QTextDocument::ImageResource ? QVariant(blankImage()) : richTextResource(type, name);
    }
};

} // namespace

bool isRichTextResourceAllowed(const QUrl &url)
{
    return allowedResource(url).has_value();
}

QVariant richTextResource(int type, const QUrl &url)
{
    const std::optional<AllowedResource> resource = allowedResource(url);
    if (type == QTextDocument::ImageResource) {
        const QImage image = resource ? decodedPicture(resource->bytes, resource->judgement.pictureFormat) : QImage();
        return image.isNull() ? blankImage() : image;
    }
    return resource ? resource->bytes : QByteArray();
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

QString rebuiltOutsideRichText(const QString &text, Qt::TextFormat format,
                               const std::function<bool(const QUrl &)> &isOwnLink)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return plainTextWithinLetters(text);
    // Without a '<' the text holds no element: read as rich text it is
    // words and entities alone.
    if (isWithoutMarkupWithinBudget(text))
        return text;
    const auto limits = lvxqueryapi::OutsideDocumentLimits::richText();
    ImportDocument document;
    // Nothing of the rebuild is undone.
    document.setUndoRedoEnabled(false);
    // Qt reads only what it lays out in time that grows with the text.
    const RichTextSubsetRules rules{limits[lvxqueryapi::OutsideCost::Pictures], [&isOwnLink](const QUrl &url) {
                                        return isWebLink(url) || (isOwnLink && isOwnLink(url));
                                    }};
    document.setHtml(richTextSubset(text, rules));
    lvxqueryapi::OutsideDocumentBudget budget({}, limits);
    DocumentRebuild rebuild(budget, isOwnLink);
    rebuild.collect(document);
    rebuild.apply(document);
    return document.toHtml();
}

void installRichTextResourcePolicy()
{
    // Rebuilt text is bounded; a tip holding much of it is bounded too.
    boundToolTips();
    // The provider is told no resource type. Raw bytes serve every type; a
    // blank image is inert for every type, and keeps Qt's image handler from
    // loading the name itself.
    QTextDocument::setDefaultResourceProvider([](const QUrl &url) -> QVariant {
        if (std::optional<AllowedResource> resource = allowedResource(url))
            return resource->bytes;
        return blankImage();
    });
}

} // namespace varentek::lvx::shared_toolkit
