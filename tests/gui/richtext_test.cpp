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
#include "toolkit/widgets/richtextsubset.h"
#include "toolkit/widgets/tooltipbounds.h"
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
#include <QPainter>
#include <QRegularExpression>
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
#include <random>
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
        {"a PNG of a colour profile of megabytes",
         lvxtest::withPngChunks(pngBytes(16), lvxtest::pngColourProfileChunk(lvxtest::colourProfile(7'990'000))), false},
        {"a PNG of a colour profile of a few KB",
         lvxtest::withPngChunks(pngBytes(16), lvxtest::pngColourProfileChunk(lvxtest::colourProfile(3144))), true},
        {"an animated PNG", lvxtest::animatedPng(30), true},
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
// call per level: a table inside a table's cell becomes lines of its text
// in that cell. Past twenty levels Qt's layout never ended, far past it the
// import overflowed the stack.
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
    const int most = toolkit::mostNestedTables;
    const Case cases[] = {
        {"one level past the bound", nested(most + 1, true), most, levelTexts(most + 1)},
        {"at the bound", nested(most, true), most, levelTexts(most)},
        {"closing tags in comments close nothing", nested(most + 4, false, "<!-- </table> -->"), most,
         levelTexts(most + 4)},
        {"side by side", QString("<table><tr><td>a</td></tr></table>").repeated(most + 4), 1,
         QString("a").repeated(most + 4)},
        // The budget passes in the outer table, which becomes lines too.
        {"three thousand levels, never closed", nested(3000, false), 0, QString()},
        // Each list item ends the one before and all it holds, as a reader
        // expects; Qt's import alone would nest each table in the last.
        {"a table in each list item", QStringLiteral("<ul>") + nested(most + 4, false).replace("<table>", "<li><table>"),
         1, levelTexts(most + 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto [depth, plain] = rebuilt(c.text);
        ASSERT_EQ(depth, c.depth);
        if (!c.plain.isEmpty())
            EXPECT_EQ(plain.remove(u' '), QString(c.plain).remove(u' '));
    }
}

// A block's margins, indents, padding, line height and spacings of thousands
// of pixels make a label as large, which Qt lays out and paints for many
// seconds: the rebuild keeps each within a few lines, and small ones as
// they are. The label is laid out as a tool tip's is, wrapping its text.
TEST(RichTextRebuild, BlockLengthsStaySmall)
{
    struct Case
    {
        const char *style;
        int property;
        qreal most;
    };
    const Case cases[] = {
        {"margin-left:30000px; line-height:30000px", QTextFormat::BlockLeftMargin, 64},
        {"margin-left:30000px; line-height:30000px", QTextFormat::LineHeight, 96},
        {"margin: 30000px 30000px", QTextFormat::BlockTopMargin, 64},
        {"margin-right: 22500pt", QTextFormat::BlockRightMargin, 64},
        {"text-indent: 30000px", QTextFormat::TextIndent, 64},
        {"text-indent: -30000px", QTextFormat::TextIndent, 64},
        {"-qt-block-indent: 5000", QTextFormat::BlockIndent, 8},
        {"padding: 30000px", QTextFormat::BlockLeftMargin, 64},
        {"line-height: 900000%", QTextFormat::LineHeight, 400},
        // A number alone is a multiple of the font's line to Qt: 9600 percent.
        {"line-height: 96", QTextFormat::LineHeight, 400},
        {"margin-left: 2000em", QTextFormat::BlockLeftMargin, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        const QString markup = QStringLiteral("<p style=\"%1\">x</p>").arg(QString::fromLatin1(c.style));
        const QString rebuilt = toolkit::rebuiltOutsideRichText(markup, Qt::RichText);
        QTextDocument document;
        document.setHtml(rebuilt);
        const QTextBlockFormat format = document.begin().blockFormat();
        EXPECT_LE(std::abs(format.doubleProperty(c.property)), c.most);
        EXPECT_EQ(document.toPlainText(), QStringLiteral("x"));
        QLabel label;
        label.setWordWrap(true);
        label.setText(rebuilt);
        label.adjustSize();
        EXPECT_LE(label.width(), 1000);
        EXPECT_LE(label.height(), 1000);
    }
    // Lengths of a few lines stay as they were.
    QTextDocument small;
    small.setHtml(toolkit::rebuiltOutsideRichText(
        QStringLiteral("<p style=\"margin-left:12px; text-indent:8px; line-height:150%; -qt-block-indent:2\">x</p>"),
        Qt::RichText));
    const QTextBlockFormat format = small.begin().blockFormat();
    EXPECT_EQ(format.leftMargin(), 12);
    EXPECT_EQ(format.textIndent(), 8);
    EXPECT_EQ(format.lineHeight(), 150);
    EXPECT_EQ(format.indent(), 2);
}

// Elements nested past a few dozen levels are left out, their text kept: Qt's
// import costs the square of the depth (twenty thousand unclosed elements
// took half a minute). Elements a list or a table closes without saying so
// nest nothing.
TEST(RichTextRebuild, ElementsNestAFewDozenLevelsAtMost)
{
    const toolkit::RichTextSubsetRules rules{16, {}};
    struct Case
    {
        const char *name;
        QString markup;
        // Start tags of the element kept.
        QString element;
        qsizetype kept;
        // A word of the text and how often the text holds it.
        QString word;
        qsizetype words;
    };
    const Case cases[] = {
        {"unclosed divisions", QStringLiteral("<div>").repeated(20000) + QStringLiteral("end"), QStringLiteral("<div"),
         toolkit::mostNestedElements, QStringLiteral("end"), 1},
        {"unclosed spans with words", QStringLiteral("<span>w ").repeated(5000), QStringLiteral("<span"),
         toolkit::mostNestedElements, QStringLiteral("w"), 5000},
        // As many as the budget lets keep.
        {"list items closed by the next", QStringLiteral("<ul>") + QStringLiteral("<li>item").repeated(150),
         QStringLiteral("<li"), 150, QStringLiteral("item"), 150},
        {"cells and rows closed by the next",
         QStringLiteral("<table>") + QStringLiteral("<tr><td>a<td>b").repeated(40) + QStringLiteral("</table>"),
         QStringLiteral("<td"), 80, QStringLiteral("b"), 40},
        {"paragraphs closed by the next", QStringLiteral("<p>text").repeated(150), QStringLiteral("<p"), 150,
         QStringLiteral("text"), 150},
        {"unknown elements", QStringLiteral("<x-y>").repeated(1000) + QStringLiteral("end"), QStringLiteral("<x-y"), 0,
         QStringLiteral("end"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString subset = toolkit::richTextSubset(c.markup, rules);
        EXPECT_EQ(subset.count(c.element), c.kept);
        QTextDocument document;
        document.setHtml(subset);
        EXPECT_EQ(document.toPlainText().count(c.word), c.words);
    }
    // Past the count of elements, or the budget before it, the rest are
    // left out, their text kept.
    const QString many = QStringLiteral("<b>q</b>").repeated(toolkit::mostRichTextElements + 100);
    const QString subset = toolkit::richTextSubset(many, rules);
    EXPECT_GT(subset.count(QStringLiteral("<b>")), 100);
    EXPECT_LE(subset.count(QStringLiteral("<b>")), toolkit::mostRichTextElements);
    EXPECT_EQ(subset.count(u'q'), toolkit::mostRichTextElements + 100);
}

// Lines kept whole (`pre`, `nowrap`) and words of thousands of letters make
// a window as wide as they are long: every line may break, within a run of
// letters after longestUnbrokenRun of them.
TEST(RichTextRebuild, LongLinesWrap)
{
    // Long words, within the letters shown.
    const QString letters(12000, u'a');
    struct Case
    {
        const char *name;
        QString markup;
    };
    const Case cases[] = {
        {"pre", QStringLiteral("<pre>%1</pre>").arg(letters)},
        {"pre with spaces", QStringLiteral("<pre>%1</pre>").arg(QStringLiteral("aaaa ").repeated(2400))},
        {"white-space pre", QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(letters)},
        {"white-space nowrap", QStringLiteral("<p style=\"white-space:nowrap\">%1</p>").arg(QStringLiteral("a ").repeated(6000))},
        {"nobr", QStringLiteral("<nobr>%1</nobr>").arg(QStringLiteral("a ").repeated(6000))},
        {"a word across elements", QStringLiteral("<b>%1</b><i>%1</i>").arg(letters.left(6000))},
        {"entities", QStringLiteral("<p>%1</p>").arg(QStringLiteral("&amp;").repeated(2400))},
        // An ampersand that starts no reference Qt reads is a letter like
        // any other, also when an element follows it.
        {"a word after an ampersand", QStringLiteral("<p>&%1</p>").arg(letters)},
        {"a word after an ampersand and a tag", QStringLiteral("<p>&<b>%1</b></p>").arg(letters)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString rebuilt = toolkit::rebuiltOutsideRichText(c.markup, Qt::RichText);
        // Laid out as a tool tip's label lays out rich text: wrapped at
        // word boundaries alone.
        QLabel label;
        label.setWordWrap(true);
        label.setText(rebuilt);
        EXPECT_LE(label.sizeHint().width(), 2000);
        QTextDocument document;
        document.setHtml(rebuilt);
        // The words are all there, breaks aside.
        QTextDocument original;
        original.setHtml(c.markup);
        EXPECT_EQ(document.toPlainText().remove(QChar(0x200b)), original.toPlainText());
    }
}

// A long text: Qt lays out every letter, some microseconds each (a million
// took 5.6 s at -O2, three times that in the status line). What is shown
// stops after the cap, the end tags of what was open and a note after it.
TEST(RichTextRebuild, TextPastTheLettersIsCutWithANote)
{
    const qsizetype cap = toolkit::mostRichTextLetters;
    const QString note = toolkit::cutTextNote();
    const QString atCap(cap, u'a');
    const QString pastCap(4 * cap, u'a');
    // A letter of two halves across the cap.
    const QString surrogates = QString(cap - 1, u'a') + QStringLiteral("\U0001F600b");
    struct Case
    {
        const char *name;
        QString text;
        Qt::TextFormat format;
        // The letters shown, notes aside; -1 when it comes out as it went in.
        qsizetype shown;
    };
    const Case cases[] = {
        {"plain at the cap", atCap, Qt::PlainText, -1},
        {"plain past the cap", pastCap, Qt::PlainText, cap},
        {"plain, its last letter of two halves", surrogates, Qt::PlainText, cap + 1},
        {"rich without markup at the cap", atCap, Qt::RichText, -1},
        {"rich without markup past the cap", pastCap, Qt::RichText, cap},
        {"words past the cap", QStringLiteral("<p>%1</p>").arg(QStringLiteral("word ").repeated(cap)), Qt::RichText, cap},
        {"past the cap inside a link in a list",
         QStringLiteral("<ul><li><a href=\"https://example.com\"><b>%1</b></a></li></ul>").arg(pastCap), Qt::RichText, cap},
        {"auto text past the cap", QStringLiteral("<i>x</i>") + pastCap, Qt::AutoText, cap},
        // A '<' that opens no markup is a letter shown.
        {"less-than signs past the cap", QStringLiteral("<i>x</i>") + QString(2 * cap, u'<'), Qt::RichText, cap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString rebuilt = toolkit::rebuiltOutsideRichText(c.text, c.format);
        if (c.shown < 0) {
            EXPECT_EQ(rebuilt, c.text);
            continue;
        }
        QString shown = rebuilt;
        if (c.format != Qt::PlainText) {
            QTextDocument document;
            document.setHtml(rebuilt);
            shown = document.toPlainText();
        }
        ASSERT_TRUE(shown.endsWith(note)) << shown.right(200).toStdString();
        shown.chop(note.size());
        shown = shown.trimmed().remove(QChar(0x200b));
        EXPECT_NEAR(double(shown.size()), double(c.shown), 4.0);
        EXPECT_FALSE(shown.endsWith(QChar(0xd83d)));
    }
}

// A picture in every paragraph's background, each refused: the rebuild
// judged and cleared them one by one across the whole document (16,000 took
// a minute and a half). Those past the document's count of pictures go
// before Qt reads the text; the words stay.
TEST(RichTextRebuild, BackgroundsPastTheCountGo)
{
    QString markup;
    for (int i = 0; i < 2000; ++i)
        markup += QStringLiteral("<p style=\"background-image:url(x%1)\">p%1</p>").arg(i);
    markup += QStringLiteral("<table background=\"y\"><tr><td style=\"background: url(z) red\">cell</td></tr></table>");
    const toolkit::RichTextSubsetRules rules{16, {}};
    const QString subset = toolkit::richTextSubset(markup, rules);
    EXPECT_EQ(subset.count(QStringLiteral("url(")), 16);
    EXPECT_FALSE(subset.contains(QStringLiteral("background=")));
    QTextDocument document;
    document.setHtml(toolkit::rebuiltOutsideRichText(markup, Qt::RichText));
    int backgrounds = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        backgrounds += block.blockFormat().hasProperty(QTextFormat::BackgroundImageUrl) ? 1 : 0;
    EXPECT_EQ(backgrounds, 0);
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("p1999")));
}

// Tables and pictures floated beside the text: Qt lays each line out
// around all of them, at the square of their count (a thousand one-cell
// tables held a status line for 15 s). The first few float; those past lay
// out in the text's flow, their words kept.
TEST(RichTextRebuild, OnlyAFewFloatBesideTheText)
{
    struct Case
    {
        const char *name;
        QString markup;
        qsizetype floats;
    };
    const QString floated = QStringLiteral("<table style=\"float: right\"><tr><td>t%1</table>");
    QString manyTables;
    for (int i = 0; i < 1000; ++i)
        manyTables += floated.arg(i);
    const Case cases[] = {
        {"a thousand tables", manyTables + QStringLiteral("<p>end</p>"), 8},
        {"tables and pictures, either side", QStringLiteral("<img style=\"float:left\" src=\"a\"><table style=\"FLOAT: Left\"><tr><td>t999</table>").repeated(10) + QStringLiteral("end"), 8},
        {"a picture and a table", QStringLiteral("<img style=\"float: left\" src=\"a\"><table style=\"float: right\"><tr><td>t999</table>end"), 2},
        {"those in the flow do not count", QStringLiteral("<table style=\"float: none\"><tr><td>t</table>").repeated(20) + floated.arg(999).repeated(3) + QStringLiteral("end"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString subset = toolkit::richTextSubset(c.markup, {16, {}});
        EXPECT_EQ(subset.count(QRegularExpression(QStringLiteral("float: *(left|right)"), QRegularExpression::CaseInsensitiveOption)), c.floats);
        QTextDocument document;
        document.setHtml(subset);
        const QString shown = document.toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("t999")) && shown.contains(QStringLiteral("end"))) << shown.right(100).toStdString();
    }
}

// Only what Qt reads as the look of text reaches it: style sheets, scripts,
// tool tips, unknown properties and values that Qt's style reader may read
// as something else go; what a user sees stays.
TEST(RichTextRebuild, KeepsTheLookOfTextAlone)
{
    const toolkit::RichTextSubsetRules rules{16, [](const QUrl &url) { return url.scheme() == u"https"; }};
    struct Case
    {
        const char *name;
        const char *markup;
        const char *subset;
    };
    const Case cases[] = {
        {"style sheet", "<style>p{margin-left:30000px}</style><p>x</p>", "<p>x</p>"},
        {"linked style sheet", "<link rel=\"stylesheet\" href=\"data:text/css,p{margin:9000px}\"><p>x</p>", "<p>x</p>"},
        {"script", "<script>if (a < b) { }</script>x", "x"},
        {"comment", "a<!-- <table> -->b", "ab"},
        {"title", "<span title=\"&lt;img src=x&gt;\">x</span>", "<span>x</span>"},
        {"escaped property", "<p style=\"margin-le\\66t:9000px\">x</p>", "<p>x</p>"},
        {"unknown unit", "<p style=\"margin-left:300cm\">x</p>", "<p>x</p>"},
        {"font shorthand", "<p style=\"font: 900pt/9000px serif\">x</p>", "<p>x</p>"},
        {"unknown entity", "<p style=\"margin-left&colon;9000px\">x</p>", "<p>x</p>"},
        {"entity in a length", "<p style=\"margin-left:&#57;000px\">x</p>", "<p style=\"margin-left: 64px;\">x</p>"},
        {"comment in a style", "<p style=\"margin-left:/**/9000px\">x</p>", "<p style=\"margin-left: 64px;\">x</p>"},
        {"refused link", "<a href=\"file:///etc/passwd\">x</a>", "<a>x</a>"},
        {"web link", "<a href=\"https://example.com/a?b=1&amp;c=2\">x</a>",
         "<a href=\"https://example.com/a?b=1&amp;c=2\">x</a>"},
        {"spans", "<table><tr><td rowspan=\"1000000\" colspan=\"9000\">x</td></tr></table>",
         "<table><tr><td>x</td></tr></table>"},
        {"look", "<p style=\"color: red; font-weight: bold; text-align: center\">x</p>",
         "<p style=\"color: red;font-weight: bold;text-align: center;\">x</p>"},
        {"stray end tags", "</td></table>x</b>", "x"},
        {"a lone angle bracket", "a < b", "a &lt; b"},
        // An '&' that starts no reference Qt knows is an '&', to Qt and here;
        // written again escaped, Qt reads what the link check judged.
        {"raw ampersand in a link", "<a href=\"https://example.com/search?q=board&lang=en\">the search</a>",
         "<a href=\"https://example.com/search?q=board&amp;lang=en\">the search</a>"},
        {"raw ampersand in a style", "<span style=\"font-family: Fish & Chips\">x</span>",
         "<span style=\"font-family: Fish &amp; Chips;\">x</span>"},
        {"escaped ampersand in a style", "<span style=\"font-family: Fish &amp; Chips\">x</span>",
         "<span style=\"font-family: Fish &amp; Chips;\">x</span>"},
        {"unknown reference", "<a href=\"https://example.com/?a=1&foo;b=2\">x</a>",
         "<a href=\"https://example.com/?a=1&amp;foo;b=2\">x</a>"},
        {"reference in a scheme", "<a href=\"https&#58;//example.com/\">x</a>", "<a href=\"https://example.com/\">x</a>"},
        {"reference spelling a refused scheme", "<a href=\"&#x6a;avascript:alert(1)\">x</a>", "<a>x</a>"},
        {"reference to no character", "<a href=\"https://example.com/&#0;\">x</a>", "<a>x</a>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkit::richTextSubset(QString::fromUtf8(c.markup), rules), QString::fromUtf8(c.subset));
    }
}

// What a user sees of a description stays: bold, a list, a bordered table,
// a web link and a small picture.
TEST(RichTextRebuild, WhatAUserSeesStays)
{
    const QString picture = dataUrl(pngBytes(16)).toString();
    const QString markup = QStringLiteral("<p><b>bold</b></p><ul><li>one<li>two</ul>"
                                          "<table border=\"1\"><tr><td>cell</td></tr></table>"
                                          "<a href=\"https://example.com/\">link</a> <img src=\"%1\">")
                               .arg(picture);
    toolkit::PolicyTextDocument document;
    document.setHtml(toolkit::rebuiltOutsideRichText(markup, Qt::RichText));
    EXPECT_EQ(document.toPlainText().remove(QChar::ObjectReplacementCharacter).simplified(),
              QStringLiteral("bold one two cell link"));
    QTextCursor bold(&document);
    bold.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    int items = 0;
    int pictures = 0;
    QStringList links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        items += block.textList() ? 1 : 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            pictures += format.isImageFormat() && format.toImageFormat().name().startsWith(u"data:image/png") ? 1 : 0;
            if (format.isAnchor())
                links << format.anchorHref();
        }
    }
    EXPECT_EQ(items, 2);
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(links, QStringList{QStringLiteral("https://example.com/")});
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    const auto table = std::find_if(frames.cbegin(), frames.cend(),
                                    [](QTextFrame *frame) { return qobject_cast<QTextTable *>(frame); });
    ASSERT_NE(table, frames.cend());
    EXPECT_EQ(qobject_cast<QTextTable *>(*table)->format().border(), 1);
}

// == Links read as Qt reads them ==

// The first link's address as Qt reads `html`.
QString firstLinkOf(const QString &html)
{
    toolkit::PolicyTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().charFormat().anchorHref();
        }
    }
    return {};
}

// A link's address comes out as Qt reads it in the text as written, and Qt
// reads the rebuilt address as the link check judged it: the references Qt
// knows (its names, case and all; numbers, up to eight letters) are their
// letters, every other '&' an '&'.
TEST(RichTextRebuild, LinksReadAsQtReadsThem)
{
    // HTML 4's names, Qt's own few, later HTML's that Qt does not know, and
    // other cases of them.
    const QString names = QStringLiteral(
        "AElig AMP Aacute Acirc Agrave Alpha Aring Atilde Auml Beta Ccedil Chi Dagger Delta ETH Eacute Ecirc Egrave "
        "Epsilon Eta Euml GT Gamma Iacute Icirc Igrave Iota Iuml Kappa LT Lambda Mu Ntilde Nu OElig Oacute Ocirc "
        "Ograve Omega Omicron Oslash Otilde Ouml Phi Pi Prime Psi QUOT Rho Scaron Sigma THORN Tau Theta Uacute Ucirc "
        "Ugrave Upsilon Uuml Xi Yacute Yuml Zeta aacute acirc acute aelig agrave alefsym alpha amp and ang apos aring "
        "asymp atilde auml bdquo beta brvbar bull cap ccedil cedil cent chi circ clubs cong copy crarr cup curren dArr "
        "dagger darr deg delta diams divide eacute ecirc egrave empty emsp ensp epsilon equiv eta eth euml euro exist "
        "fnof forall frac12 frac14 frac34 frasl gamma ge gt hArr harr hearts hellip iacute icirc iexcl igrave image "
        "infin int iota iquest isin iuml kappa lArr lambda lang laquo larr lceil ldquo le lfloor lowast loz lrm lsaquo "
        "lsquo lt macr mdash micro middot minus mu nabla nbsp ndash ne ni not notin nsub ntilde nu oacute ocirc oelig "
        "ograve oline omega omicron oplus or ordf ordm oslash otilde otimes ouml para part percnt permil perp phi pi "
        "piv plusmn pound prime prod prop psi quot rArr radic rang raquo rarr rceil rdquo real reg rfloor rho rlm "
        "rsaquo rsquo sbquo scaron sdot sect shy sigma sigmaf sim spades sub sube sum sup sup1 sup2 sup3 supe szlig "
        "tau there4 theta thetasym thinsp thorn tilde times trade uArr uacute uarr ucirc ugrave uml upsih upsilon uuml "
        "weierp xi yacute yen yuml zeta zwj zwnj "
        "colon Tab NewLine excl num dollar lpar rpar ast plus comma period sol semi equals quest commat lsqb rsqb bsol "
        "lowbar grave lcub rcub verbar nbs Amp aMP Lt Gt Quot NBSP Euro");
    QStringList hrefs;
    for (const QString &name : names.split(u' '))
        hrefs.append(QStringLiteral("https://example.com/%1?x=&%1;y").arg(name));
    for (const char *href :
         {"https://example.com/search?q=board&lang=en", "https://example.com/?a&amp b", "https://example.com/?a&amp",
          "https://example.com/&#106;&#X6A;&#x6a;", "https://example.com/&#x80;&#x9f;&#128;&#x81;",
          "https://example.com/&#x41&#;&#x;&;&#-65;", "https://example.com/&#0000065;&#00000065;&#x000041;&#x0000041;",
          "https://example.com/&#+65;&#x0x41;&#65 ;&# 65;&am;p;&amp;amp;", "https://example.com/&#x1F600;&#128512;",
          "https://example.com/&#1114111;&#x10ffff;", "https://example.com/&thetasym;&thetasymx;",
          "https&#58;//example.com/", "https://example.com/&lt;&gt;&quot;&apos;&nbsp;"})
        hrefs.append(QString::fromLatin1(href));

    QList<QUrl> judged;
    const toolkit::RichTextSubsetRules rules{16, [&judged](const QUrl &url) {
                                                 judged.append(url);
                                                 return url.scheme() != u"javascript";
                                             }};
    for (const QString &href : std::as_const(hrefs)) {
        SCOPED_TRACE(href.toStdString());
        const QString markup = QStringLiteral("<a href=\"%1\">x</a>").arg(href);
        judged.clear();
        const QString read = firstLinkOf(toolkit::richTextSubset(markup, rules));
        EXPECT_EQ(read, firstLinkOf(markup));
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first(), QUrl(read));
    }

    // A reference that spells a refused scheme is refused; one that names
    // no character (Qt reads other text than it names) takes the link.
    struct Refused
    {
        const char *href;
        bool judged;
    };
    const Refused refused[] = {
        {"&#x6a;avascript:alert(1)", true},
        {"&#106;avascript:alert(1)", true},
        {"java&#x73;cript:alert(1)", true},
        {"https://example.com/&#0;", false},
        {"https://example.com/&#xd800;", false},
        {"https://example.com/&#x110000;", false},
        {"https://example.com/&#9999999;", false},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.href);
        judged.clear();
        const QString markup = QStringLiteral("<a href=\"%1\">x</a>").arg(QString::fromLatin1(r.href));
        EXPECT_EQ(toolkit::richTextSubset(markup, rules), QStringLiteral("<a>x</a>"));
        EXPECT_EQ(judged.size(), r.judged ? 1 : 0);
    }
}

// == Ordinary descriptions look as before ==

// `html` drawn as a pane draws it, at a pane's width.
QImage drawnDescription(const QString &html)
{
    toolkit::PolicyTextDocument document;
    document.setHtml(html);
    document.setTextWidth(360);
    QImage image(document.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    return image;
}

// What a user sees of an ordinary description is what Qt draws of it as
// written: drawn through the rebuild and as Qt reads the text, the pictures
// are the same, pixel for pixel. A pair that differs is written to the
// test's temporary folder to look at.
TEST(RichTextRebuild, OrdinaryDescriptionsLookAsBefore)
{
    const QString picture = dataUrl(pngBytes(16)).toString();
    struct Case
    {
        const char *name;
        QString markup;
    };
    const Case cases[] = {
        {"bold", QStringLiteral("<p>A <b>bold</b> word and <strong>strong</strong> ones, <i>one</i> in italics.</p>")},
        {"lists", QStringLiteral("<p>Pins:</p><ul><li>PA1, the clock</li><li>PA2<ol><li>input</li><li>output</li>"
                                 "</ol></li></ul><ol><li>first</li><li>second</li></ol>")},
        {"bordered table with a span",
         QStringLiteral("<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\"><tr><th colspan=\"2\">Pins</th></tr>"
                        "<tr><td>PA1</td><td>UART TX</td></tr><tr><td>PA2</td><td>UART RX</td></tr></table>")},
        {"link with & in its query",
         QStringLiteral("<p>See <a href=\"https://example.com/search?q=board&lang=en\">the search</a> and "
                        "<a href=\"https://example.com/?a=1&amp;b=2\">the notes</a>.</p>")},
        {"picture", QStringLiteral("<p>The icon <img src=\"%1\"> of the board.</p>").arg(picture)},
        {"code", QStringLiteral("<p>Call <code>board_init()</code> first:</p><pre>board_init();\nrun();</pre>")},
        {"colour", QStringLiteral("<p style=\"color: #c03020\">Red words</p><p><font color=\"green\">green</font> "
                                  "and <span style=\"background-color: yellow\">marked</span></p>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage rebuilt = drawnDescription(toolkit::rebuiltOutsideRichText(c.markup, Qt::RichText));
        const QImage asWritten = drawnDescription(c.markup);
        ASSERT_FALSE(asWritten.isNull());
        const bool same = rebuilt == asWritten;
        EXPECT_TRUE(same);
        if (!same) {
            const QString base = QDir(QString::fromStdString(testing::TempDir()))
                                     .filePath(QStringLiteral("description-%1").arg(QString::fromLatin1(c.name)
                                                                                   .replace(QRegularExpression("\\W+"), "-")));
            rebuilt.save(base + QStringLiteral("-rebuilt.png"));
            asWritten.save(base + QStringLiteral("-as-written.png"));
            ADD_FAILURE() << "drawn pictures: " << base.toStdString() << "-rebuilt.png and -as-written.png";
        }
    }
}

// The grid of a table's cells, rows times columns, as Qt reads it.
struct TableGrid
{
    int rows = 0;
    int columns = 0;
    bool operator==(const TableGrid &) const = default;
};

// The grids of the tables of rebuilt `markup`, and its words.
std::pair<std::vector<TableGrid>, QString> tablesAndWordsOf(const QString &markup)
{
    toolkit::PolicyTextDocument document;
    document.setHtml(toolkit::rebuiltOutsideRichText(markup, Qt::RichText));
    std::vector<TableGrid> grids;
    std::vector<QTextFrame *> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame *frame = frames.back();
        frames.pop_back();
        if (auto *table = qobject_cast<QTextTable *>(frame))
            grids.push_back({table->rows(), table->columns()});
        for (QTextFrame *child : frame->childFrames())
            frames.push_back(child);
    }
    return {grids, document.toPlainText().simplified()};
}

// Spans ask Qt for every row and column they cover, and a cell spanning
// rows pushes the cells of the rows below it right: each span stays within
// the rows left and the columns the table's rows hold; a table whose grid
// would pass the cells of one text loses its spans, or, when its rows and
// cells alone pass them, becomes lines of its words. 16 rows of 16 cells
// spanning 64 rows and columns made a grid 16,000 columns wide, which the
// status line laid out for minutes.
TEST(RichTextRebuild, TablesKeepTheirGridSmall)
{
    const auto rows = [](int count, const QString &cells) {
        QString text = QStringLiteral("<table border=1>");
        for (int row = 0; row < count; ++row)
            text += QStringLiteral("<tr>") + QString(cells).replace(QStringLiteral("%r"), QString::number(row));
        return text + QStringLiteral("</table>");
    };
    const QString spanned = QStringLiteral("<td colspan=64 rowspan=64>x</td>").repeated(16);
    struct Case
    {
        const char *name;
        QString markup;
        std::vector<TableGrid> grids;
        // Spans written, and the words shown.
        QStringList spans;
        QString words;
    };
    const Case cases[] = {
        {"a header over two columns", QStringLiteral("<table border=1><tr><td colspan=2>h</td></tr><tr><td>a<td>b</table>"),
         {{2, 2}}, {QStringLiteral("colspan=\"2\"")}, QStringLiteral("h a b")},
        {"spans past a cell of its own", QStringLiteral("<table><tr><td rowspan=1000000 colspan=9000>x</table>"),
         {{1, 1}}, {}, QStringLiteral("x")},
        {"rows past the table's", rows(3, QStringLiteral("<td rowspan=10>r%r<td>s")), {{3, 4}},
         {QStringLiteral("rowspan=\"3\""), QStringLiteral("rowspan=\"2\"")},
         QStringLiteral("r0 s r1 s r2 s")},
        {"columns past those its rows hold", rows(2, QStringLiteral("<td colspan=10>c%r<td>d<td>e")), {{2, 5}},
         {QStringLiteral("colspan=\"3\""), QStringLiteral("colspan=\"3\"")}, QStringLiteral("c0 d e c1 d e")},
        // Placed as Qt places them, the spans make a grid of 4,336 cells.
        {"16 rows of 16 cells spanning 64", rows(16, spanned), {{16, 16}}, {}, QStringLiteral("x x x")},
        {"rows of cells past the grid", rows(100, QStringLiteral("<td>a%r").repeated(50)), {}, {},
         QStringLiteral("a99")},
        {"a table in a cell", QStringLiteral("<table><tr><td>a<table><tr><td>b<td>c<tr><td>d</table>e</table>"),
         {{1, 1}}, {}, QStringLiteral("a b c d e")},
        // Cells outside a row were a table of their own to Qt, not counted.
        {"cells after a row's end", QStringLiteral("<table border=1><tr><td>a<td>b</tr><td>c<td>d</table>"), {{2, 2}}, {},
         QStringLiteral("a b c d")},
        // An ordinary register table stays one.
        {"32 rows of 4 under a header over two columns",
         QStringLiteral("<table border=1><tr><th colspan=2>Register<th>Access<th>Reset")
             + rows(31, QStringLiteral("<td>R%r<td>0x%r<td>rw<td>0")).mid(QStringLiteral("<table border=1>").size()),
         {{32, 4}}, {QStringLiteral("colspan=\"2\"")}, QStringLiteral("R30 0x30 rw 0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [grids, words] = tablesAndWordsOf(c.markup);
        EXPECT_EQ(grids, c.grids);
        const QString subset = toolkit::richTextSubset(c.markup, {16, {}});
        for (const QString &span : c.spans)
            EXPECT_TRUE(subset.contains(span)) << span.toStdString() << " in " << subset.left(300).toStdString();
        EXPECT_EQ(subset.count(QStringLiteral("span=")), c.spans.size()) << subset.left(300).toStdString();
        EXPECT_TRUE(words.contains(c.words)) << words.left(300).toStdString();
    }
    // The table the budget passes in is charged its grid as any other: it
    // becomes lines, the rest of the text plain, however small it is. One
    // before it stays a table.
    const QString letters = QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4 + 500);
    const std::pair<QString, std::vector<TableGrid>> passing[] = {
        {QStringLiteral("<table><tr><td>a<td>b<tr><td>%1</table>end").arg(letters), {}},
        {QStringLiteral("<table><tr>%1<tr><td>%2</table>end")
             .arg(QStringLiteral("<td>a").repeated(toolkit::mostTableCells / 2 + 1), letters),
         {}},
        {QStringLiteral("<table><tr><td>a<td>b<tr><td>c</table>%1 end")
             .arg(QStringLiteral("<p>w</p>").repeated(toolkit::mostLayoutCost / 64 + 10)),
         {{2, 2}}},
    };
    for (const auto &[markup, expected] : passing) {
        const auto [grids, words] = tablesAndWordsOf(markup);
        EXPECT_EQ(grids, expected);
        EXPECT_TRUE(words.endsWith(QStringLiteral("end ") + toolkit::cutTextNote())) << words.right(100).toStdString();
    }
}

// The cells of every table Qt lays out for rebuilt `markup`.
qint64 gridCellsQtLaysOut(const QString &markup)
{
    QTextDocument document;
    document.setHtml(toolkit::richTextSubset(markup, {}));
    qint64 cells = 0;
    std::vector<QTextFrame *> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame *frame = frames.back();
        frames.pop_back();
        if (auto *table = qobject_cast<QTextTable *>(frame))
            cells += qint64(table->rows()) * table->columns();
        for (QTextFrame *child : frame->childFrames())
            frames.push_back(child);
    }
    return cells;
}

// A table of `rows` rows of cells spanning rows and columns, some of them
// past the table, some of its rows short or long, in head, body and foot
// sections, tags left open or closed, from `seed`.
QString randomSpanTable(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto below = [&](int bound) { return int(random() % unsigned(bound)); };
    const auto span = [&] { return below(8) == 0 ? 64 : 1 + below(below(2) == 0 ? 2 : 4); };
    static const char *const sections[] = {"", "<thead>", "<tbody>", "<tfoot>"};
    QString table = QStringLiteral("<table border=1>");
    const int rows = 1 + below(8);
    for (int row = 0; row < rows; ++row) {
        table += QLatin1String(sections[below(2) == 0 ? 0 : below(4)]);
        table += QStringLiteral("<tr>");
        const int cells = below(6);
        for (int cell = 0; cell < cells; ++cell) {
            table += below(3) == 0 ? QStringLiteral("<th") : QStringLiteral("<td");
            if (below(3) == 0)
                table += QStringLiteral(" colspan=%1").arg(span());
            if (below(3) == 0)
                table += QStringLiteral(" rowspan=%1").arg(span());
            table += QStringLiteral(">c%1.%2").arg(row).arg(cell);
            if (below(2) == 0)
                table += QStringLiteral("</td>");
        }
        if (below(2) == 0)
            table += QStringLiteral("</tr>");
    }
    return table + QStringLiteral("</table>");
}

// Cells spanning rows and columns overlap, and Qt steps over a span by its
// width from the column it stands at, past the span's end when a cell of
// the row reached into it: the grid charged is never smaller than the one
// Qt lays out, or the cells of one text would not bound Qt's grids.
TEST(RichTextRebuild, TablesAreChargedTheGridQtLaysOut)
{
    struct Case
    {
        const char *name;
        QString markup;
    };
    const Case cases[] = {
        {"a cell reaching into a span from its left",
         QStringLiteral("<table><tr><td>a<td colspan=2 rowspan=3>b<td>c<tr><td colspan=2>d<td>e<tr><td>f</table>")},
        {"spans in a body and a foot, rows short and long",
         QStringLiteral("<table><tbody><tr><td>x<td colspan=3 rowspan=64>x<td rowspan=2>x<td>x<tfoot><tr><th>x"
                        "<th colspan=2 rowspan=2>x<td>x<td>x<td>x<tr><td colspan=3>x<td>x<tr><td>x<td colspan=2>x"
                        "<td>x</table>")},
        {"a span over a span over a span",
         QStringLiteral("<table><tr><td>a<td rowspan=4>b<td colspan=2 rowspan=3>c<td>d<tr><td colspan=3>e<td>f<td>g"
                        "<tr><td colspan=2 rowspan=2>h<td>i<td>j<tr><td>k<td>l<td>m<td>n</table>")},
        {"a head of spans", QStringLiteral("<table><thead><tr><th rowspan=2 colspan=2>h<th>i<tr><th colspan=3>j"
                                           "<tbody><tr><td>a<td>b<td>c</table>")},
        {"spans past the table's rows and columns",
         QStringLiteral("<table><tr><td colspan=9 rowspan=9>a<td>b<tr><td colspan=9>c<td rowspan=9>d<td>e</table>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(toolkit::richTextTableCells(c.markup), gridCellsQtLaysOut(c.markup))
            << toolkit::richTextSubset(c.markup, {}).toStdString();
    }
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        const QString markup = randomSpanTable(seed);
        SCOPED_TRACE(markup.toStdString());
        EXPECT_GE(toolkit::richTextTableCells(markup), gridCellsQtLaysOut(markup))
            << toolkit::richTextSubset(markup, {}).toStdString();
    }
}

// One budget for what Qt spends on a text: each element and letter weighs
// what Qt's import and layout spend on it; past the budget the rest of the
// text goes as plain words, and a note says the text is not shown in full.
TEST(RichTextRebuild, TextPastTheBudgetGoesPlain)
{
    const QString note = toolkit::cutTextNote();
    const QString mixedWriting = QStringLiteral(
        "The board \u57FA\u677F\u3067\u3059 is named \u05DC\u05D5\u05D7 in Hebrew, "
        "\u30DC\u30FC\u30C9 (Arm) in Japanese; 3.3 V at 12 pins. ");
    const auto marked = [](qint64 letters, int marks) {
        return (QStringLiteral("a") + QString(marks, QChar(0x301))).repeated(letters);
    };
    struct Case
    {
        const char *name;
        QString markup;
        bool cut;
        // A word of the text's end, shown either way.
        QString last;
    };
    // Three quarters of the budget in letters, and letters of two marks
    // each weighing past it, their letters alone far within it.
    const QString words = QStringLiteral("w ").repeated(toolkit::mostLayoutCost * 3 / 8);
    const qint64 markedLetters = toolkit::mostLayoutCost / 16;
    const Case cases[] = {
        {"paragraphs of bold words", QStringLiteral("<p><b>w</b> x</p>").repeated(1000) + QStringLiteral("end"), true,
         QStringLiteral("end")},
        {"a few paragraphs", QStringLiteral("<p><b>w</b> x</p>").repeated(100) + QStringLiteral("end"), false,
         QStringLiteral("end")},
        {"letters in a table's cell", QStringLiteral("<table><tr><td>%1 end</table>").arg(words),
         true, QStringLiteral("end")},
        {"as many letters outside it", QStringLiteral("<p>%1 end</p>").arg(words), false, QStringLiteral("end")},
        {"marks", QStringLiteral("<p>%1 end</p>").arg(marked(markedLetters, 2)), true, QStringLiteral("end")},
        {"as many letters", QStringLiteral("<p>%1 end</p>").arg(marked(markedLetters, 0).repeated(3)), false,
         QStringLiteral("end")},
        // Isolates past their count are left out, not charged.
        {"bidi isolates", QStringLiteral("<p>%1 end</p>").arg((QStringLiteral("x") + QChar(0x2067) + QStringLiteral("y") + QChar(0x2069)).repeated(1000)),
         false, QStringLiteral("end")},
        {"marks without markup", marked(20000, 2), true, QString()},
        // Qt starts a block at each line's end where lines are kept, and at
        // each paragraph separator anywhere: each weighs a paragraph.
        {"lines of a pre", QStringLiteral("<pre>%1 end</pre>").arg(QStringLiteral("w\n").repeated(toolkit::mostLayoutCost * 3 / 8)),
         true, QStringLiteral("end")},
        {"lines kept by a style",
         QStringLiteral("<p style=\"white-space: pre-line\">%1 end</p>").arg(QStringLiteral("w\n").repeated(toolkit::mostLayoutCost * 3 / 8)),
         true, QStringLiteral("end")},
        {"as many lines' ends in a paragraph", QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("w\n").repeated(toolkit::mostLayoutCost * 3 / 8)),
         false, QStringLiteral("end")},
        {"paragraph separators", QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("w\u2029").repeated(toolkit::mostLayoutCost * 3 / 8)),
         true, QStringLiteral("end")},
        {"paragraph separators without markup", QStringLiteral("w\u2029").repeated(toolkit::mostLayoutCost * 3 / 8) + QStringLiteral("end"),
         true, QStringLiteral("end")},
        {"paragraph separators as references",
         QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("w&#x2029;").repeated(toolkit::mostRichTextLetters / 10)), true,
         QStringLiteral("end")},
        {"lines of a pre as references",
         QStringLiteral("<pre>%1 end</pre>").arg(QStringLiteral("w&#10;").repeated(toolkit::mostRichTextLetters / 8)), true,
         QStringLiteral("end")},
        // Qt starts an item at each change of script or direction, and at
        // each directional mark: each weighs many letters. Letters of one
        // script, or words of two, do not.
        {"right-to-left marks between letters",
         QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("a\u200F").repeated(toolkit::mostLayoutCost / 48)), true,
         QStringLiteral("end")},
        {"right-to-left marks without markup",
         QStringLiteral("a\u200F").repeated(toolkit::mostLayoutCost / 48) + QStringLiteral(" end"), true,
         QStringLiteral("end")},
        {"right-to-left marks in a table's cell",
         QStringLiteral("<table><tr><td>%1 end</table>").arg(QStringLiteral("a\u200F").repeated(toolkit::mostLayoutCost / 96)),
         true, QStringLiteral("end")},
        {"Latin and Hebrew letters in turn",
         QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("a\u05D0").repeated(toolkit::mostLayoutCost / 48)), true,
         QStringLiteral("end")},
        {"Latin and Hebrew letters in turn in a list item",
         QStringLiteral("<ul><li>%1 end</ul>").arg(QStringLiteral("a\u05D0").repeated(toolkit::mostLayoutCost / 48)), true,
         QStringLiteral("end")},
        {"as many Hebrew letters",
         QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("\u05D0\u05D1").repeated(toolkit::mostLayoutCost / 48)), false,
         QStringLiteral("end")},
        {"English, Hebrew and Japanese words",
         QStringLiteral("<p>%1 end</p>").arg(mixedWriting.repeated(50)), false, QStringLiteral("end")},
        // Rows of a table that becomes lines: each a line, which weighs a
        // paragraph, not a row; in a cell, twice that.
        {"rows of a table past its cells",
         QStringLiteral("<table border=1>%1<tr>end</table>").arg(QStringLiteral("<tr>w").repeated(toolkit::mostLayoutCost / 32)),
         true, QStringLiteral("end")},
        {"rows of a table in a cell",
         QStringLiteral("<table><tr><td><table>%1<tr>end</table></table>").arg(QStringLiteral("<tr>w").repeated(toolkit::mostLayoutCost / 96)),
         true, QStringLiteral("end")},
        {"a hundred short rows under a long one, past the cells",
         QStringLiteral("<table border=1><tr>%1%2<tr>end</table>")
             .arg(QStringLiteral("<td>a").repeated(50), QStringLiteral("<tr>w").repeated(100)),
         false, QStringLiteral("end")},
        // A tab where lines are kept costs Qt a run of its own; elsewhere
        // it is a space. Each tab and letter at a sixteenth of the budget.
        {"tabs of a pre", QStringLiteral("<pre>%1 end</pre>").arg(QStringLiteral("\tw").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("end")},
        {"tabs kept by a style",
         QStringLiteral("<p style=\"white-space: pre-wrap\">%1 end</p>").arg(QStringLiteral("\tw").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("end")},
        {"tabs of a pre as references",
         QStringLiteral("<pre>%1 end</pre>").arg(QStringLiteral("&#9;w").repeated(toolkit::mostLayoutCost / 16)), true,
         QStringLiteral("end")},
        {"as many tabs in a paragraph", QStringLiteral("<p>%1 end</p>").arg(QStringLiteral("\tw").repeated(toolkit::mostLayoutCost / 16)),
         false, QStringLiteral("end")},
        // Large letters take as many more lines, each as much taller: a
        // letter weighs the square of its size over the usual.
        {"letters of 96 pixels", QStringLiteral("<p style=\"font-size: 96px\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         true, QStringLiteral("end")},
        {"letters of 72 points", QStringLiteral("<p><span style=\"font-size:72pt\">%1</span> end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         true, QStringLiteral("end")},
        {"as many letters of the usual size", QStringLiteral("<p style=\"font-size: 96px\"><span style=\"font-size: 12px\">%1</span> end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         false, QStringLiteral("end")},
        // Lines indented past a label's width hold a word or two each.
        {"letters in quotes nested 16 deep", QStringLiteral("<blockquote>").repeated(16) + QStringLiteral("%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         true, QStringLiteral("end")},
        {"letters in paragraphs of margins nested 16 deep", QStringLiteral("<div style=\"margin-left: 64px\">").repeated(16) + QStringLiteral("%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         true, QStringLiteral("end")},
        {"as many letters in lists nested 3 deep", QStringLiteral("<ul><li>").repeated(3) + QStringLiteral("%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         false, QStringLiteral("end")},
        // The window grows as wide as the deepest indent for all its lines:
        // letters after deep quotes weigh its width too.
        {"many letters after quotes nested 30 deep", QStringLiteral("<blockquote>").repeated(30) + QStringLiteral("w") + QStringLiteral("</blockquote>").repeated(30) + QStringLiteral("%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 11)),
         true, QStringLiteral("end")},
        {"as many letters after a quote ends", QStringLiteral("<blockquote>w</blockquote>%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 11)),
         false, QStringLiteral("end")},
        {"as many letters after quotes end", QStringLiteral("<blockquote>").repeated(16) + QStringLiteral("w") + QStringLiteral("</blockquote>").repeated(16) + QStringLiteral("%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         false, QStringLiteral("end")},
        {"as many letters after large ones", QStringLiteral("<p><span style=\"font-size: 96px\">w</span>%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         false, QStringLiteral("end")},
        // Lines set taller weigh as larger letters do; in percent of the
        // font's they cost Qt no more. Spacing between letters and a font
        // element's size do not reach Qt's layout: they weigh a letter.
        {"letters on lines of 96 pixels", QStringLiteral("<p style=\"line-height: 96px\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 8)),
         true, QStringLiteral("end")},
        {"letters on lines of 48 points in a cell", QStringLiteral("<table><tr><td><p style=\"line-height:48pt\">%1</p> end</table>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("end")},
        {"as many letters after tall lines", QStringLiteral("<p style=\"line-height: 96px\">w</p><p>%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 8)),
         false, QStringLiteral("end")},
        {"as many letters on lines of 150 percent", QStringLiteral("<p style=\"line-height: 150%\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 8)),
         false, QStringLiteral("end")},
        {"as many letters 64 pixels apart", QStringLiteral("<p style=\"letter-spacing: 64px\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 8)),
         false, QStringLiteral("end")},
        {"as many letters of a font element's size 7", QStringLiteral("<p><font size=7>%1</font> end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 8)),
         false, QStringLiteral("end")},
        // Lines as many times their font's as a style may set weigh as
        // taller lines do; and a table, its cells or a picture fixed wider
        // than a label make the window as wide, as a deep indent does, for
        // the plain rest too.
        {"letters on lines 4 times their font's", QStringLiteral("<p style=\"line-height: 4\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 6)),
         true, QStringLiteral("end")},
        {"letters of a heading on lines of 400 percent", QStringLiteral("<h3 style=\"line-height: 400%\">%1 end</h3>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 6)),
         true, QStringLiteral("end")},
        {"as many letters on lines 1.5 times their font's", QStringLiteral("<p style=\"line-height: 1.5\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 6)),
         false, QStringLiteral("end")},
        {"letters after a table 2048 pixels wide", QStringLiteral("<table width=2048><tr><td>w</table><p>%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4)),
         true, QStringLiteral("w")},
        {"letters in and after cells 2048 pixels wide", QStringLiteral("<table><tr><td width=\"2048px\">w<td width=2048>%1</table> end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("w")},
        {"letters of a first heading on lines of 400 percent", QStringLiteral("<h1 style=\"line-height: 400%\">%1 end</h1>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 20)),
         true, QStringLiteral("end")},
        {"letters after cells fixed wide below cells spanning down", QStringLiteral("<table><tr>%1<tr>%2</table><p>%3 end</p>").arg(QStringLiteral("<td rowspan=2 width=2048>w").repeated(2), QStringLiteral("<td width=2048>w").repeated(2), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 24)),
         true, QStringLiteral("w")},
        {"letters after a picture 2048 pixels wide", QStringLiteral("<img src=\"%1\" width=2048 height=4><p>%2 end</p>").arg(dataUrl(pngBytes(1)).toString(), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4)),
         true, QStringLiteral("w")},
        {"letters after cells padded and spaced apart", QStringLiteral("<table cellpadding=64 cellspacing=64 border=64><tr>%1</table><p>%2 end</p>").arg(QStringLiteral("<td>w").repeated(16), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("w")},
        {"letters after cells padded by their style", QStringLiteral("<table><tr>%1</table><p>%2 end</p>").arg(QStringLiteral("<td style=\"padding: 64px\">w").repeated(64), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("w")},
        // The usual letter is a label's, 9 points: larger ones weigh their
        // area over its own.
        {"letters of 16 pixels", QStringLiteral("<p style=\"font-size: 16px\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4)),
         true, QStringLiteral("w")},
        {"as many letters of 9 points", QStringLiteral("<p style=\"font-size: 9pt\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4)),
         false, QStringLiteral("end")},
        {"letters of 47 pixels on lines 4 times their font's", QStringLiteral("<p style=\"font-size: 47px; line-height: 4\">%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 128)),
         true, QStringLiteral("w")},
        // Qt looks each font family up: one not named before weighs its
        // look-up, by a style or a font element.
        {"words each of a font family of its own", [] {
             QString markup;
             for (int i = 0; i < 600; ++i)
                 markup += QStringLiteral("<span style=\"font-family: 'F%1'\">w</span> ").arg(i);
             return markup + QStringLiteral("end");
         }(), true, QStringLiteral("w")},
        {"words each of a font face of its own", [] {
             QString markup;
             for (int i = 0; i < 600; ++i)
                 markup += QStringLiteral("<font face=\"G%1\">w</font> ").arg(i);
             return markup + QStringLiteral("end");
         }(), true, QStringLiteral("w")},
        {"as many words of one font family", QStringLiteral("<span style=\"font-family: 'F1'\">w</span> <font face=\"F1\">w</font> ").repeated(300) + QStringLiteral("end"),
         false, QStringLiteral("end")},
        // Borders and padding a cell's style sets take as much room, in
        // any unit, a shorthand's widest length on both sides.
        {"letters after cells bordered by their style", QStringLiteral("<table><tr>%1</table><p>%2 end</p>").arg(QStringLiteral("<td style=\"border: 64px solid red\">w").repeated(32), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("w")},
        {"letters after cells padded in em by their style", QStringLiteral("<table><tr>%1</table><p>%2 end</p>").arg(QStringLiteral("<td style=\"padding: 4em\">w").repeated(64), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("w")},
        {"letters after cells padded at their sides alone", QStringLiteral("<table><tr>%1</table><p>%2 end</p>").arg(QStringLiteral("<td style=\"padding: 0 48pt; border-left-width: 4em\">w").repeated(32), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 16)),
         true, QStringLiteral("w")},
        {"letters in paragraphs of margins in em nested 16 deep", QStringLiteral("<div style=\"margin-left: 4em\">").repeated(16) + QStringLiteral("%1 end").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 32)),
         true, QStringLiteral("end")},
        {"as many letters after cells of thin borders and padding", QStringLiteral("<table><tr>%1</table><p>%2 end</p>").arg(QStringLiteral("<td style=\"border: 1px solid gray; padding: 0.5em 1em\">w").repeated(3), QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4)),
         false, QStringLiteral("end")},
        {"as many letters after tables of a label's width", QStringLiteral("<table border=1 cellpadding=4><tr><td>w<td>w<td>w</table><table width=400><tr><td>w</table><table width=100%><tr><td width=50%>w<td width=50%>w</table><p>%1 end</p>").arg(QStringLiteral("w ").repeated(toolkit::mostLayoutCost / 4)),
         false, QStringLiteral("end")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setHtml(toolkit::rebuiltOutsideRichText(c.markup, Qt::RichText));
        const QString shown = document.toPlainText();
        EXPECT_EQ(shown.endsWith(note), c.cut) << shown.right(100).toStdString();
        EXPECT_TRUE(shown.contains(c.last));
    }
    // Real writing in a few scripts stays far from the budget, and as it is.
    const QString mixed = QStringLiteral("<p>%1</p>").arg(mixedWriting.repeated(50));
    EXPECT_LT(toolkit::richTextLayoutCost(mixed), toolkit::mostLayoutCost / 4);
    EXPECT_EQ(toolkit::richTextSubset(mixed, {}), mixed);

    // The rest goes as words: the first paragraphs keep their look, the
    // last are words of plain text.
    const QString markup = QStringLiteral("<p><b>q</b> x</p>").repeated(3000);
    QTextDocument document;
    document.setHtml(toolkit::rebuiltOutsideRichText(markup, Qt::RichText));
    QTextCursor first(&document);
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().fontWeight(), QFont::Bold);
    EXPECT_LT(document.blockCount(), 3000);
    EXPECT_EQ(document.toPlainText().count(QStringLiteral("q")), 3000);
}

// Plain text: Qt makes a block of each line, which weighs a paragraph.
// Past the budget the lines left join the last, every word shown, and the
// note says the text is not shown in full.
TEST(RichTextRebuild, PlainLinesPastTheBudgetJoin)
{
    const qsizetype lines = toolkit::mostLayoutCost / 16;
    struct Case
    {
        const char *name;
        QString text;
        bool joined;
    };
    const Case cases[] = {
        {"lines of a letter", QStringLiteral("x\n").repeated(lines), true},
        {"lines ending in a carriage return and a line feed", QStringLiteral("x\r\n").repeated(lines), true},
        {"paragraph separators", QStringLiteral("x\u2029").repeated(lines), true},
        {"a few hundred lines of words", QStringLiteral("some words on a line\r\n").repeated(300), false},
    };
    const QString note = toolkit::cutTextNote();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString shown = toolkit::rebuiltOutsideRichText(c.text, Qt::PlainText);
        QTextDocument document;
        document.setPlainText(shown);
        EXPECT_LT(document.blockCount(), lines);
        EXPECT_EQ(shown.endsWith(note), c.joined);
        if (c.joined)
            shown.chop(note.size());
        EXPECT_EQ(shown.simplified(), c.text.simplified());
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

// The shapes of outside markup that cost Qt's import and layout most, each
// with a word of its text.
struct CostlyMarkup
{
    const char *name;
    QString markup;
    QString word;
};

std::vector<CostlyMarkup> costlyMarkups()
{
    QString tables;
    for (int level = 0; level < 16; ++level)
        tables += QStringLiteral("<table border=1><tr><td>l%1").arg(level);
    tables += QStringLiteral("</td></tr></table>").repeated(16);
    QString backgrounds;
    for (int i = 0; i < 2000; ++i)
        backgrounds += QStringLiteral("<p style=\"background-image:url(x%1)\">p%1</p>").arg(i);
    // Items never closed: each item ends the one before, and what it holds.
    QString listedTables = QStringLiteral("<ul>");
    for (int item = 0; item < 16; ++item)
        listedTables += QStringLiteral("<li><table border=1><tr><td>t%1").arg(item);
    QString listedQuotes = QStringLiteral("<ul>");
    for (int item = 0; item < 1000; ++item)
        listedQuotes += QStringLiteral("<li><blockquote>q%1").arg(item);
    // A letter's marks are laid out as one cluster, each table around it
    // doubling its cost: 130 KB took over a minute on a tool tip.
    const QString threeTables = QStringLiteral("<table border=1><tr><td>").repeated(3);
    const QString marked = threeTables + u'a' + QStringLiteral("\u0301").repeated(65000) + QStringLiteral(" end");
    const QString isolated = threeTables + QStringLiteral("\u2067").repeated(21000) + QStringLiteral("end");
    return {
        {"tables nested 16 deep", tables, QStringLiteral("l15")},
        {"a paragraph's margin and line height", QStringLiteral("<p style=\"margin-left:30000px; line-height:30000px\">x</p>"),
         QStringLiteral("x")},
        {"20,000 unclosed divisions", QStringLiteral("<div>").repeated(20000) + QStringLiteral("end"),
         QStringLiteral("end")},
        // A million letters: a tool tip 7.2 M px wide; wrapped, still seconds
        // of layout until the text was cut.
        {"a pre line of a million letters",
         QStringLiteral("<pre>") + QString(1000000, u'a') + QStringLiteral("</pre>"), toolkit::cutTextNote()},
        {"2,000 refused backgrounds", backgrounds, QStringLiteral("p1999")},
        {"a table in each of 16 list items", listedTables, QStringLiteral("t15")},
        {"a quotation in each of 1,000 list items", listedQuotes, QStringLiteral("q999")},
        {"a letter and 65,000 marks in tables 3 deep", marked, QStringLiteral("end")},
        {"21,000 isolates never closed in 3 tables", isolated, QStringLiteral("end")},
        // 8,360 bytes: each cell spans the rows below and pushes their cells
        // right, a grid of some 16,000 columns.
        {"16 rows of 16 cells spanning 64 rows and columns",
         QStringLiteral("<table border=1>")
             + (QStringLiteral("<tr>") + QStringLiteral("<td colspan=64 rowspan=64>x</td>").repeated(16)
                + QStringLiteral("</tr>"))
                   .repeated(16)
             + QStringLiteral("</table>"),
         QStringLiteral("x")},
    };
}

// The text a widget shows: a browser's, or a label's and its tool tip's.
QString shownTextOf(QWidget *widget)
{
    if (auto *browser = qobject_cast<QTextBrowser *>(widget))
        return browser->toPlainText();
    auto *label = qobject_cast<QLabel *>(widget);
    if (!label)
        return {};
    QTextDocument document;
    document.setHtml(label->text() + label->toolTip());
    return document.toPlainText().remove(QChar(0x200b));
}

// The size a widget shows its text at: a browser's document's width, or
// what shows of the label.
QSize shownSizeOf(QWidget *widget)
{
    if (auto *browser = qobject_cast<QTextBrowser *>(widget))
        return QSize(int(browser->document()->idealWidth()), browser->viewport()->height());
    return widget->visibleRegion().boundingRect().size();
}

// Each costly shape is shown on the real surfaces within a few thousand
// pixels, with its words: the board pane, a parameter row's tool tip and the
// status line. Before the rebuild wrote a subset, each took from tens of
// seconds to minutes, and made windows of millions of pixels.
TEST(RichTextSurfaces, CostlyMarkupShowsSmall)
{
    const std::pair<const char *, Surface> surfaces[] = {
        {"board pane", boardPane},
        {"parameter row", parameterRowHovered},
        {"status line", statusLine},
    };
    for (const CostlyMarkup &markup : costlyMarkups()) {
        for (const auto &[surfaceName, surface] : surfaces) {
            const std::string what = std::string(surfaceName) + ", " + markup.name;
            SCOPED_TRACE(what);
            const HangGuard guard("showing " + what);
            bool shown = false;
            surface(markup.markup, [&](QWidget *widget) {
                ASSERT_NE(widget, nullptr);
                shown = true;
                const QSize size = shownSizeOf(widget);
                EXPECT_LE(size.width(), 2500);
                EXPECT_LE(size.height(), 2500);
                // A tool tip keeps to its bounds whatever it holds.
                if (widget->inherits("QTipLabel")) {
                    EXPECT_LE(size.width(), toolkit::largestToolTip.width());
                    EXPECT_LE(size.height(), toolkit::largestToolTip.height());
                }
                EXPECT_TRUE(shownTextOf(widget).contains(markup.word));
            });
            EXPECT_TRUE(shown);
            QToolTip::hideText();
        }
    }
}

} // namespace
