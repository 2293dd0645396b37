// Image parameters' pictures: reading and checking parameterised SVGs, the
// raster, label and SVG widgets with their outset variants, and the image
// editor's choice among them.
#include "foundation/records/paramview.h"
#include "gui/paramview/editbutton.h"
#include "gui/paramview/foldheaderbar.h"
#include "gui/paramview/imageeditor.h"
#include "gui/paramview/outsetparamwidgets.h"
#include "gui/paramview/parameterizedsvg.h"
#include "gui/paramview/paramchoicedialog.h"
#include "gui/paramview/paramimagewidgets.h"
#include "gui/paramview/svgwidget.h"
#include "queryapi/outsidexml.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/hangwatchdog.h"
#include "support/queryapi/nonregularfiles.h"
#include "support/queryapi/refusedfiles.h"
#include "support/toolkit/messagerecorder.h"
#include "support/toolkit/outsidefiles.h"
#include "support/toolkit/packeddatafile.h"
#include "support/toolkit/pngchunks.h"

#include <QAccessible>
#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>

#include <unistd.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
namespace queryapi = varentek::lvx::lvxqueryapi;

namespace {

// Puts picture files on disk, passes them to the SVG reader, the substitution check, the widgets
// and the editor factories, and compares what comes back. Reading takes the document type off and
// keeps its entity defaults; checking and drawing then resolve references from the substitutions
// first and those defaults second. A refused picture shows up as a failed status, an issue, a
// natural size of zero or an invalid renderer, and the drawing tests also expect one warning that
// names the file. Fixtures come from the test data directory, other files from a temporary folder
// or from small builders.
QString svgFixture(const char* name)
{
    return QDir(QStringLiteral(LVX_GUI_TEST_DATA_DIR)).filePath(QLatin1String(name));
}

QString readAll(const QString& path)
{
    QFile file(path);
    // A file that does not open gives an empty text, so the comparison in the calling test fails
    // there.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Turns the "development" category's debug lines on while it lives.
class DevelopmentDebugOn
{
public:
    // Filter rules hold for the whole process and each call replaces the last set. The check's
    // debug lines are recorded only while such an object lives.
    DevelopmentDebugOn() { QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true")); }
    ~DevelopmentDebugOn() { QLoggingCategory::setFilterRules(QString()); }
};

// Keeps the order in which the messages were logged, so a list of expected texts also checks their
// order.
QStringList texts(const QList<lvxtest::RecordedMessage>& messages, QtMsgType level)
{
    QStringList result;
    for (const lvxtest::RecordedMessage& message : messages) {
        if (message.level == level)
            result << message.text;
    }
    return result;
}

// Each test gets its own folder, which is removed with the fixture. File names can repeat between
// tests without meeting each other.
class ParamImagesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    QString writePng(const QString& name, QSize size) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString file = path(name);
        // The path is returned even if saving failed. The test is then marked as failed but goes
        // on.
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }

    // Puts a fixture under another name, which is how the suffix cases get the same content as
    // "BAR.SVG" and "bar.png". QFile::copy does not overwrite, so a name can be used once in a
    // test.
    QString copyFixture(const char* fixture, const QString& name) const
    {
        const QString file = path(name);
        EXPECT_TRUE(QFile::copy(svgFixture(fixture), file));
        return file;
    }

    QTemporaryDir m_folder;
};

// --- Reading parameterised SVGs -------------------------------------------

TEST_F(ParamImagesTest, ReadingStripsTheDoctypeAndKeepsTheLastDefault)
{
    struct Case
    {
        const char* fixture;
        QMap<QString, QString> defaults;
        const char* doctypeEnd; // null: the file has no DOCTYPE
    };
    // Where an entity is declared twice the later value counts, so "w" is 20. The malformed file
    // reads without an error as well: this step leaves the elements unparsed, and the fault comes
    // out when the picture is checked or drawn.
    const Case cases[] = {
        {"bar_defaults.svg", {{"w", "10"}, {"fill", "#3070b0"}}, "]>"},
        {"no_subset.svg", {}, ">"},
        {"duplicate_declaration.svg", {{"w", "20"}}, "]>"},
        {"malformed.svg", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(svgFixture(c.fixture));
        ASSERT_TRUE(svg.hasValue()) << svg.status().message().toStdString();
        EXPECT_EQ(svg.status().code(), 0);
        EXPECT_EQ(svg.value().defaultValues, c.defaults);
        QString expected = readAll(svgFixture(c.fixture));
        if (c.doctypeEnd) {
            const qsizetype start = expected.indexOf(QLatin1String("<!DOCTYPE"));
            const QLatin1String end(c.doctypeEnd);
            // Cuts from the start of the declaration through its end mark. With the start at 10
            // and "]>" found at 50, 50 + 2 - 10 = 42 characters go. A plain ">" would not do for a
            // file with entities, as it would stop at the end of the first one.
            expected.remove(start, expected.indexOf(end, start) + end.size() - start);
        }
        EXPECT_EQ(QString::fromUtf8(svg.value().text), expected);
    }
}

// The document type is found as a parser finds it: a look-alike in a
// comment or a character data section stays, and so does everything after
// the real one. Carriage returns go, as a text-mode read drops them.
TEST_F(ParamImagesTest, ReadingTakesOffOnlyTheDocumentType)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        QString text;
        QMap<QString, QString> defaults;
    };
    // The reference "&w;" has to come back unchanged, because reading only collects the defaults
    // and substitutes nothing.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"5\">";
    // In the last case the text loses its carriage returns, while the one inside the entity value
    // turns into a line feed: "1\r2" is kept as "1\n2". That is how an XML parser normalises a
    // line end.
    const Case cases[] = {
        {"look-alikes around the document type",
         "<?xml version=\"1.0\"?>\n<!-- <!DOCTYPE x [ ] > -->\n<!DOCTYPE svg [<!ENTITY w \"10\">]>\n" + svg
             + "<![CDATA[<!DOCTYPE y>]]><!-- <!DOCTYPE z> --></svg>",
         "<?xml version=\"1.0\"?>\n<!-- <!DOCTYPE x [ ] > -->\n\n" + svg
             + "<![CDATA[<!DOCTYPE y>]]><!-- <!DOCTYPE z> --></svg>",
         {{"w", "10"}}},
        {"a look-alike and no document type", "<!-- <!DOCTYPE [[[[ -->" + svg + "</svg>",
         "<!-- <!DOCTYPE [[[[ -->" + svg + "</svg>", {}},
        {"carriage returns", "<!DOCTYPE svg [\r\n<!ENTITY w \"1\r2\">\r\n]>\r\n" + svg + "\r</svg>\r\n",
         "\n" + svg + "</svg>\n", {{"w", "1\n2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name) + ".svg");
        {
            // The file object ends with its block, which writes out the buffered content before
            // the reader opens the file.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content);
        }
        const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(file);
        ASSERT_TRUE(svg.hasValue()) << svg.status().message().toStdString();
        EXPECT_EQ(QString::fromUtf8(svg.value().text), c.text);
        EXPECT_EQ(svg.value().defaultValues, c.defaults);
    }
}

TEST_F(ParamImagesTest, ReadingRefusesMissingOversizedAndRefusedFiles)
{
    const QString missing = path("none.svg");
    const QString large = path("large.svg");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte past the cap is enough. Resizing sets the length without writing any content.
        ASSERT_TRUE(file.resize(maxParameterizedSvgSize + 1));
    }
    // The door's refusals are parse errors.
    const QString parameterEntity = path("parameter-entity.svg");
    const QString packed = path("packed.svg");
    {
        QFile file(parameterEntity);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE svg [<!ENTITY % p \"x\">]><svg/>");
        QFile packedFile(packed);
        ASSERT_TRUE(packedFile.open(QIODevice::WriteOnly));
        // One layer of packing is already refused by this reader, whereas the raster widget
        // further down inflates a picture that is packed once.
        packedFile.write(lvxtest::gzipCompress("<svg/>"));
    }
    struct Case
    {
        QString file;
        QString message;
    };
    // The full message is compared. Apart from the missing file, each refusal has the same lead
    // with the path, followed by its reason.
    const Case cases[] = {
        {missing, QStringLiteral("input file '%1' not found").arg(missing)},
        {large, QStringLiteral("error parsing '%1' - file too large").arg(large)},
        {parameterEntity,
         QStringLiteral("error parsing '%1' - A document type may declare only entities with plain values.")
             .arg(parameterEntity)},
        {packed,
         QStringLiteral("error parsing '%1' - The document is still packed after it was inflated once.").arg(packed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(c.file);
        EXPECT_FALSE(svg.hasValue());
        EXPECT_EQ(svg.status().code(), -1);
        EXPECT_EQ(svg.status().message(), c.message);
        // A failed result has no value to hand out, so asking for it throws. Callers have to look
        // at hasValue() first.
        EXPECT_THROW(svg.value(), std::runtime_error);
    }
}

// An image is opened only as a regular file, so that neither reading nor
// the check is fed by a device or blocked by a pipe. Declared entities are
// how an image is parameterised: the image next to them still reads.
TEST_F(ParamImagesTest, ReadingAndCheckingRefuseWhatIsNoRegularFile)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char* name;
        OutsideFile kind;
    } cases[] = {
        // The device first: read as a file, it ends in a failure, where the
        // pipe would block.
        {"a link to a device", OutsideFile::LinkToDevZero},
        {"a named pipe", OutsideFile::NamedPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper returns the path that the message has to name.
        const QString file = lvxtest::placeOutsideFile(path(QString::fromLatin1(c.name) + ".svg"), c.kind);
        const QString message = QStringLiteral("Cannot read '%1': not a regular file").arg(file);
        const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(file);
        ASSERT_FALSE(svg.hasValue());
        EXPECT_EQ(svg.status().code(), -1);
        EXPECT_EQ(svg.status().message(), message);
        // The substitutions must not be empty here, since the check leaves the file alone when
        // there are none. The refusal then arrives as its only issue, with the same text that the
        // reader gave.
        const QList<LvxImageCheckIssue> issues = checkParameterizedImage(file, {{"w", "1"}}, "ctx");
        ASSERT_EQ(issues.size(), 1);
        EXPECT_EQ(issues.first().message, message);
    }
    // An ordinary file in the same folder still reads and passes, which shows that the refusals
    // above depend on the kind of file and not on the place.
    const QString next = copyFixture("bar_defaults.svg", "next.svg");
    const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(next);
    ASSERT_TRUE(svg.hasValue()) << svg.status().message().toStdString();
    EXPECT_EQ(svg.value().defaultValues, (QMap<QString, QString>{{"w", "10"}, {"fill", "#3070b0"}}));
    EXPECT_TRUE(checkParameterizedImage(next, {{"w", "40"}, {"fill", "red"}}, "ctx").isEmpty());
}

// "w" is in both maps and gets 40 from the substitutions, "fill" falls back to its default, and
// "other" is answered with an empty text so that parsing can go on.
TEST(ParamSvgResolverTest, AnswersSubstitutionThenDefaultThenNothing)
{
    LvxSvgEntityResolver resolver({{"w", "40"}, {"unused", "1"}});
    resolver.setDefaultValues({{"w", "10"}, {"fill", "red"}});
    EXPECT_EQ(resolver.resolveUndeclaredEntity("w"), "40");
    EXPECT_EQ(resolver.resolveUndeclaredEntity("fill"), "red");
    EXPECT_EQ(resolver.resolveUndeclaredEntity("other"), "");
    // A name counts as used only once it has been asked for. "unused" was given but never
    // resolved, so it is left out.
    EXPECT_EQ(resolver.usedNames(), (std::set<QString>{"w"}));
    // Missing means without a substitution. "fill" belongs here although its default answered it,
    // and that is what the check reports later.
    EXPECT_EQ(resolver.missingNames(), (std::set<QString>{"fill", "other"}));
    EXPECT_FALSE(resolver.limitExceeded());
}

TEST(ParamSvgResolverTest, StopsAnsweringAtItsLimits)
{
    struct Case
    {
        const char* name;
        QString answer;
        // The number of answers that still fit. For the length case each answer has 1024
        // characters, so the limit is reached after maxAnswerLength / 1024 of them.
        int answersWithin;
    };
    const Case cases[] = {
        {"count", QStringLiteral("x"), LvxSvgEntityResolver::maxAnswers},
        {"length", QString(1024, QLatin1Char('x')), int(LvxSvgEntityResolver::maxAnswerLength / 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LvxSvgEntityResolver resolver({{"v", c.answer}});
        for (int i = 0; i < c.answersWithin; ++i) {
            ASSERT_EQ(resolver.resolveUndeclaredEntity("v"), c.answer) << i;
        }
        // Reaching the limit exactly is still allowed. The flag goes up with the first answer that
        // would pass it.
        EXPECT_FALSE(resolver.limitExceeded());
        EXPECT_EQ(resolver.resolveUndeclaredEntity("v"), "");
        EXPECT_TRUE(resolver.limitExceeded());
        // Once over the limit the resolver stays silent. Entities that refer to themselves
        // therefore stop growing, and the caller learns the reason from limitExceeded().
        EXPECT_EQ(resolver.resolveUndeclaredEntity("v"), "");
    }
}

// --- Checking a substitution list against its file --------------------------

TEST_F(ParamImagesTest, CheckReportsAtMostOneIssueAndLogsTheRest)
{
    const QString bar = svgFixture("bar_defaults.svg");
    const QString noSubset = svgFixture("no_subset.svg");
    // The same drawing under a suffix in capitals and under a raster suffix. The first passes
    // without a word, the second is still checked but warned about.
    const QString upper = copyFixture("bar_defaults.svg", "BAR.SVG");
    const QString png = copyFixture("bar_defaults.svg", "bar.png");
    const QString missing = path("missing.svg");
    const QString malformed = svgFixture("malformed.svg");
    const QString selfReference = svgFixture("self_reference.svg");
    // The document type is fine and "w" is substituted, so the reference to a path is the one
    // thing that can be refused here.
    const QString outsideReference = path("outside-reference.svg");
    {
        QFile file(outsideReference);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE svg [<!ENTITY w \"10\">]><svg xmlns=\"http://www.w3.org/2000/svg\" "
                   "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image width=\"&w;\" xlink:href=\"/dev/stdin\"/>"
                   "</svg>");
    }
    // The third place takes the plural "s" or nothing, the fourth the names in ascending order, as
    // in "2 variables ... a, w".
    const QString missingPrefix =
        QStringLiteral("The parameterized image in '%1' refers to %2 variable%3 that are not specified in the "
                       "corresponding image parameter in the personality: %4");
    const QString extensionWarning =
        QStringLiteral("image parameter file '%1' does not have an .svg file extension, but substitutions were "
                       "performed for it");
    // Substitutions that the picture does not use are no issue for the caller. They appear only as
    // a debug line, and so need the category switched on.
    const QString unusedDebug = QStringLiteral("%1 parameter%2 specified in substitution list but not used in '%3': %4");

    struct Case
    {
        const char* name;
        QString file;
        QMap<QString, QString> substitutions;
        QString issue; // empty: no issue
        QStringList warnings;
        QStringList debugLines;
    };
    const QMap<QString, QString> both{{"w", "40"}, {"fill", "red"}};
    // The cases pin down what comes first. An empty map ends the check before the file is touched,
    // so even a missing file gives no issue. A substitution of "&w;&w;" for "w" doubles with each
    // round, 1, 2, 4, 8 references and so on, and ends at the expansion limit. References to the
    // outside are refused whether they stand in the file or come in through a substitution.
    const Case cases[] = {
        {"all names substituted", bar, both, {}, {}, {}},
        {"a name with a default still counts as missing", bar, {{"w", "40"}},
         missingPrefix.arg(bar, "1", "", "fill"), {}, {}},
        {"two missing names, plural and ascending", noSubset, {{"z", "1"}},
         missingPrefix.arg(noSubset, "2", "s", "a, w"), {}, {unusedDebug.arg("1", "", noSubset, "z")}},
        {"unused substitutions only in the debug line", bar, {{"w", "1"}, {"fill", "x"}, {"more", "2"}, {"extra", "3"}},
         {}, {}, {unusedDebug.arg("2", "s", bar, "extra, more")}},
        {"upper-case suffix passes", upper, both, {}, {}, {}},
        {"another suffix warns once", png, both, {}, {extensionWarning.arg(png)}, {}},
        {"missing file", missing, both, QStringLiteral("input file '%1' not found").arg(missing), {}, {}},
        {"empty substitutions leave a missing file alone", missing, {}, {}, {}, {}},
        {"a self-referencing default is refused at the door", selfReference, {{"x", "1"}},
         QStringLiteral("error parsing '%1' - A document type may declare only entities with plain values.")
             .arg(selfReference),
         {}, {}},
        {"a self-referencing substitution ends", bar, {{"w", "&w;&w;"}, {"fill", "red"}},
         QStringLiteral("error parsing '%1' - entity expansion limit exceeded").arg(bar), {}, {}},
        {"a reference outside the picture", outsideReference, {{"w", "1"}},
         QStringLiteral("error parsing '%1' - An image in a picture may show only an embedded PNG, JPEG or GIF "
                        "picture, not \"/dev/stdin\".")
             .arg(outsideReference),
         {}, {}},
        {"a reference outside the picture through a substitution", bar, {{"w", "1"}, {"fill", "url(/x)"}},
         QStringLiteral("error parsing '%1' - A picture's style may refer only to the picture's own parts, not to "
                        "\"url(/x)\".")
             .arg(bar),
         {}, {}},
    };
    // Has to live as long as the loop, or the expected debug lines would not be logged.
    DevelopmentDebugOn debugOn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps the warnings of one file out of the next comparison.
        lvxtest::MessageRecorder recorder;
        const QList<LvxImageCheckIssue> issues = checkParameterizedImage(c.file, c.substitutions, "ctx");
        if (c.issue.isEmpty()) {
            EXPECT_TRUE(issues.isEmpty()) << (issues.isEmpty() ? "" : issues.first().message.toStdString());
        } else {
            // One issue at most, even if several things are wrong. The size is asserted because
            // the lines below read the first element.
            ASSERT_EQ(issues.size(), 1);
            EXPECT_EQ(issues.first().code, -1);
            EXPECT_EQ(issues.first().message, c.issue);
            EXPECT_EQ(issues.first().context, "ctx");
            EXPECT_TRUE(issues.first().details.isEmpty());
        }
        // Compared for each case, so one that expects no warnings also fails on an unexpected one.
        EXPECT_EQ(texts(recorder.messages("LOCAL"), QtWarningMsg), c.warnings);
        EXPECT_EQ(texts(recorder.messages("development"), QtDebugMsg), c.debugLines);
    }
}

TEST_F(ParamImagesTest, CheckReportsTheReadersParseError)
{
    const QString malformed = svgFixture("malformed.svg");
    const QList<LvxImageCheckIssue> issues = checkParameterizedImage(malformed, {{"w", "1"}}, "ctx");
    ASSERT_EQ(issues.size(), 1);
    // Only the lead is compared, since the words after it come from the XML parser.
    EXPECT_TRUE(issues.first().message.startsWith(QStringLiteral("error parsing '%1' - ").arg(malformed)))
        << issues.first().message.toStdString();
}

// --- Raster, label and SVG widgets ----------------------------------------

TEST_F(ParamImagesTest, ImageWidgetScalesWithinItsNaturalSize)
{
    LvxParamImageWidget image(writePng("wide.png", QSize(200, 100)));
    EXPECT_TRUE(image.hasHeightForWidth());
    // 300 × 100 / 200 = 150. The ratio is applied as it stands, and the natural size does not
    // limit the answer.
    EXPECT_EQ(image.heightForWidth(300), 150);
    // The least width is 16, and the height follows the ratio: 16 × 100 / 200 = 8.
    EXPECT_EQ(image.minimumSizeHint(), QSize(16, 8));
    EXPECT_EQ(image.maximumSize(), QSize(200, 100));
    // The maximum size is the natural size, so asking for 500 × 500 gives 200 × 100 and the
    // picture is not enlarged.
    image.resize(500, 500);
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.sizeHint(), QSize(200, 100));
    EXPECT_EQ(image.palette().color(QPalette::Window), QColor(0xEC, 0xE9, 0xD8));
}

TEST_F(ParamImagesTest, UnreadableImageGivesZeroSizes)
{
    QFile text(path("broken.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    // Closing writes the text out before the widget reads the file.
    text.close();
    LvxOutsetParamImageWidget image(text.fileName());
    // Without a picture there is no ratio to divide by, so each width gives height 0. The least
    // width of 16 and an asked width of 300 are still kept.
    EXPECT_EQ(image.heightForWidth(300), 0);
    EXPECT_EQ(image.minimumSizeHint(), QSize(16, 0));
    EXPECT_EQ(image.sizeForWidth(300), QSize(300, 0));
}

// The picture comes from a device library: only a regular file within the
// cap is shown. A pipe holds a whole picture, so a widget that took it would
// show it rather than wait.
TEST_F(ParamImagesTest, ImageWidgetShowsOnlyARegularFileWithinTheCap)
{
    // One valid picture serves all the files below, so that a refusal can come only from the kind
    // or the size of the file.
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QImage image(QSize(20, 10), QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    const lvxtest::FedNamedPipe pipe(path("pipe.png"), png);
    ASSERT_TRUE(pipe.isReady());
    const lvxtest::RefusedFile pastTheCap{"past the cap", lvxtest::RefusedFile::Kind::PastTheCap};
    ASSERT_TRUE(pastTheCap.place(path("large.png"), queryapi::readcaps::parameterImage, png));
    const lvxtest::RefusedFile device{"a link to a device", lvxtest::RefusedFile::Kind::LinkToDevice};
    ASSERT_TRUE(device.place(path("device.png"), 0));
    for (const char* name : {"pipe.png", "large.png", "device.png"}) {
        SCOPED_TRACE(name);
        LvxParamImageWidget image(path(name));
        // A natural size of zero stands for a refusal here, as the widget has no status to ask.
        EXPECT_EQ(image.naturalSize(), QSize(0, 0));
    }
    QFile file(path("picture.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    // The same bytes in a regular file are shown in full size. Without this the loop above would
    // also pass for a widget that shows nothing.
    EXPECT_EQ(LvxParamImageWidget(path("picture.png")).naturalSize(), QSize(20, 10));
}

// The text of a label names a path from the device library: shown as it
// stands, never read as markup that would load the file it names.
TEST_F(ParamImagesTest, LabelShowsMarkupAsPlainText)
{
    // The markup names a picture that exists and is 400 high, so a label that read it as markup
    // would become visibly taller.
    const QString text = QStringLiteral("Image not found: <img src=\"%1\">").arg(writePng("tall.png", QSize(40, 400)));
    const auto checkLabel = [&](const QLabel& label) {
        // A QLabel by default guesses from the text whether it is markup. The format has to be set
        // for the text to stay as it is.
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), text);
        // One line of text at that width; the picture would be 400 high.
        EXPECT_LT(label.heightForWidth(1000), 100) << "the picture was laid out";
    };
    checkLabel(LvxParamLabelWidget(text));
    checkLabel(LvxOutsetParamLabelWidget(text));
}

// Names, choices and prompts come from device data: a label shows them as
// they stand and never loads a picture that markup in them names.
TEST_F(ParamImagesTest, TextsFromDeviceDataShowAsPlainText)
{
    const QString text = QStringLiteral("Pins <img src=\"%1\">").arg(writePng("tall.png", QSize(40, 400)));
    struct Case
    {
        const char* name;
        // A factory rather than a widget, so that each one is made and destroyed within its own
        // case.
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {"fold header title", [&] { return std::make_unique<LvxFoldUnfoldHeaderBar>(text, 20); }},
        {"edit button row",
         [&] {
             auto button = std::make_unique<ZvEditButton>();
             button->setItems({{text, QIcon()}});
             return button;
         }},
        {"choice dialog prompt",
         [&] {
             auto dialog = std::make_unique<ZvParamChoiceDialog>();
             dialog->setPromptText(text);
             return dialog;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> widget = c.make();
        const QList<QLabel*> labels = widget->findChildren<QLabel*>();
        // The label is found by its unchanged text. If the text had been altered on the way, no
        // label would match and the assertion below would fail.
        const auto shown = std::find_if(labels.begin(), labels.end(),
                                        [&](const QLabel* label) { return label->text() == text; });
        ASSERT_NE(shown, labels.end());
        EXPECT_LT((*shown)->sizeHint().height(), 100) << "the picture was laid out";
    }
}

// An SVG without substitutions is drawn by the image plugins, which set no
// bound of their own: it passes the outside-input check first, packed or not.
TEST_F(ParamImagesTest, ImageWidgetDrawsOnlyAnSvgThatPassesTheOutsideCheck)
{
    const QByteArray small = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><rect width="30" height="20"/></svg>)";
    // The groups sit under an element with an undeclared prefix. A check that stopped at that
    // prefix would miss the depth below it.
    QByteArray nested = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><q:x>)";
    // A thousand groups are opened here and closed again further down, so the document is well
    // formed and depth is what it is refused for.
    for (int level = 0; level < 1000; ++level)
        nested += "<g>";
    nested += "<rect width=\"30\" height=\"20\"/>";
    for (int level = 0; level < 1000; ++level)
        nested += "</g>";
    nested += "</q:x></svg>";
    struct Case
    {
        const char* name;
        QByteArray content;
        QSize shown;
    };
    // Each verdict must be the same packed and unpacked. The last case is a small file that
    // unpacks past the cap: the drawing is followed by as many spaces as the cap allows bytes.
    const Case cases[] = {
        {"small.svg", small, QSize(30, 20)},
        {"small.svgz", lvxtest::gzipCompress(small), QSize(30, 20)},
        {"nested.svg", nested, QSize(0, 0)},
        {"nested.svgz", lvxtest::gzipCompress(nested), QSize(0, 0)},
        {"inflates-past-the-cap.svgz", lvxtest::gzipCompress(small + QByteArray(queryapi::readcaps::parameterImage, ' ')),
         QSize(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(LvxParamImageWidget(path(c.name)).naturalSize(), c.shown);
    }
}

// A picture that a picture from outside refers to. A renderer that opened
// it would wait for a writer without end; released, the waiting open gets the
// end of the pipe and the name leads to an empty regular file from then on,
// so that the renderer's next open does not wait either.
class ReferredPipe
{
public:
    explicit ReferredPipe(const QString& path)
        : m_pipe(lvxtest::NonRegularFile::Kind::SilentPipe, path + ".pipe")
        , m_path(path)
    {
        // The pipe gets a second name by a hard link. That name can later be given to another
        // file, while the pipe stays reachable under its own for the release.
        m_placed = m_pipe.isPlaced()
                   && ::link(QFile::encodeName(path + ".pipe").constData(), QFile::encodeName(path).constData()) == 0;
    }

    bool isPlaced() const { return m_placed; }

    bool release()
    {
        QFile empty(m_path + ".empty");
        if (!empty.open(QIODevice::WriteOnly))
            return false;
        empty.close();
        // The rename comes first. If the pipe were released while its name still led to it, a
        // renderer that opened the name again would wait once more. The pipe is released only if
        // the rename worked.
        return ::rename(QFile::encodeName(empty.fileName()).constData(), QFile::encodeName(m_path).constData()) == 0
               && m_pipe.release();
    }

private:
    lvxtest::NonRegularFile m_pipe;
    QString m_path;
    // Stays false when the pipe or its link could not be made, and the test stops there.
    bool m_placed = false;
};

QByteArray pngBytes(QSize size)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    image.save(&buffer, "PNG");
    return png;
}

// Encodes in memory and reports a failed write at once, as an empty result would otherwise be
// refused for the wrong reason in a later case.
QByteArray encodedImage(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Only the JPEG builder asks for progressive scans, which it needs for a picture that allows
    // more than one scan.
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// One colour, 1 bit a pixel: a few hundred bytes for millions of pixels.
QByteArray monoPng(QSize size)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    return encodedImage(image, "png");
}

QByteArray progressiveJpeg(QSize size)
{
    // A single colour keeps the encoded picture small.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return encodedImage(image, "jpeg", true);
}

// A progressive JPEG with `extra` more scans (of no data) before its end.
QByteArray jpegWithMoreScans(int extra)
{
    const QByteArray jpeg = progressiveJpeg(QSize(16, 16));
    // The length is given because the literal contains zero bytes, and without it the array would
    // end at the first of them.
    const QByteArray scan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    // The last two bytes are the end mark of a JPEG. They are taken off, the scans go in, and the
    // mark is put back, so the result is still a complete picture.
    return jpeg.chopped(2) + scan.repeated(extra) + jpeg.right(2);
}

// A GIF of one pixel on a screen of one, its only frame `frameSide` square.
QByteArray gif(int frameSide)
{
    // The length 43 is needed for the same reason as above: the literal is full of zero bytes.
    QByteArray bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                     "\x21\xf9\x04\x01\x00\x00\x00\x00"
                     "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                     "\x02\x02\x44\x01\x00\x3b",
                     43);
    // The side goes into the frame's width and height, low byte first. 4096 becomes 0x00 and 0x10
    // in each pair, while the screen size stays at one pixel and no longer tells how large the
    // frame is.
    bytes[32] = char(frameSide & 0xff);
    bytes[33] = char(frameSide >> 8);
    bytes[34] = char(frameSide & 0xff);
    bytes[35] = char(frameSide >> 8);
    return bytes;
}

QByteArray bmpOfDeclaredWidth(qint32 width)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bmp = encodedImage(image, "bmp");
    // A BMP keeps its width as a little-endian number at byte 18. Only the header changes; the
    // pixel data is still that of an 8 × 4 picture.
    qToLittleEndian(width, bmp.data() + 18);
    return bmp;
}

// The rectangle has the id "r", which the cases refer to as "#r", and fills the 30 × 20 that a
// drawn picture must report.
QByteArray svgPicture(const QByteArray& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"30\" "
           "height=\"20\"><rect id=\"r\" width=\"30\" height=\"20\" fill=\"#3070b0\"/>"
           + body + "</svg>";
}

// The reference is inserted as given, without escaping, so that a case can pass character
// references for the parser to resolve.
QByteArray svgImage(const QByteArray& href)
{
    return "<image width=\"30\" height=\"20\" xlink:href=\"" + href + "\"/>";
}

// The type is only a claim and the bytes follow whatever it says.
QByteArray embeddedImage(const char* type, const QByteArray& picture)
{
    return svgImage("data:image/" + QByteArray(type) + ";base64," + picture.toBase64());
}

// A 16×16 PNG whose colour profile unpacks to `profileBytes`.
QByteArray pngOfColourProfile(qint64 profileBytes)
{
    return lvxtest::withPngChunks(lvxtest::smallPng(16),
                                  lvxtest::pngColourProfileChunk(lvxtest::colourProfile(profileBytes)));
}

// 4 KiB of style sheet and 1,100 elements, the style before or after them.
QByteArray styleTimesElements(bool styleFirst)
{
    // The rule has 12 characters and is repeated 4096 / 12 + 1 = 342 times, which makes 4104.
    // Times the 1,100 elements that is more than 4.5 million, past the 4194304 allowed, although
    // neither the style nor the number of elements passes a limit alone.
    const QByteArray styleSheet = "<style>" + QByteArray(".a{fill:red}").repeated(4096 / 12 + 1) + "</style>";
    const QByteArray elements = QByteArray("<g/>").repeated(1100);
    // With the style last, the elements are already past when it comes, so a count that looks only
    // ahead would miss them.
    return styleFirst ? styleSheet + elements : elements + styleSheet;
}

// A picture from outside is drawn only when it refers to nothing outside
// itself: the SVG renderer would open any path it names (a pipe blocks the
// window, a local picture is drawn) and reads an embedded picture of any kind
// with a nested reader. The raster widget also takes packed and raster files:
// packed once is inflated, packed twice is refused before the image plugins
// inflate the rest without bound. A refusal is logged naming the file and
// what was refused; nothing waits on the pipe.
TEST_F(ParamImagesTest, PicturesFromOutsideAreDrawnOnlyWhenTheyReferToNothingOutside)
{
    // This picture exists and could be drawn, so a refusal cannot be mistaken for a file that
    // failed to open.
    const QString localPng = writePng("pin.png", QSize(20, 10));
    const QString pipe = path("pipe.png");
    ReferredPipe referredPipe(pipe);
    ASSERT_TRUE(referredPipe.isPlaced());
    const QByteArray plain = svgPicture({});
    // The parser turns "&#47;" back into a slash. The check has to look at the resolved value, and
    // the refusal names the plain path.
    const QByteArray encodedPath = localPng.toUtf8().replace("/", "&#47;");
    const QByteArray embeddedSvg = "data:image/svg+xml;base64," + plain.toBase64();
    // The data claims to be a PNG but starts as a packed file, so the content has to be compared
    // with the claim.
    const QByteArray packedAsPng = "data:image/png;base64," + lvxtest::gzipCompress(plain).toBase64();
    // Packed twice, it is a few hundred bytes; inflated twice, megabytes.
    const QByteArray packedTwice =
        lvxtest::gzipCompress(lvxtest::gzipCompress(plain + QByteArray(8 * 1024 * 1024, ' ')));

    // Both also runs the case through LvxSvgWidget. RasterOnly is for content that is not plain
    // SVG text, such as packed files and raster pictures.
    enum Widgets { RasterOnly, Both };
    const QSize svgSize(30, 20);
    struct Case
    {
        const char* name;
        QByteArray content;
        Widgets widgets;
        QSize drawn; // empty: refused
        // A part of the warning. The log puts strings in quotes and escapes quotes inside them,
        // which is why one case looks for a backslash before each quote.
        QString named; // what the refusal names
    };
    // Several cases stand on both sides of a limit. 2048 × 2048 is exactly 4194304 pixels and is
    // drawn, while one more column makes 4196352 and is refused. Embedded pictures are added up:
    // two of 2048 × 1024 reach the same total and pass, three come to 6291456. For style rules,
    // 1025 are one more than allowed.
    const Case cases[] = {
        {"a plain picture", plain, Both, svgSize, {}},
        {"a use of its own part", svgPicture("<use xlink:href=\"#r\" x=\"5\"/>"), Both, svgSize, {}},
        {"an embedded PNG", svgPicture(svgImage("data:image/png;base64," + pngBytes(QSize(4, 4)).toBase64())), Both,
         svgSize, {}},
        {"a pipe", svgPicture(svgImage(pipe.toUtf8())), Both, {}, pipe},
        {"a readable local PNG", svgPicture(svgImage(localPng.toUtf8())), Both, {}, localPng},
        {"a local PNG in character references", svgPicture(svgImage(encodedPath)), Both, {}, localPng},
        {"a fragment on an image, which names a file", svgPicture(svgImage("#r")), Both, {}, "not \\\"#r\\\""},
        {"url() to a path", svgPicture("<rect width=\"9\" height=\"9\" fill=\"url(/x)\"/>"), Both, {}, "url(/x)"},
        {"URL() with white space and quotes", svgPicture("<rect width=\"9\" height=\"9\" style=\"fill:URL( '/x' )\"/>"),
         Both, {}, "url(/x"},
        {"an import", svgPicture("<style>@import url(/x.css);</style>"), Both, {}, "@import"},
        {"an escape", svgPicture("<style>rect { fill: \\75rl(/x) }</style>"), Both, {}, "\\75rl(/x)"},
        {"a style sheet by instruction", "<?xml-stylesheet href=\"/x.css\"?>" + plain, Both, {},
         "A processing instruction is not allowed in a picture."},
        {"an embedded SVG", svgPicture(svgImage(embeddedSvg)), Both, {}, "data:image/svg+xml;base64,"},
        {"an embedded packed SVG named PNG", svgPicture(svgImage(packedAsPng)), Both, {},
         "is not the PNG, JPEG or GIF picture it claims to be"},
        {"packed once", lvxtest::gzipCompress(plain), RasterOnly, svgSize, {}},
        // Raster pictures by their headers: the plugins decode whatever size
        // a header declares, and pass over every pixel for each JPEG scan.
        {"a PNG of the largest size", monoPng(QSize(2048, 2048)), RasterOnly, QSize(2048, 2048), {}},
        {"a PNG of more pixels", monoPng(QSize(2049, 2048)), RasterOnly, {},
         "2049×2048 pixels, more than the 4194304 a"},
        {"an embedded PNG of more pixels", svgPicture(embeddedImage("png", monoPng(QSize(2049, 2048)))), Both, {},
         "2049×2048 pixels"},
        {"a PNG cut short in its header", pngBytes(QSize(20, 10)).left(20), RasterOnly, {},
         "header does not say its size"},
        {"a progressive JPEG", progressiveJpeg(QSize(20, 10)), RasterOnly, QSize(20, 10), {}},
        {"a JPEG of more scans", jpegWithMoreScans(32), RasterOnly, {}, "scans, more than the 32"},
        {"an embedded JPEG of more scans", svgPicture(embeddedImage("jpeg", jpegWithMoreScans(32))), Both, {},
         "scans, more than the 32"},
        // The decoder unpacks every text chunk of a PNG before its size.
        {"a PNG of packed text chunks", lvxtest::pngOfPackedText(), RasterOnly, {},
         "more than 16384 bytes of text and unknown chunks"},
        // A few KB packed, so that the drawing's tag stays within its cap.
        {"an embedded PNG of packed text chunks",
         svgPicture(embeddedImage("png", lvxtest::withPngChunks(lvxtest::smallPng(16), lvxtest::packedPngText(1 << 20)))),
         Both, {},
         "more than 16384 bytes of text and unknown chunks"},
        // And its colour profile, which Qt reads into a colour space each
        // time: 64 pictures of 8 KB, each unpacking to 8 MB, took 7 s and
        // 600 MB to draw.
        {"a PNG of a colour profile of megabytes", pngOfColourProfile(7'990'000), RasterOnly, {},
         "colour profile unpacks to more than 65536 bytes"},
        {"an embedded PNG of a colour profile of megabytes",
         svgPicture(embeddedImage("png", pngOfColourProfile(7'990'000))), Both, {},
         "colour profile unpacks to more than 65536 bytes"},
        // sRGB's profile, and the 60 KB of its profile of tables.
        {"a PNG of a colour profile of a few KB", pngOfColourProfile(3144), RasterOnly, QSize(16, 16), {}},
        {"a PNG of a colour profile of tables", pngOfColourProfile(60'960), RasterOnly, QSize(16, 16), {}},
        // The frames of an animated PNG are skipped unread: its first is
        // drawn, whatever the others take.
        {"an animated PNG", lvxtest::animatedPng(100), RasterOnly, QSize(16, 16), {}},
        {"an embedded animated PNG", svgPicture(embeddedImage("png", lvxtest::animatedPng(30))), Both, svgSize, {}},
        {"a GIF", gif(1), RasterOnly, QSize(1, 1), {}},
        {"a GIF whose frame passes its screen", gif(4096), RasterOnly, {}, "4096×4096 pixels"},
        {"a BMP", bmpOfDeclaredWidth(8), RasterOnly, QSize(8, 4), {}},
        {"a BMP of a declared width of millions", bmpOfDeclaredWidth(3000000), RasterOnly, {}, "3000000×4 pixels"},
        {"two embedded pictures of half the pixels each",
         svgPicture(embeddedImage("png", monoPng(QSize(2048, 1024))).repeated(2)), Both, svgSize, {}},
        {"three embedded pictures of half the pixels each",
         svgPicture(embeddedImage("png", monoPng(QSize(2048, 1024))).repeated(3)), Both, {},
         "more picture pixels than the 4194304 allowed"},
        // Style sheets: the renderer matches every rule against every
        // element and applies its declarations.
        {"a few style rules", svgPicture("<style>rect { fill: #3070b0 } .a, #r { stroke: #404040 }</style>"), Both,
         svgSize, {}},
        {"a style sheet of more text", svgPicture("<style>/*" + QByteArray(64 * 1024, ' ') + "*/</style>"), Both, {},
         "more style sheet bytes than the 65536 allowed"},
        {"more style rules", svgPicture("<style>" + QByteArray("g{}").repeated(1025) + "</style>"), Both, {},
         "more style rules than the 1024 allowed"},
        {"a style sheet times more elements", svgPicture(styleTimesElements(true)), Both, {},
         "more style sheet weight (characters and declarations) times elements than the 4194304 allowed"},
        {"a style sheet after more elements", svgPicture(styleTimesElements(false)), Both, {},
         "more style sheet weight (characters and declarations) times elements than the 4194304 allowed"},
        {"packed twice", packedTwice, RasterOnly, {}, "still packed after it was inflated once"},
        {"a PNG", pngBytes(QSize(20, 10)), RasterOnly, QSize(20, 10), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raster pictures and the packed ones get this suffix too, so the widget has to go by
        // the content and not by the name.
        const QString file = path(QString::fromLatin1(c.name) + ".svg");
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content);
        }
        // A refused picture must give exactly one warning that starts with one of the given texts
        // and the file, and names the reason. A drawn one must give none. The texts are a list
        // because the SVG widget may refuse at two stages.
        const auto expectRefusalLogged = [&](const lvxtest::MessageRecorder& recorder, const QStringList& starts) {
            const QStringList warnings = texts(recorder.messages("LOCAL"), QtWarningMsg);
            if (c.drawn.isEmpty()) {
                // Ends only this lambda when it fails, and keeps the lines below from reading the
                // first element of an empty list.
                ASSERT_EQ(warnings.size(), 1);
                EXPECT_TRUE(std::any_of(starts.begin(), starts.end(),
                                        [&](const QString& start) {
                                            return warnings.first().startsWith(start + " \"" + file + "\"");
                                        }))
                    << warnings.first().toStdString();
                EXPECT_TRUE(warnings.first().contains(c.named)) << warnings.first().toStdString();
            } else {
                EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
            }
        };
        // If a case takes longer than the limit, the pipe is released. A renderer that waits on it
        // then returns, and the test fails at the end of the case instead of hanging.
        const lvxtest::HangWatchdog watchdog(c.name, lvxtest::eventWaitLimitMs,
                                             [&referredPipe] { return referredPipe.release(); });
        {
            lvxtest::MessageRecorder recorder;
            // The default size of a refused case is an invalid QSize, while the widget reports 0 ×
            // 0, hence the translation.
            EXPECT_EQ(LvxParamImageWidget(file).naturalSize(), c.drawn.isEmpty() ? QSize(0, 0) : c.drawn);
            expectRefusalLogged(recorder, {"Failed to draw"});
        }
        // The SVG widget takes the document type off before it draws the
        // rest: the picture is held to the rules with it and without it.
        const QByteArray documentTypes[] = {{}, "<!DOCTYPE svg [<!ENTITY unused \"1\">]>\n"};
        // Takes both document types for cases of both widgets and none for the others, whose loop
        // does not run.
        for (const QByteArray& documentType : std::span(documentTypes).first(c.widgets == Both ? 2 : 0)) {
            SCOPED_TRACE(documentType.toStdString());
            // The first round reads the file as it was written above. The second writes it again
            // with a document type in front.
            if (!documentType.isEmpty()) {
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(documentType + c.content);
            }
            lvxtest::MessageRecorder recorder;
            // The name given is the one that the document type declares, and the drawings do not
            // refer to it, so the substitution changes nothing in the picture.
            const LvxSvgWidget svg(file, {{"unused", "1"}});
            EXPECT_EQ(svg.renderer()->isValid(), !c.drawn.isEmpty());
            if (!c.drawn.isEmpty()) {
                EXPECT_EQ(svg.renderer()->defaultSize(), c.drawn);
            }
            // The refusal may come while the document type and its defaults are read or afterwards
            // while the rest is drawn. Either start is accepted, but there may be only one
            // warning.
            expectRefusalLogged(recorder, {"Failed to render", "Failed to read default entity values from"});
        }
        EXPECT_FALSE(watchdog.fired()) << "a picture was read from the pipe";
    }
}

TEST_F(ParamImagesTest, OutsetImageFollowsItsControlledWidth)
{
    LvxOutsetParamImageWidget image(writePng("wide.png", QSize(200, 100)));
    // Until a width is controlled, the hint follows the widget's current size.
    image.resize(60, 30);
    EXPECT_EQ(image.sizeHint(), QSize(60, 30));
    image.setControlledWidth(120);
    // The height follows from the picture: 120 × 100 / 200 = 60.
    EXPECT_EQ(image.sizeHint(), QSize(120, 60));
    // The result tells whether the width changed. 120 is already set and gives false, 100 gives
    // true, so a caller can skip a new layout when nothing moved.
    EXPECT_FALSE(image.updateControlledWidth(120));
    EXPECT_TRUE(image.updateControlledWidth(100));
    EXPECT_TRUE(image.isZoomable());
}

TEST(ParamLabelWidgetTest, LabelWidthsAndOutsetHeight)
{
    const QString text = QStringLiteral("Image not found: /nowhere/a rather long file name.png");
    LvxParamLabelWidget plain(text);
    EXPECT_EQ(plain.labelText(), text);
    EXPECT_TRUE(plain.wordWrap());
    // The words stay whole; the path breaks anywhere, so the label goes as
    // narrow as its widest word and the icon's room.
    const QFontMetrics metrics(plain.font());
    int widestWord = 0;
    // "/nowhere/a" is left out on purpose: it belongs to the path, which may break anywhere and so
    // must not set the width.
    for (const char* word : {"Image", "not", "found:", "rather", "long", "file", "name.png"})
        widestWord = std::max(widestWord, metrics.horizontalAdvance(QString::fromLatin1(word)));
    // The bound is the widest word, 28 for the icon, the margin on both sides and 4 to spare. A
    // path kept in one piece could push the label past it.
    EXPECT_LE(plain.minimumWidth(), widestWord + 28 + 2 * plain.margin() + 4);
    // The places where the path may break must not show up in the text that callers read back.
    EXPECT_EQ(plain.text(), text);

    LvxOutsetParamLabelWidget outset(text);
    EXPECT_FALSE(outset.isZoomable());
    EXPECT_EQ(outset.contentsMargins(), QMargins(4, 4, 4, 4));
    // An ordinary label with the same wrapping and margins serves as the measure: before a width
    // is set, the outset label has to ask for the same size.
    QLabel plainText(text);
    plainText.setWordWrap(true);
    plainText.setContentsMargins(outset.contentsMargins());
    EXPECT_EQ(outset.sizeHint(), plainText.sizeHint());
    outset.setControlledWidth(120);
    // Once the width is controlled it is taken as given, and the height is whatever the text needs
    // at that width.
    EXPECT_EQ(outset.sizeHint(), QSize(120, outset.heightForWidth(120)));
    // At 120 the text takes more lines than at 1000, so the hint must be higher than the height
    // for the wide label.
    EXPECT_GT(outset.sizeHint().height(), outset.heightForWidth(1000));
}

// A word of the path breaks between its characters where it must, however
// long: the label goes as narrow as its widest character and keeps its text,
// as the accessibility tools read it, exactly as given.
TEST(ParamLabelWidgetTest, NoWordSetsTheMinimumWidth)
{
    const QString prefix = QStringLiteral("Image not found: ");
    // The same characters as words of one character each.
    const auto spread = [](const QString& text) {
        // "ab" becomes "a b ". In the resulting label no word is longer than one character, so its
        // minimum width is what the widest character needs.
        QString spread;
        for (const QChar character : text)
            spread += QString(character) + ' ';
        return spread;
    };
    struct Case
    {
        const char* name;
        QString path;
    };
    // Lengths of 20 and 24 and a long word between short ones make sure that the width depends
    // neither on a certain length nor on where the word stands.
    const Case cases[] = {
        {"bare file name", QStringLiteral("pinout_reference.png")},
        {"twenty characters", QStringLiteral("W").repeated(20)},
        {"past twenty", QStringLiteral("W").repeated(24)},
        {"one long word among short ones", QStringLiteral("/a b/c WWWWWWWWWWWWWWWW.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LvxParamLabelWidget label(prefix + c.path);
        // If the original text could not break somewhere, its label would have to be wider than
        // that of the spread text.
        EXPECT_EQ(label.minimumWidth(), LvxParamLabelWidget(prefix + spread(c.path)).minimumWidth());
        EXPECT_EQ(label.text(), prefix + c.path);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
        ASSERT_NE(accessible, nullptr);
        // A screen reader gets the path without anything added for the breaks, just as text()
        // does.
        EXPECT_EQ(accessible->text(QAccessible::Name), prefix + c.path);
        // Narrower than the path, it takes more lines rather than more width.
        const int narrow = label.minimumWidth();
        EXPECT_GT(label.heightForWidth(narrow), label.heightForWidth(1000));
    }
}

// A font given after the label was made, set or inherited from the view,
// sets its widths as one given before: a character of a larger font still
// fits the narrowest label, and the outset label keeps its unbroken text.
TEST(ParamLabelWidgetTest, WidthsFollowAFontGivenLater)
{
    const QString text = QStringLiteral("Image not found: ") + QStringLiteral("W").repeated(24);
    QFont large = QGuiApplication::font();
    // Six times the usual font height makes a difference that rounding or spare pixels cannot
    // hide.
    large.setPixelSize(6 * QFontMetrics(large).height());
    const int largeCharacter = QFontMetrics(large).horizontalAdvance(QLatin1Char('W'));
    QWidget view;
    view.setFont(large);
    struct Case
    {
        const char* name;
        // Applied after the label has been constructed. Widths worked out only in the constructor
        // would still belong to the old font.
        std::function<void(QLabel&)> giveFont;
    };
    const Case cases[] = {
        {"set", [&](QLabel& label) { label.setFont(large); }},
        {"inherited", [&](QLabel& label) { label.setParent(&view); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LvxParamLabelWidget plain(text);
        c.giveFont(plain);
        // Makes sure that the font has arrived, by either way, before the widths are judged by it.
        ASSERT_EQ(plain.font().pixelSize(), large.pixelSize());
        // The 28 is the room for the icon. It does not grow with the font, so only the character
        // width changes.
        EXPECT_GE(plain.minimumWidth(), largeCharacter + 28);
        EXPECT_EQ(plain.minimumWidth(), plain.minimumSizeHint().width() + 28);

        LvxOutsetParamLabelWidget outset(text);
        c.giveFont(outset);
        // The measure for the outset label is an ordinary label with the same text, font and
        // margins. Breaks inserted into the path would give another width.
        QLabel unbroken(text);
        unbroken.setWordWrap(true);
        unbroken.setFont(large);
        unbroken.setContentsMargins(outset.contentsMargins());
        EXPECT_EQ(outset.minimumWidth(), unbroken.sizeHint().width());
        // Both labels are locals, so they are taken out of the view again and it keeps no child
        // that it would have to delete.
        plain.setParent(nullptr);
        outset.setParent(nullptr);
    }
}

TEST(ParamSvgWidgetTest, SubstitutionsReachTheDrawing)
{
    struct Case
    {
        const char* name;
        QMap<QString, QString> substitutions;
        // The width of the "bar" element as drawn: 40 when substituted, and the 10 from the file's
        // own declaration when "w" is not given.
        double barWidth;
    };
    const Case cases[] = {
        {"substituted", {{"w", "40"}}, 40},
        {"default", {{"fill", "red"}}, 10},
        {"unused name", {{"nothing", "1"}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::MessageRecorder recorder;
        LvxOutsetParamSvgWidget svg(svgFixture("bar_defaults.svg"), c.substitutions);
        ASSERT_TRUE(svg.renderer()->isValid());
        // Asks the renderer for the element's bounds, so the value is shown to have reached the
        // picture and not only the text.
        EXPECT_DOUBLE_EQ(svg.renderer()->boundsOnElement("bar").width(), c.barWidth);
        EXPECT_EQ(svg.sizeForWidth(300), QSize(300, 150));
        // A name without a substitution and a substitution without a use are both silent here.
        // They matter to the check, not to drawing.
        EXPECT_TRUE(recorder.messages("LOCAL").isEmpty());
    }
}

TEST(ParamSvgWidgetTest, FailuresAreLoggedAndDrawNothing)
{
    struct Case
    {
        const char* fixture;
        QMap<QString, QString> substitutions;
        QString logStart;
        QString reason; // empty: any reader error
    };
    const QString selfReference = svgFixture("self_reference.svg");
    // Two cases fail while the defaults are read, the self-referencing declaration and the file
    // that does not exist. The other two pass that stage and fail when the picture is drawn. The
    // start of the warning tells which stage it was.
    const Case cases[] = {
        {"malformed.svg", {{"other", "4"}}, "Failed to render", {}},
        {"self_reference.svg", {{"other", "4"}}, "Failed to read default entity values from",
         QStringLiteral("error parsing '%1' - A document type may declare only entities with plain values.")
             .arg(selfReference)},
        {"bar_defaults.svg", {{"w", "&w;&w;"}}, "Failed to render", "entity expansion limit exceeded"},
        {"does_not_exist.svg", {{"other", "4"}}, "Failed to read default entity values from", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        lvxtest::MessageRecorder recorder;
        const QString file = svgFixture(c.fixture);
        LvxSvgWidget svg(file, c.substitutions);
        EXPECT_FALSE(svg.renderer()->isValid());
        const QStringList warnings = texts(recorder.messages("LOCAL"), QtWarningMsg);
        // Each failure gives one warning only, so a file that cannot be read is not reported a
        // second time as one that cannot be drawn.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().startsWith(c.logStart + " \"" + file + "\"")) << warnings.first().toStdString();
        if (!c.reason.isEmpty()) {
            // The reason is the last part of the warning and is logged in quotes, hence the quote
            // at each end.
            EXPECT_TRUE(warnings.first().endsWith("\"" + c.reason + "\"")) << warnings.first().toStdString();
        }
    }
}

// The renderer builds a tree it walks recursively and cannot be watched as
// it reads: the document passes the outside-input guard first, read with the
// same answers to its entity references and, like the renderer, without
// namespace processing, so that an undeclared prefix above the nesting does
// not end the check early.
TEST(ParamSvgWidgetTest, NestingPastTheOutsideLimitIsNotDrawn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Twice the limit, so the document is clearly too deep even if the outer elements are counted
    // differently.
    const int depth = 2 * varentek::lvx::lvxqueryapi::outsideXmlDepthLimit;
    // The nesting comes in through a substitution as well.
    const QByteArray nesting = QByteArray("<g>").repeated(depth) + QByteArray("</g>").repeated(depth);
    const struct
    {
        const char* name;
        QByteArray body;
        QMap<QString, QString> substitutions;
    } cases[] = {
        {"in the file", nesting, {}},
        {"through a substitution", "&deep;", {{"deep", QString::fromLatin1(nesting)}}},
        {"below an undeclared prefix", "<q:x>" + nesting + "</q:x>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QString::fromLatin1(c.name) + ".svg");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The body is inserted as it is. For the substitution case the file holds only "&deep;"
        // and is itself flat.
        out.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" + c.body + "</svg>");
        // Closed before the widget is made, so that the whole document is on disk when it is read.
        out.close();
        lvxtest::MessageRecorder recorder;
        LvxSvgWidget svg(file, c.substitutions);
        EXPECT_FALSE(svg.renderer()->isValid());
        const QStringList warnings = texts(recorder.messages("LOCAL"), QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1);
        // Nesting in the file is refused as it is read, nesting through a
        // substitution as it is drawn.
        EXPECT_TRUE(warnings.first().endsWith(
            QStringLiteral("Elements are nested deeper than %1 levels.\"")
                .arg(varentek::lvx::lvxqueryapi::outsideXmlDepthLimit)))
            << warnings.first().toStdString();
    }
}

// --- The image editor's choice -----------------------------------------------

LvxParamView imageParam(const QString& value, std::optional<QMap<QString, QString>> substitutions)
{
    // No image information at all and information with an empty map are different inputs. The
    // table below has a case for each.
    std::optional<LvxParamImageView> imageInfo;
    if (substitutions)
        imageInfo = LvxParamImageView(LvxParamImageView::InlineIndented, {}, false, *substitutions);
    return LvxParamView("img", "Picture", {}, {}, value, true, false, LvxParamView::Image, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, imageInfo, {});
}

enum class EditorKind { Label, Svg, Image };

TEST_F(ParamImagesTest, ImageEditorChoosesItsWidget)
{
    const QString png = writePng("pin.png", QSize(200, 100));
    const QString svg = svgFixture("bar_defaults.svg");
    const QString missing = path("img/pin.png");
    struct Case
    {
        const char* name;
        QString value;
        std::optional<QMap<QString, QString>> substitutions;
        EditorKind kind;
        QString text;
    };
    // The cases show the order of the choice. An empty value and a missing file give a label, even
    // when substitutions are present. An existing file goes to the SVG widget only if there is at
    // least one substitution, and to the image widget otherwise, SVG or not.
    const Case cases[] = {
        {"empty value", {}, std::nullopt, EditorKind::Label, "No image file specified in parameter default field"},
        {"missing file", missing, QMap<QString, QString>{{"w", "1"}}, EditorKind::Label, "Image not found: " + missing},
        {"svg with substitutions", svg, QMap<QString, QString>{{"w", "40"}}, EditorKind::Svg, {}},
        {"svg with an empty map", svg, QMap<QString, QString>{}, EditorKind::Image, {}},
        {"png without image info", png, std::nullopt, EditorKind::Image, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LvxParamView param = imageParam(c.value, c.substitutions);
        QWidget parent;
        // The same table holds for the inline and the outset factory, so the two cannot drift
        // apart in what they choose.
        for (const bool outset : {false, true}) {
            SCOPED_TRACE(outset ? "outset" : "inline");
            std::unique_ptr<QWidget> editor;
            if (outset) {
                ILvxOutsetParamWidget* made = createOutsetImageEditor(param, &parent);
                // The factory returns an interface that is not itself known as a widget. The cast
                // finds the widget behind it, and the pointer then owns that. It is released in
                // each round before the parent goes.
                editor.reset(dynamic_cast<QWidget*>(made));
                ASSERT_TRUE(editor);
                // A label has no picture to enlarge, so only the other two kinds may be zoomed.
                EXPECT_EQ(made->isZoomable(), c.kind != EditorKind::Label);
            } else {
                editor.reset(createImageEditor(param, &parent));
            }
            EXPECT_EQ(editor->objectName(), "TEST_IMAGE_EDITOR");
            switch (c.kind) {
            case EditorKind::Label: {
                // The cast also has to succeed for the outset variant, which must therefore derive
                // from the inline label.
                auto* label = dynamic_cast<LvxParamLabelWidget*>(editor.get());
                ASSERT_TRUE(label);
                EXPECT_EQ(label->labelText(), c.text);
                // The parent passed in is not taken over for a label, so the caller has to place
                // it in a layout or delete it. The SVG widget below does take it.
                EXPECT_EQ(label->parentWidget(), nullptr);
                break;
            }
            case EditorKind::Svg:
                ASSERT_TRUE(dynamic_cast<LvxSvgWidget*>(editor.get()));
                EXPECT_EQ(editor->parentWidget(), &parent);
                break;
            case EditorKind::Image:
                ASSERT_TRUE(dynamic_cast<LvxParamImageWidget*>(editor.get()));
                // The factory fixes the minimum width to the hint, so a layout cannot squeeze the
                // picture below its smallest size.
                EXPECT_EQ(editor->minimumWidth(), editor->minimumSizeHint().width());
                EXPECT_EQ(editor->parentWidget(), nullptr);
                break;
            }
        }
    }
}

} // namespace
