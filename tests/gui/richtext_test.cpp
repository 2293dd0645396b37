// Rich text loads only the program's own resources and small data: URLs.
// Every surface that shows outside markup is given a description naming a
// FIFO, /dev/zero and a PNG file: laying it out returns, reads nothing and a
// clicked local link opens nothing.
#include "gui/paramview/paramviewwidget.h"
#include "gui/propertygrid/properties.h"
#include "gui/propertygrid/propertymodel.h"
#include "gui/propertygrid/typedproperties.h"
#include "support/gui/linkclick.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "support/gui/windowwait.h"
#include "support/queryapi/boardkitmanifest.h"
#include "support/queryapi/manifestbuilders.h"
#include "tests/support/gui/paramviewfixtures.h"
#include "support/toolkit/messagerecorder.h"
#include "support/toolkit/pngchunks.h"
#include "toolkit/widgets/boardselectionwidget.h"
#include "toolkit/widgets/librarywidget.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/statuslabel.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/version.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolTip>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <functional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolkit = varentek::lvx::shared_toolkit;
using norda::config_toolkit::ZvProperties;
using norda::config_toolkit::ZvPropertyGroup;
using norda::config_toolkit::ZvPropertyModel;
using norda::config_toolkit::ZvPropertyString;
using norda::config_toolkit::paramview::ZvParamViewWidget;

namespace {

QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QUrl dataUrl(const QByteArray &payload)
{
    return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(payload.toBase64()));
}

// A BMP header that declares `width` x `height` pixels: its size is read
// from the header alone.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const qint32 headers = 14 + 40;
    out.writeRawData("BM", 2);
    out << qint32(headers) << qint32(0) << qint32(headers);
    out << qint32(40) << width << height << qint16(1) << qint16(24) << qint32(0) << qint32(0) << qint32(2835)
        << qint32(2835) << qint32(0) << qint32(0);
    return bytes;
}

// A PNG cut where its pixel data starts: its size reads, it does not decode.
QByteArray headerOnlyPng()
{
    const QByteArray png = pngBytes(4);
    return png.left(png.indexOf("IDAT") + 4);
}

bool isBlankImage(const QVariant &answer)
{
    const QImage image = answer.value<QImage>();
    return answer.userType() == QMetaType::QImage && image.size() == QSize(1, 1) && image.pixelColor(0, 0).alpha() == 0;
}

// A 1-bit PNG of 2048x2048 pixels: a few hundred bytes that unpack to a
// 16 MiB pixmap.
QByteArray tinyLargePng()
{
    QImage image(2048, 2048, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

// `count` data: names of the picture, each a name of its own (a parameter
// of the media type tells them apart).
QStringList dataNames(const QByteArray &payload, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("data:image/png;n=%1;base64,").arg(i) + QString::fromLatin1(payload.toBase64()));
    return names;
}

// What rebuilt text holds, read as a surface reads it.
struct Rebuilt
{
    QStringList links;
    QStringList toolTips;
    QStringList pictures;
    QStringList backgrounds;
};

// The background pictures of the tables of a frame, in the document's order
// (Qt gives a table's background to each of its cells).
void collectTableBackgrounds(QTextFrame *frame, QStringList &backgrounds)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            const QTextCharFormat cell = table->cellAt(0, 0).format();
            if (cell.hasProperty(QTextFormat::BackgroundImageUrl))
                backgrounds.append(cell.stringProperty(QTextFormat::BackgroundImageUrl));
        }
        collectTableBackgrounds(child, backgrounds);
    }
}

Rebuilt readRebuilt(const QString &html)
{
    // A document that loads nothing: only the formats are looked at.
    toolkit::PolicyTextDocument document;
    document.setHtml(toolkit::rebuiltOutsideRichText(html, Qt::RichText));
    Rebuilt rebuilt;
    collectTableBackgrounds(document.rootFrame(), rebuilt.backgrounds);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                rebuilt.links.append(format.anchorHref());
            if (!format.toolTip().isEmpty())
                rebuilt.toolTips.append(format.toolTip());
            for (int i = 0; format.isImageFormat() && i < it.fragment().length(); ++i)
                rebuilt.pictures.append(format.toImageFormat().name());
        }
    }
    return rebuilt;
}

TEST(RichTextRebuild, KeepsWebLinksAloneAndNoToolTips)
{
    struct Case
    {
        const char *href;
        bool kept;
    };
    const Case cases[] = {
        {"https://example.com/guide", true},
        {"http://example.com/guide", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"guide.html", false},
        {"/dev/zero", false},
        {"mailto:someone@example.com", false},
        {"qrc:/richtext-test/square.png", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.href);
        const Rebuilt rebuilt = readRebuilt(
            QStringLiteral("<p>before <a href=\"%1\" title=\"&lt;img src=&quot;/dev/zero&quot;&gt;\">link</a> "
                           "<span title=\"plain words\">after</span></p>")
                .arg(QString::fromLatin1(c.href)));
        EXPECT_EQ(rebuilt.links, c.kept ? QStringList{QString::fromLatin1(c.href)} : QStringList());
        EXPECT_EQ(rebuilt.toolTips, QStringList());
    }
}

// A description's pictures are judged together: the first ones stay while
// the document's budget of pictures and pixels lasts, the rest go. A picture
// shown again costs again: each showing is a pixmap of its own.
TEST(RichTextRebuild, PicturesStayWithinTheDocumentBudget)
{
    const QByteArray tiny = tinyLargePng();
    ASSERT_LT(tiny.size(), 1024);
    QStringList icons;
    for (int i = 0; i < 50; ++i)
        icons.append(dataUrl(pngBytes(4 + i)).toString());
    const auto limits = varentek::lvx::lvxqueryapi::OutsideDocumentLimits::richText();
    using varentek::lvx::lvxqueryapi::OutsideCost;
    struct Case
    {
        const char *name;
        QStringList pictures;
        qsizetype kept;
    };
    const Case cases[] = {
        // Each within the per-picture bounds; together far past the pixels.
        {"tiny 2048x2048 pictures", dataNames(tiny, 50), qsizetype(limits[OutsideCost::Pixels] / (2048 * 2048))},
        {"the same one again and again", QStringList(50, dataNames(tiny, 1).first()),
         qsizetype(limits[OutsideCost::Pixels] / (2048 * 2048))},
        {"small icons", icons, qsizetype(limits[OutsideCost::Pictures])},
        {"a few small icons", icons.first(3), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString html = QStringLiteral("<p>");
        for (const QString &name : c.pictures)
            html += QStringLiteral("<img src=\"%1\">").arg(name);
        const QStringList kept = readRebuilt(html + QStringLiteral("</p>")).pictures;
        EXPECT_EQ(kept.size(), c.kept);
        EXPECT_TRUE(kept == c.pictures.first(std::min(c.kept, kept.size()))) << "not the first ones";
        QString tables;
        for (const QString &name : c.pictures)
            tables += QStringLiteral("<table background=\"%1\"><tr><td>cell</td></tr></table>").arg(name);
        const QStringList behind = readRebuilt(tables).backgrounds;
        EXPECT_EQ(behind.size(), c.kept);
        EXPECT_TRUE(behind == c.pictures.first(std::min(c.kept, behind.size()))) << "not the first ones";
    }
}

// An element's width and height scale a picture of a few bytes to any size,
// and a label grows its window to hold what it shows: a picture costs the
// pixels it is shown at, and no side is shown longer than the largest
// picture's.
TEST(RichTextRebuild, PicturesCostTheSizeTheyAreShownAt)
{
    const QString dot = dataUrl(pngBytes(1)).toString();
    const QString icon = dataUrl(pngBytes(4)).toString();
    QByteArray wideBytes;
    QBuffer wideBuffer(&wideBytes);
    wideBuffer.open(QIODevice::WriteOnly);
    QImage(4096, 1, QImage::Format_Mono).save(&wideBuffer, "PNG");
    const QString wide = dataUrl(wideBytes).toString();
    struct Case
    {
        const char *name;
        QString html;
        qsizetype kept;
    };
    const auto shown = [](const QString &name, const char *size, int times = 1) {
        QString html;
        for (int i = 0; i < times; ++i)
            html += QStringLiteral("<img src=\"%1\" %2> ").arg(name, QString::fromLatin1(size));
        return html;
    };
    const Case cases[] = {
        {"a dot shown at 16000x16000", shown(dot, R"(width="16000" height="16000")"), 0},
        {"an icon given a width alone", shown(icon, R"(width="16000")"), 0},
        {"an icon given a height alone", shown(icon, R"(height="16000")"), 0},
        {"a dot shown one pixel high, very wide", shown(dot, R"(width="4000000" height="1")"), 0},
        {"a picture wider than the largest", shown(wide, ""), 0},
        {"dots shown at the largest size, many times", shown(dot, R"(width="2048" height="2048")", 3), 1},
        {"an icon shown at twice its size", shown(icon, R"(width="8")"), 1},
        {"an icon shown smaller", shown(icon, R"(width="2" height="2")"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readRebuilt(QStringLiteral("<p>") + c.html + QStringLiteral("</p>")).pictures.size(), c.kept);
    }
}

// A progressive JPEG of 16×16 pixels with `extra` more scans (of no data)
// before its end.
QByteArray smallJpegWithMoreScans(int extra)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    const QByteArray scan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    return jpeg.chopped(2) + scan.repeated(extra) + jpeg.right(2);
}

// A picture is judged by its whole header before anything reads its size:
// the reader unpacks every text chunk of a PNG to tell it, and the decoder
// passes over every pixel for each scan of a JPEG.
TEST(RichTextRebuild, PicturesAreJudgedByTheirWholeHeader)
{
    struct Case
    {
        const char *name;
        QByteArray picture;
        bool kept;
    };
    const Case cases[] = {
        {"a PNG of packed text chunks", lvxtest::pngOfPackedText(), false},
        {"a PNG of a short comment",
         lvxtest::withPngChunks(pngBytes(16), lvxtest::pngChunk("tEXt", QByteArray("Comment\0made by hand", 20))),
         true},
        {"a JPEG of more scans than a picture may have", smallJpegWithMoreScans(40), false},
        {"a progressive JPEG", smallJpegWithMoreScans(0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rebuilt rebuilt =
            readRebuilt(QStringLiteral("<p>A picture: <img src=\"%1\"></p>").arg(dataUrl(c.picture).toString()));
        EXPECT_EQ(rebuilt.pictures.size(), c.kept ? 1 : 0);
    }
}

// Letters of thousands of pixels make a label's window as large: the rebuild
// keeps them to a large heading's size, and small ones as they are.
TEST(RichTextRebuild, LettersStayWithinAHeadingsSize)
{
    struct Case
    {
        const char *style;
        qreal points;
        int pixels;
    };
    const Case cases[] = {
        {"font-size: 8000px", -1, 96},
        {"font-size: 900pt", 72, -1},
        {"font-size: 14px", -1, 14},
        {"font-size: 11pt", 11, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        QTextDocument document;
        document.setHtml(toolkit::rebuiltOutsideRichText(
            QStringLiteral("<p><span style=\"%1\">large</span></p>").arg(QString::fromLatin1(c.style)),
            Qt::RichText));
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::NextCharacter);
        const QTextCharFormat format = cursor.charFormat();
        if (c.points > 0)
            EXPECT_EQ(format.fontPointSize(), c.points);
        if (c.pixels > 0)
            EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), c.pixels);
    }
}

// A table's border, spacing or padding of thousands of pixels takes Qt many
// seconds to lay out and paint, and a label grows its window to hold it, as
// it does for a width in pixels: the rebuild keeps them small.
TEST(RichTextRebuild, TableLengthsStaySmall)
{
    struct Case
    {
        const char *name;
        const char *table;
        const char *cell;
    };
    const Case cases[] = {
        {"border", R"(border="8000")", ""},
        {"spacing", R"(cellspacing="8000")", ""},
        {"padding", R"(cellpadding="8000")", ""},
        {"width and height", R"(width="16000" height="16000")", ""},
        {"column width", "", R"(width="16000")"},
        {"cell padding and border", "", R"(style="padding: 8000px; border: 8000px solid red")"},
        {"small lengths", R"(border="2" cellspacing="3" cellpadding="4" width="300")", R"(width="120")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::PolicyTextDocument document;
        document.setHtml(toolkit::rebuiltOutsideRichText(
            QStringLiteral("<table %1><tr><td %2>cell</td><td>cell</td></tr></table>")
                .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.cell)),
            Qt::RichText));
        const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
        ASSERT_EQ(frames.size(), 1);
        auto *table = qobject_cast<QTextTable *>(frames.first());
        ASSERT_NE(table, nullptr);
        const QTextTableFormat format = table->format();
        const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
        for (const qreal spacing : {format.border(), format.cellSpacing(), format.cellPadding(), cell.topPadding(),
                                    cell.leftPadding(), cell.topBorder(), cell.leftBorder()})
            EXPECT_LE(spacing, 64);
        QList<QTextLength> lengths = format.columnWidthConstraints();
        lengths << format.width() << format.height();
        for (const QTextLength &length : lengths)
            EXPECT_FALSE(length.type() == QTextLength::FixedLength && length.rawValue() > 2048) << length.rawValue();
        if (std::string_view(c.name) == "small lengths") {
            EXPECT_EQ(format.border(), 2);
            EXPECT_EQ(format.cellSpacing(), 3);
            EXPECT_EQ(format.cellPadding(), 4);
            EXPECT_EQ(format.width(), QTextLength(QTextLength::FixedLength, 300));
            EXPECT_EQ(format.columnWidthConstraints().value(0), QTextLength(QTextLength::FixedLength, 120));
        }
    }
}

// Tables nest a frame per level, which Qt's import, layout and export walk a
// call per level: past a few levels the nested tables are dropped, their
// text kept in the table around them. Past twenty levels Qt's layout never
// ended, far past it the import overflowed the stack.
TEST(RichTextRebuild, TablesNestAFewLevelsAtMost)
{
    // How deep the frames of the rebuilt text nest, and whether every level's
    // text is still there.
    const auto rebuilt = [](const QString &text) {
        toolkit::PolicyTextDocument document;
        document.setHtml(toolkit::rebuiltOutsideRichText(text, Qt::RichText));
        int deepest = 0;
        std::vector<std::pair<QTextFrame *, int>> frames{{document.rootFrame(), 0}};
        while (!frames.empty()) {
            const auto [frame, depth] = frames.back();
            frames.pop_back();
            deepest = std::max(deepest, depth);
            for (QTextFrame *child : frame->childFrames())
                frames.emplace_back(child, depth + 1);
        }
        return std::pair{deepest, document.toPlainText().simplified()};
    };
    const auto nested = [](int levels, bool closed, const QString &between = {}) {
        QString text;
        for (int level = 0; level < levels; ++level)
            text += QStringLiteral("<table><tr><td>%1").arg(level) + between;
        if (closed) {
            for (int level = 0; level < levels; ++level)
                text += QStringLiteral("</td></tr></table>");
        }
        return text;
    };
    const auto levelTexts = [](int levels) {
        QStringList texts;
        for (int level = 0; level < levels; ++level)
            texts << QString::number(level);
        return texts.join(u' ');
    };
    struct Case
    {
        const char *name;
        QString text;
        int depth;
        QString plain;
    };
    const int most = 8;
    const Case cases[] = {
        {"one level past the bound", nested(most + 1, true), most, levelTexts(most + 1)},
        {"at the bound", nested(most, true), most, levelTexts(most)},
        {"closing tags in comments close nothing", nested(most + 4, false, "<!-- </table> -->"), most,
         levelTexts(most + 4)},
        {"side by side", QString("<table><tr><td>a</td></tr></table>").repeated(most + 4), 1,
         QString("a").repeated(most + 4)},
        {"three thousand levels, never closed", nested(3000, false), most, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto [depth, plain] = rebuilt(c.text);
        ASSERT_EQ(depth, c.depth);
        if (!c.plain.isEmpty())
            EXPECT_EQ(plain.remove(u' '), QString(c.plain).remove(u' '));
    }
}

TEST(RichTextResources, OnlyOwnResourcesAndSmallDataLoad)
{
    const QByteArray smallPng = pngBytes(4);
    QByteArray overCap(toolkit::maxRichTextDataBytes + 1, 'x');
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("picture.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(smallPng) == smallPng.size());
    file.close();

    struct Case
    {
        const char *name;
        QUrl url;
        bool allowed;
    };
    const Case cases[] = {
        // The program's own pictures come from its resources.
        {"qrc URL", QUrl("qrc:/richtext-test/square.png"), true},
        {"resource path", QUrl(":/richtext-test/square.png"), true},
        {"small data", dataUrl(smallPng), true},
        {"data at the cap", QUrl("data:text/plain," + QByteArray(toolkit::maxRichTextDataBytes, 'a')), true},
        {"data over the cap", QUrl("data:text/plain;base64," + overCap.toBase64()), false},
        // Data pictures are raster pictures whose header stays within the bound.
        {"BMP within the bound", dataUrl(bmpHeader(16, 16)), true},
        {"BMP over the bound", dataUrl(bmpHeader(5000, 5000)), false},
        {"SVG picture", QUrl("data:image/svg+xml;base64,"
                             + QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)")
                                   .toBase64()),
         false},
        {"file URL", QUrl::fromLocalFile(file.fileName()), false},
        {"absolute path", QUrl(file.fileName()), false},
        {"relative name", QUrl("picture.png"), false},
        {"device", QUrl("/dev/zero"), false},
        {"web", QUrl("https://example.com/picture.png"), false},
        {"unknown scheme", QUrl("custom-scheme:picture"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkit::isRichTextResourceAllowed(c.url), c.allowed);
        const QVariant image = toolkit::richTextResource(QTextDocument::ImageResource, c.url);
        const QVariant sheet = toolkit::richTextResource(QTextDocument::StyleSheetResource, c.url);
        // Refused: a valid answer that holds nothing, so that Qt reads nothing itself.
        ASSERT_TRUE(image.isValid());
        ASSERT_TRUE(sheet.isValid());
        if (c.allowed) {
            EXPECT_FALSE(sheet.toByteArray().isEmpty());
        } else {
            EXPECT_TRUE(isBlankImage(image));
            EXPECT_EQ(sheet.userType(), QMetaType::QByteArray);
            EXPECT_TRUE(sheet.toByteArray().isEmpty());
        }
    }
    // An allowed picture is the picture.
    EXPECT_EQ(toolkit::richTextResource(QTextDocument::ImageResource, dataUrl(smallPng)).value<QImage>().size(),
              QSize(4, 4));
}

// Each reading of a picture: the decoder warns of a text chunk with a wrong
// checksum each time it reads one.
int picturesRead(const QStringList &names)
{
    const lvxtest::MessageRecorder recorder;
    QString html = QStringLiteral("<p>");
    for (const QString &name : names)
        html += QStringLiteral("<img src=\"%1\">").arg(name);
    toolkit::rebuiltOutsideRichText(html + QStringLiteral("</p>"), Qt::RichText);
    return int(recorder.messages(QStringLiteral("qt.gui.imageio")).size());
}

// A picture is judged and decoded once for its bytes, by whatever name: a
// description names the same bytes under any media type.
TEST(RichTextResources, PicturesAreReadOnceForTheirBytes)
{
    const auto mischeckedPicture = [](const QByteArray &comment) {
        QByteArray chunk = lvxtest::pngChunk("tEXt", QByteArray("Comment\0", 8) + comment);
        chunk.back() = char(chunk.back() ^ 1);
        return lvxtest::withPngChunks(pngBytes(4), chunk).toBase64();
    };
    const int readOnce = picturesRead({QStringLiteral("data:image/png;base64,") + mischeckedPicture("once")});
    ASSERT_GT(readOnce, 0) << "the decoder warned of no wrong checksum";
    const QByteArray twice = mischeckedPicture("under two names");
    EXPECT_EQ(picturesRead({QStringLiteral("data:image/png;base64,") + twice,
                            QStringLiteral("data:image/x;n=2;base64,") + twice}),
              readOnce);
}

// A FIFO and a PNG file in a folder of their own, and a working directory
// inside it that holds FIFOs alone, so that relative names land on a FIFO (a
// file-system model that browses the working directory does not open one).
// Records whether anything opened them: a FIFO by opening its other end while
// a reader waits (which also gives that reader its end of file, so that
// nothing hangs), the file through inotify on the folder.
class ReadWatch
{
public:
    ReadWatch()
    {
        fifo = folder.filePath("pipe");
        png = folder.filePath("picture.png");
        zero = folder.filePath("zero");
        const QString working = folder.filePath("working");
        ok = folder.isValid() && QDir(folder.path()).mkdir("working")
             && QFile::link(QStringLiteral("/dev/zero"), zero);
        fifos = {fifo};
        for (const QString &name : {QStringLiteral("picture.png"), textAsPicture, undecodablePicture, unknownResource})
            fifos.append(working + QLatin1Char('/') + name);
        for (const QString &path : std::as_const(fifos))
            ok = ok && mkfifo(path.toLocal8Bit().constData(), 0600) == 0;
        QFile file(png);
        const QByteArray bytes = pngBytes(8);
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        ok = ok && QDir::setCurrent(working);
        inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ok = ok && inotifyFd >= 0
             && inotify_add_watch(inotifyFd, folder.path().toLocal8Bit().constData(), IN_OPEN | IN_ACCESS) >= 0;
        fifoWriter = std::thread([this] {
            QList<QByteArray> paths;
            for (const QString &path : std::as_const(fifos))
                paths.append(path.toLocal8Bit());
            while (!stopping) {
                for (qsizetype i = 0; i < paths.size(); ++i) {
                    // Succeeds only while a reader has the FIFO open.
                    const int fd = ::open(paths[i].constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        fifosOpened |= 1U << i;
                        ::close(fd);
                    }
                }
                std::this_thread::yield();
            }
        });
    }
    ~ReadWatch()
    {
        QDir::setCurrent(previousDirectory);
        stopping = true;
        fifoWriter.join();
        if (inotifyFd >= 0)
            ::close(inotifyFd);
    }

    // The names of files that were opened or read since the last call.
    QStringList touched()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(inotifyFd, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // A folder is opened to be listed, not read.
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    names.append(QString::fromLocal8Bit(event->name));
                at += sizeof(inotify_event) + event->len;
            }
        }
        const unsigned opened = fifosOpened.exchange(0);
        for (qsizetype i = 0; i < fifos.size(); ++i) {
            if (opened & (1U << i))
                names.append(QFileInfo(fifos[i]).fileName());
        }
        names.removeDuplicates();
        return names;
    }

    // Data: URLs without a slash, so that each names a FIFO of the working
    // directory: a label's image handler opens the name of a data: picture
    // that does not decode.
    const QString textAsPicture = QStringLiteral("data:,note");
    const QString undecodablePicture =
        QStringLiteral("data:,") + QString::fromLatin1(headerOnlyPng().toPercentEncoding());
    // A name of the program's resources that names none of them, and a FIFO
    // of the working directory.
    const QString unknownResource = QStringLiteral("qrc:pipe");
    QTemporaryDir folder;
    QString fifo;
    QString png;
    QString zero;
    bool ok = false;

private:
    const QString previousDirectory = QDir::currentPath();
    QStringList fifos;
    int inotifyFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> fifosOpened{0};
    std::thread fifoWriter;
};

// Lays the markup out and paints it as a tool tip's label does.
void paintAsLabel(const QString &markup)
{
    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setText(markup);
    label.adjustSize();
    label.grab();
}

QTextBrowser *descriptionOf(QWidget &pane)
{
    return pane.findChild<QTextBrowser *>(QStringLiteral("textBrowserDescription"));
}

// Each surface shows the description; a clickable one hands over the widget
// whose text holds it (a browser or a label), so that its link is clicked.
using Shown = std::function<void(QWidget *)>;
using Surface = std::function<void(const QString &description, const Shown &shown)>;

bool clickTextIn(QWidget *widget, const QString &text)
{
    // A box shows the text in a label of its own choosing: clicked all over.
    if (widget->inherits("QMessageBox")) {
        lvxtest::clickOverLabels(widget);
        return true;
    }
    if (auto *browser = qobject_cast<QTextBrowser *>(widget))
        return lvxtest::clickTextOf(browser, text);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return lvxtest::clickTextOf(label, text);
    return false;
}

void boardPane(const QString &description, const Shown &shown)
{
    toolkit::BoardSelectionWidget pane;
    toolkit::BoardSelectionConfig config;
    config.manifestDb = lvxtest::makeKitDb(
        {{lvxtest::kitGroup("kit", "KIT", "Kits").withDescription(description), {lvxtest::kitVersion("release-v1.0.0")}}});
    pane.configure(config);
    pane.resize(1000, 500);
    pane.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&pane));
    auto *tree = pane.findChild<QTreeWidget *>(QStringLiteral("treeBoards"));
    const auto rows = tree->findItems(QStringLiteral("KIT"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(rows.size(), 1);
    tree->setCurrentItem(rows.first());
    pane.grab();
    shown(descriptionOf(pane));
}

void libraryPane(const QString &description, const Shown &shown)
{
    using namespace varentek::lvx::lvxqueryapi;
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.0.0")));
    const auto group = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                                 .withId("lib-outside")
                                                 .withName("Outside")
                                                 .withUri("https://example.com/repos/outside.git")
                                                 .withCategory("Middleware")
                                                 .withDescription(description));
    lvxtest::ItemSpec version;
    version.commit = QStringLiteral("release-v1.0.0");
    version.num = QStringLiteral("1.0.0");
    lvxtest::addLibItem(group, version);
    ASSERT_TRUE(db->addGroup(group, 2).isEmpty());
    toolkit::LibraryWidget pane{nullptr, nullptr};
    pane.populate(db, true, [](const ManifestItemPtr &) { return true; });
    pane.resize(900, 400);
    pane.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&pane));
    auto *tree = pane.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    const auto rows = tree->findItems(QStringLiteral("Outside"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(rows.size(), 1);
    tree->setCurrentItem(rows.first());
    pane.grab();
    shown(descriptionOf(pane));
}

void parameterToolTip(const QString &description, const Shown &)
{
    ParamSpec spec = stringParam("s", "v");
    spec.desc = description;
    ZvParamViewWidget view;
    view.showParameters("dev", "item", "Item", true, {spec.build()}, false);
    const QTreeWidgetItem *row = view.findItem("s");
    ASSERT_NE(row, nullptr);
    paintAsLabel(row->data(0, Qt::ToolTipRole).toString());
}

void propertyToolTip(const QString &description, const Shown &)
{
    QObject owner;
    ZvProperties top{"top", "Top"};
    auto *group = new ZvPropertyGroup("g", "G", &owner);
    top.addGroup(group);
    auto *text = new ZvPropertyString("t", "Text", "hello", &owner);
    text->setDescription(description);
    group->addProperty(text);
    top.addProperty(text);
    ZvPropertyModel model;
    model.setProperties(&top);
    const QModelIndex name = model.index(0, 0, model.index(0, 0));
    ASSERT_TRUE(name.isValid());
    paintAsLabel(model.data(name, Qt::ToolTipRole).toString());
}

// The reset question names the item, whose name comes from the device data.
void messageBox(const QString &description, const Shown &shown)
{
    lvxtest::ModalResponder responder;
    responder.answerNext([&shown](QWidget *dialog) {
        dialog->grab();
        shown(dialog);
        lvxtest::pressStandardButton(dialog, QMessageBox::No);
    });
    ZvParamViewWidget view;
    view.setResetToDefaultsHandler([](const QString &, const QString &, const QString &) {});
    view.showParameters("dev", "item", description, true, {}, false);
    view.resetAction()->trigger();
    EXPECT_EQ(responder.answeredCount(), 1) << responder.failure().toStdString();
}

// The status line shows messages whose text carries outside names.
void statusLine(const QString &description, const Shown &shown)
{
    using namespace varentek::lvx::lvxqueryapi;
    toolkit::StatusLabel status;
    QueryAPIError message(LoggingLevels::INFO, QStringLiteral("log text"));
    message.setDisplayText(description);
    status.resize(2000, 30);
    status.addMessage(message);
    status.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&status));
    status.grab();
    shown(status.findChild<QLabel *>());
}

// Ends the test program with a clear failure when what it guards has not
// returned long after it should have: a surface that reads a device whole
// never returns, and a test must fail rather than hang.
class HangGuard
{
public:
    explicit HangGuard(std::string what)
        : m_thread([this, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::minutes(2), [this] { return m_returned; })) {
                  std::fprintf(stderr, "FAILED: %s did not return: it reads what it should not\n", what.c_str());
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_returned = false;
    std::thread m_thread;
};

// The tool tip shown now, if any.
QLabel *shownToolTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

// The parameter view shows a row's description as the row's tool tip, when
// the mouse rests on the row: the tip's label is the widget that shows it.
void parameterRowHovered(const QString &description, const Shown &shown)
{
    ParamSpec spec = stringParam("s", "v");
    spec.desc = description;
    ZvParamViewWidget view;
    view.showParameters("dev", "item", "Item", true, {spec.build()}, false);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));
    QTreeWidgetItem *row = view.findItem("s");
    ASSERT_NE(row, nullptr);
    QTreeWidget *tree = row->treeWidget();
    const QRect rect = tree->visualItemRect(row);
    lvxtest::hoverAt(tree->viewport(), QPoint(tree->columnViewportPosition(0) + 10, rect.center().y()));
    shown(shownToolTip());
}

TEST(RichTextSurfaces, HoveredTextReadsAndOpensNothing)
{
    ReadWatch watch;
    ASSERT_TRUE(watch.ok);
    const QString hovered = QStringLiteral("rest here");
    // Each title holds markup that names what must not be read: a tool
    // tip's own label would load it.
    const auto titled = [&hovered](const QString &name) {
        return QStringLiteral("before <span title=\"&lt;img src=&quot;%1&quot;&gt;\">%2</span> after")
            .arg(name.toHtmlEscaped(), hovered);
    };
    struct Row
    {
        const char *name;
        QString markup;
        // Where the mouse rests.
        QString restOn = QStringLiteral("rest here");
    };
    const Row rows[] = {
        {"device in a title", titled(QStringLiteral("/dev/zero"))},
        {"FIFO in a title", titled(watch.fifo)},
        {"relative name in a title", titled(QStringLiteral("picture.png"))},
        {"unknown own resource in a title", titled(watch.unknownResource)},
        {"unknown own resource", QStringLiteral("before <img src=\"%1\"> <span>%2</span> after")
                                     .arg(watch.unknownResource, hovered)},
        // A picture that stays keeps no title: Qt reads it back as a tool tip.
        {"title of a picture", QStringLiteral("before <img src=\"%1\" title=\"&lt;img src=&quot;%2&quot;&gt;\">"
                                              "<span>%3</span> after")
                                   .arg(dataUrl(pngBytes(4)).toString(), watch.fifo.toHtmlEscaped(), hovered),
         QString(QChar::ObjectReplacementCharacter)},
    };
    const std::pair<const char *, Surface> surfaces[] = {
        {"board pane", boardPane},
        {"library pane", libraryPane},
        {"parameter row", parameterRowHovered},
        {"status line", statusLine},
    };
    for (const auto &[surfaceName, surface] : surfaces) {
        for (const Row &row : rows) {
            const std::string what = std::string(surfaceName) + ", " + row.name;
            SCOPED_TRACE(what);
            const HangGuard guard("hovering the " + what);
            surface(row.markup, [&](QWidget *widget) {
                ASSERT_NE(widget, nullptr);
                ASSERT_TRUE(lvxtest::hoverTextOf(widget, row.restOn));
                // Whatever tip that opened is rested on as well.
                if (QLabel *tip = shownToolTip(); tip && tip != widget)
                    lvxtest::hoverTextOf(tip, row.restOn);
            });
            QToolTip::hideText();
            EXPECT_EQ(watch.touched(), QStringList());
        }
    }
}

TEST(RichTextSurfaces, OutsideMarkupReadsAndOpensNothing)
{
    ReadWatch watch;
    ASSERT_TRUE(watch.ok);
    const QString linkText = QStringLiteral("local file");
    struct Row
    {
        const char *name;
        QString markup;
    };
    const Row rows[] = {
        {"FIFO", QStringLiteral("before <img src=\"%1\"> after").arg(watch.fifo)},
        {"device", QStringLiteral("before <img src=\"%1\"> after").arg(watch.zero)},
        {"PNG file", QStringLiteral("before <img src=\"%1\"> after").arg(watch.png)},
        {"relative name", QStringLiteral("before <img src=\"picture.png\"> after")},
        {"unknown own resource", QStringLiteral("before <img src=\"%1\"> after").arg(watch.unknownResource)},
        {"data text as a picture", QStringLiteral("before <img src=\"%1\"> after").arg(watch.textAsPicture)},
        {"undecodable data picture",
         QStringLiteral("before <table><tr><td><img src=\"%1\"></td></tr></table> after")
             .arg(watch.undecodablePicture)},
        {"local link", QStringLiteral("before <a href=\"%1\">%2</a> after")
                           .arg(QUrl::fromLocalFile(watch.png).toString(), linkText)},
    };
    const std::pair<const char *, Surface> surfaces[] = {
        {"board pane", boardPane},
        {"library pane", libraryPane},
        {"parameter tool tip", parameterToolTip},
        {"property tool tip", propertyToolTip},
        {"status line", statusLine},
        {"message box", messageBox},
    };
    for (const auto &[surfaceName, surface] : surfaces) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(surfaceName) + ", " + row.name);
            lvxtest::UrlCapture capture(QStringList{"file", "http", "https"});
            surface(row.markup, [&](QWidget *widget) {
                ASSERT_NE(widget, nullptr);
                if (row.markup.contains(linkText)) {
                    ASSERT_TRUE(clickTextIn(widget, linkText));
                }
            });
            EXPECT_EQ(watch.touched(), QStringList());
            EXPECT_TRUE(capture.urls().isEmpty());
        }
    }
}

} // namespace
