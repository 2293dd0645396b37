// The status label: which message the line shows, how it is shortened, and
// the list of all held messages.
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "support/timing/costmeasure.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/richtextsubset.h"
#include "toolkit/widgets/statuslabel.h"
#include "toolkit/widgets/statustext.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using namespace varentek::lvx::shared_toolkit;

namespace {

// The log text differs from the display text, so a label that showed the wrong one of the two
// would fail the text checks.
QueryAPIError statusMessage(LoggingLevels level, const QString& text)
{
    QueryAPIError message(level, QStringLiteral("log text"));
    message.setDisplayText(text);
    return message;
}

// Reads markup through a QTextDocument, which drops the tags and resolves entities, so tests can
// compare the words a user sees.
QString plainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Holds one status label inside a shown window, with direct pointers to the label and the button
// it is made of. Tests that need several independent labels create their own with the same window
// as parent.
class ToolkitStatusLabel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window owns the status label, and the label and button are found among its children,
        // so none of these pointers is deleted here.
        status = new StatusLabel(&window);
        // No layout manages the window, so tests have to resize the status label themselves;
        // resizing the window alone would not change it.
        status->resize(width, 30);
        window.resize(width, 30);
        window.show();
        label = status->findChild<QLabel*>();
        button = status->findChild<QPushButton*>();
        ASSERT_NE(label, nullptr);
        ASSERT_NE(button, nullptr);
    }

    // Compares the whole style sheet string, so a change in its blanks would read as not red.
    bool isRed() const { return label->styleSheet() == "color : red;"; }

    const int width = 600;
    QWidget window;
    StatusLabel* status = nullptr;
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(ToolkitStatusLabel, StartsEmpty)
{
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(isRed());
    EXPECT_EQ(button->toolTip(), "More than one message is available. Click the button to read them.");
    // The button is square.
    EXPECT_EQ(button->width(), button->height());
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    // Links go through the label's scheme check, not straight to the desktop.
    EXPECT_FALSE(label->openExternalLinks());
}

TEST_F(ToolkitStatusLabel, WhichMessageTheLineShows)
{
    struct Step
    {
        // Without a level the step ends the lifetime given as text.
        std::optional<LoggingLevels> level;
        QString text;
    };
    const auto add = [](LoggingLevels level, const char* text) { return Step{level, text}; };
    const auto remove = [](const char* lifetime) { return Step{std::nullopt, lifetime}; };
    using L = LoggingLevels;
    // One history of messages and the state it must end in. The expected text is given before the
    // rebuild that the label applies to markup; red and button describe the line and the button
    // after the last step.
    struct Case
    {
        const char* name;
        QList<Step> steps;
        QString shown;
        bool red;
        bool button;
    };
    // An error on the line is not replaced by a later info, and the button does not come up for
    // it. A removal decides anew: the oldest message left is shown, and the button depends on how
    // many are left. So an unknown key, which removes nothing, still brings up the button for
    // "broken" and "later".
    const Case cases[] = {
        {"warning then warning replaces", {add(L::WARNING, "first"), add(L::WARNING, "second")}, "second", false, true},
        {"error then info keeps the error, no button",
         {add(L::ERROR, "broken"), add(L::INFO, "later")}, "broken", true, false},
        {"fatal is red too", {add(L::FATAL, "fatal")}, "fatal", true, false},
        {"removeMessages with an unknown key re-shows the oldest and the button",
         {add(L::ERROR, "broken"), add(L::INFO, "later"), remove("unknown")}, "broken", true, true},
        {"tag removed from the shown text", {add(L::INFO, "Local content<lifetime>reset</lifetime>")},
         "Local content", false, false},
        {"ending a lifetime shows the oldest left",
         {add(L::WARNING, "old"), add(L::INFO, "new<lifetime>reset</lifetime>"), remove("reset")}, "old", false,
         false},
        {"ending the last lifetime leaves an empty line",
         {add(L::ERROR, "gone<lifetime>reset</lifetime>"), remove("reset")}, "", false, false},
        {"keys are case-sensitive",
         {add(L::INFO, "kept<lifetime>reset</lifetime>"), add(L::INFO, "new"), remove("RESET")}, "kept", false,
         true},
        {"two tags both go, the first is the key",
         {add(L::INFO, "a<lifetime>one</lifetime>b<lifetime>two</lifetime>"), add(L::INFO, "keep"), remove("two")},
         "ab", false, true},
        {"the first tag's key ends it",
         {add(L::INFO, "a<lifetime>one</lifetime>b<lifetime>two</lifetime>"), add(L::INFO, "keep"), remove("one")},
         "keep", false, false},
        {"an empty tag is the empty key",
         {add(L::INFO, "x<lifetime>k</lifetime>"), add(L::INFO, "tagged<lifetime></lifetime>"),
          add(L::INFO, "plain"), remove("")},
         "x", false, false},
        {"a tag does not span lines", {add(L::INFO, "a<lifetime>x\ny</lifetime>")}, "a<lifetime>x\ny</lifetime>",
         false, false},
        {"an empty status text is an empty line", {add(L::WARNING, "shown"), add(L::INFO, "")}, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new label for each case, since a label keeps its messages and an old error would hold
        // the line in the next case.
        StatusLabel fresh(&window);
        fresh.resize(width, 30);
        fresh.show();
        for (const Step& step : c.steps) {
            if (step.level) {
                fresh.addMessage(statusMessage(*step.level, step.text));
            } else {
                fresh.removeMessages(step.text);
            }
        }
        auto* shown = fresh.findChild<QLabel*>();
        // Markup is shown rebuilt; words alone as they are.
        EXPECT_EQ(shown->text(), varentek::lvx::shared_toolkit::rebuiltOutsideRichText(c.shown, Qt::RichText));
        EXPECT_EQ(shown->styleSheet() == "color : red;", c.red);
        // isHidden() tells the button's own state, whatever its parents show.
        EXPECT_EQ(!fresh.findChild<QPushButton*>()->isHidden(), c.button);
        // A tool tip stands for a cut text, and these texts fit into the width.
        EXPECT_TRUE(shown->toolTip().isEmpty());
    }
}

TEST_F(ToolkitStatusLabel, LongTextIsCutWithToolTipAndRestoredWhenWider)
{
    // The sentence has to fit into the fixture's width uncut, as the checks before the first
    // resize expect.
    const QString text = "The manifest database could not be reached; the cached copy from the last start is used";
    status->addMessage(statusMessage(LoggingLevels::WARNING, text));
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(label->toolTip().isEmpty());

    struct Case
    {
        int width;
        bool cut;
    };
    // Narrow and wide take turns, with 0 as the smallest. Going from 0 back to 2000 must bring the
    // whole text back, which works only if each cut starts from the message and not from what the
    // label shows at the time.
    const Case cases[] = {{120, true}, {0, true}, {2000, false}, {60, true}, {2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 30);
        status->resize(c.width, 30);
        if (c.cut) {
            EXPECT_NE(label->text(), text);
            EXPECT_TRUE(plainText(label->text()).contains("..."));
            // While the line is cut, the tool tip carries the whole message; once it fits again,
            // the tool tip has to go.
            EXPECT_EQ(label->toolTip(), text);
        } else {
            EXPECT_EQ(label->text(), text);
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
    }
}

// A new font lays the message out again: what fitted in the old font is
// cut in a larger one, and each width is cut to what the new font fits.
TEST_F(ToolkitStatusLabel, ANewFontCutsTheMessageAgain)
{
    const QString text = "The manifest database could not be reached; the cached copy from the last start is used";
    status->addMessage(statusMessage(LoggingLevels::WARNING, text));
    // Read while the label still shows the whole message, so this is the width the text needs in
    // the old font plus a little room.
    const int fitting = label->sizeHint().width() + 10;
    // Narrowed first and then widened, so the text at the fitting width comes from a layout of its
    // own and not from the state left by addMessage.
    status->resize(300, 30);
    status->resize(fitting, 30);
    ASSERT_EQ(label->text(), text);

    QFont larger = status->font();
    // At twice the size the text needs about twice the width, so it cannot fit into the width
    // measured above.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    // The message is not added again, so the label itself has to react to the change of font.
    status->setFont(larger);
    // A line shown in the larger font from the start.
    StatusLabel fresh;
    fresh.setFont(larger);
    fresh.show();
    fresh.addMessage(statusMessage(LoggingLevels::WARNING, text));
    const QLabel* freshLabel = fresh.findChild<QLabel*>();
    // At both widths the label must show the same cut as one that had the large font from the
    // start. Comparing the two texts catches a cut still measured in the old font, which the width
    // check alone could miss if it came out too short.
    for (const int width : {fitting, 300}) {
        SCOPED_TRACE(width);
        status->resize(width, 30);
        fresh.resize(width, 30);
        EXPECT_TRUE(plainText(label->text()).contains("..."));
        EXPECT_EQ(label->toolTip(), text);
        EXPECT_LE(label->sizeHint().width(), width);
        EXPECT_EQ(label->text(), freshLabel->text());
    }
}

// The addresses of the links of rich text, in order.
QStringList linksOf(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Adjacent pieces of one link can have different formats and come as separate
            // fragments, so an address already in the list is not added again.
            if (format.isAnchor() && !format.anchorHref().isEmpty() && !links.contains(format.anchorHref()))
                links.append(format.anchorHref());
        }
    }
    return links;
}

// A message written with its link marked is cut at its end and just before
// the link, the link shown whole between two "..."; the line shows the
// message rebuilt, which holds no marker of its own. Written without the
// blank, it is cut in the middle.
TEST_F(ToolkitStatusLabel, LongTextIsCutAroundItsMarkedLink)
{
    // The same message is shown twice at the same width, once with the link marked and once
    // without, so the difference in the cut comes from the marker alone.
    const QString before = "The board support of the evaluation kit was updated while the tool was closed: ";
    const QString after = " for this version, and for the versions before it back to the first one of them";
    // The place marker takes " =" or "=": the blank before the equals sign is what marks the link.
    // The address holds a bare ampersand, which has to come through the rebuild unchanged.
    const QString link = "<a href%1\"https://example.com/notes?kit=1&lang=en\">release notes</a>";
    const QFontMetrics metrics(label->font());
    const int linkWidth = metrics.horizontalAdvance("release notes");
    const int ellipsis = metrics.horizontalAdvance("...");
    // The room is counted in average letters, beyond the link and two times "...". Both values are
    // far too small for the text before the link, so both ends have to be cut.
    for (const int room : {10, 20}) {
        const int width = linkWidth + 2 * ellipsis + room * metrics.averageCharWidth();
        SCOPED_TRACE(width);
        StatusLabel marked(&window);
        // Wide at first so that the message is taken in whole; the cut then comes from the resize.
        marked.resize(2000, 30);
        marked.show();
        marked.addMessage(statusMessage(LoggingLevels::INFO, before + link.arg(" =") + after));
        marked.resize(width, 30);
        auto* shown = marked.findChild<QLabel*>();
        const QString words = plainText(shown->text());
        const qsizetype at = words.indexOf("release notes");
        ASSERT_GE(at, 0) << words.toStdString();
        // Two letters are asked for, so the test does not depend on how many fit in the font at
        // hand, yet still proves that the start of the message is kept.
        EXPECT_TRUE(words.startsWith("Th")) << words.toStdString();
        EXPECT_TRUE(words.left(at).contains("...")) << words.toStdString();
        EXPECT_TRUE(words.endsWith("...")) << words.toStdString();
        // The visible words do not show whether the link still works, so its address is read from
        // the markup: one link, with the query whole.
        EXPECT_EQ(linksOf(shown->text()), QStringList{"https://example.com/notes?kit=1&lang=en"});
        EXPECT_LE(shown->width(), width);

        StatusLabel unmarked(&window);
        unmarked.resize(2000, 30);
        unmarked.show();
        unmarked.addMessage(statusMessage(LoggingLevels::INFO, before + link.arg("=") + after));
        unmarked.resize(width, 30);
        const QString middle = plainText(unmarked.findChild<QLabel*>()->text());
        // Cut in the middle, the text keeps its two ends, and the link, which stands between them,
        // is lost.
        EXPECT_TRUE(middle.startsWith("The board")) << middle.toStdString();
        EXPECT_TRUE(middle.endsWith("of them")) << middle.toStdString();
        EXPECT_FALSE(middle.contains("release notes")) << middle.toStdString();
    }
}

// A resize lays out what the line shows of the message, not the whole
// message: twenty steps of a drag cost as much for a message at the
// letters' cap as for one of a few hundred letters.
TEST_F(ToolkitStatusLabel, ResizingCostsNoMoreForALongerMessage)
{
    // Each repeat shows 46 letters; the 7 characters of the bold tags do not count as shown, hence
    // the subtraction below. Eight repeats make 368 letters, and the integer division keeps the
    // long text at or under the cap.
    const QString words = QStringLiteral("Part file <b>pins.xml</b> holds an unknown pin kind; ");
    const QString few = words.repeated(8);
    const QString capped = words.repeated(int(mostRichTextLetters / (words.size() - 7)));
    // A drag 200 pixels narrower in twenty steps.
    const auto dragCost = [&](const QString& text) {
        // Each measurement uses a new label, and the clock starts after addMessage, so the first
        // layout of the whole message is not part of the cost. The width then goes from 790 down
        // to 600.
        StatusLabel line(&window);
        line.resize(800, 30);
        line.show();
        line.addMessage(statusMessage(LoggingLevels::INFO, text));
        // CPU time of this thread, not time on the clock, so other processes on a busy machine
        // disturb the figure less.
        const double start = lvxtest::threadCpuSeconds();
        for (int step = 1; step <= 20; ++step)
            line.resize(800 - 10 * step, 30);
        return lvxtest::threadCpuSeconds() - start;
    };
    // The best of a few rounds, the two in turn: the fonts' caches warm alike.
    dragCost(few);
    // Infinity lets the first round replace the value whatever it measures.
    double fewCost = std::numeric_limits<double>::infinity();
    double cappedCost = fewCost;
    for (int round = 0; round < 2; ++round) {
        fewCost = std::min(fewCost, dragCost(few));
        cappedCost = std::min(cappedCost, dragCost(capped));
    }
    // Laid out whole at each step, the message at the cap costs some thirty
    // times as much.
    constexpr double floor = 0.02;
    // The floor keeps the limit from becoming tiny when the short message costs next to nothing:
    // at 0.005 s the limit is still 6 * 0.02 = 0.12 s, while at 0.05 s it is 0.3 s.
    EXPECT_LE(cappedCost, 6 * std::max(fewCost, floor))
        << fewCost << " s for a few hundred letters, " << cappedCost << " s at the cap";
}

// Messages carry text from downloads: a click opens web pages only.
TEST_F(ToolkitStatusLabel, ClickedLinksOpenOnlyWebPages)
{
    struct Case
    {
        const char* link;
        bool opens;
    };
    // Upper-case schemes stand beside lower-case ones because the check must not depend on case.
    // The last entry has no scheme and must be refused as well.
    const Case cases[] = {
        {"http://example.com/notes", true},
        {"https://example.com/notes", true},
        {"HTTPS://example.com/upper", true},
        {"file:///tmp/notes.txt", false},
        {"FILE:///tmp/upper.txt", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/notes", false},
        {"custom-scheme:run?now", false},
        {"data:text/plain,hello", false},
        {"notes.html", false},
    };
    // The refused schemes are captured too, so a link that opened by mistake would show up in the
    // list and fail its case.
    lvxtest::UrlCapture capture(QStringList{"http", "https", "file", "javascript", "ftp", "custom-scheme", "data"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The capture is shared by the cases, so each one looks only at what was added after this
        // count.
        const qsizetype before = capture.urls().size();
        StatusLabel fresh(&window);
        fresh.resize(width, 30);
        fresh.show();
        fresh.addMessage(statusMessage(LoggingLevels::INFO, QStringLiteral("<a href=\"%1\">link</a>").arg(c.link)));
        auto* shown = fresh.findChild<QLabel*>();
        // The link is the whole text and starts at the left edge, so three pixels in is on its
        // first letter.
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, QPoint(3, shown->height() / 2));
        EXPECT_EQ(capture.urls().mid(before), c.opens ? QList<QUrl>{QUrl(c.link)} : QList<QUrl>{});
    }
}

// The system's own links (its user guide) may name a local file; a file
// link from downloaded text in the same message still does not open.
TEST_F(ToolkitStatusLabel, OnlyTheSystemsOwnLinksOpenLocalFiles)
{
    lvxtest::UrlCapture capture(QStringLiteral("file"));
    // The path holds a blank, an ampersand, quotes and a number sign. Left unescaped, the quotes
    // would end the href attribute and the number sign would start a fragment, so the path would
    // not come back whole.
    const QString guidePath = QStringLiteral("/opt/tools/guide & \"notes\" #1.html");
    QueryAPIError message(LoggingLevels::INFO, QStringLiteral("log text"));
    // ownFileLink is given the very message that is shown, and the link it returns goes into that
    // message's text. The same address written by hand into the text, as for the downloaded link,
    // does not count as the system's own.
    const QString guide = ownFileLink(message, guidePath, QStringLiteral("guide"));
    // Both links stand in one message, so the decision has to be made for each link and not for
    // the message as a whole.
    message.setDisplayText(QStringLiteral("<a href=\"file:///tmp/downloaded.txt\">downloaded</a> and %1").arg(guide));
    // Wide enough for the whole message, so both words are on the line to be clicked.
    status->resize(2000, 30);
    status->addMessage(message);

    // Where a word sits on the one-line label, laid out as the label does.
    QTextDocument document;
    // The same font and no margin make the positions in this document match those in the label.
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(label->text());
    // Asking for the size forces the layout; before it, the block would have no lines to read
    // positions from.
    document.documentLayout()->documentSize();
    // The ASSERT leaves only this lambda, not the test. A word that is not found therefore means
    // no click, and the failure is still recorded.
    const auto clickOn = [&](const QString& word) {
        const QTextCursor found = document.find(word);
        ASSERT_FALSE(found.isNull()) << word.toStdString();
        const QTextLine line =
            found.block().layout()->lineForTextPosition(found.selectionStart() - found.block().position());
        // Two letters into the word, so the click does not fall on the border between link and
        // plain text.
        const qreal x = line.cursorToX(found.selectionStart() - found.block().position() + 2);
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(int(x), label->height() / 2));
    };
    clickOn(QStringLiteral("downloaded"));
    EXPECT_TRUE(capture.urls().isEmpty());
    clickOn(QStringLiteral("guide"));
    EXPECT_EQ(capture.urls(), (QList<QUrl>{QUrl::fromLocalFile(guidePath)}));
}

// takeStatusLifetime returns the key of the first complete tag and takes the tags out of the text
// it is given. So "a" and "b" around x and y give the key "a" and leave "xy". A tag that is not
// closed, or that holds a line break, stays in the text as it is.
TEST(ToolkitStatusText, LifetimeTags)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* left;
    };
    const Case cases[] = {
        {"plain", "", "plain"},
        {"Local content<lifetime>reset</lifetime>", "reset", "Local content"},
        {"<lifetime>a</lifetime>x<lifetime>b</lifetime>y", "a", "xy"},
        {"x<lifetime></lifetime>", "", "x"},
        {"<lifetime>a</lifetime><lifetime>b</lifetime>", "a", ""},
        {"x<lifetime>a\nb</lifetime>", "", "x<lifetime>a\nb</lifetime>"},
        {"x<lifetime>unclosed", "", "x<lifetime>unclosed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A copy, because the call changes its argument and the check below reads the result from
        // it.
        QString text = c.text;
        EXPECT_EQ(takeStatusLifetime(text), c.key);
        EXPECT_EQ(text, c.left);
    }
}

// Runs the cut on its own, without a label, down to widths at which nothing useful fits, where it
// must still return.
TEST(ToolkitStatusText, ElisionEndsAtEveryWidthAndKeepsTheLink)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int ellipsis = metrics.horizontalAdvance("...");
    const QString middle = "The manifest database could not be reached; the cached copy is used";
    const QString link = "Update available: <a href =\"https://example.com/notes\">release notes</a> for this version";
    // Written without the blank, the link is no link marker: cut in the middle.
    const QString unmarked = "Update available: <a href=\"https://example.com/notes\">release notes</a> for this version";
    // The least width at which the link has to survive: its own words, an ellipsis on each side
    // and 20 pixels to spare.
    const int linkFits = metrics.horizontalAdvance("release notes") + 2 * ellipsis + 20;

    // Tells which checks apply to a case; it is not passed to elideStatusText, which has to work
    // out the form from the text.
    enum Form { Middle, AroundLink };
    struct Case
    {
        const char* name;
        QString text;
        int width;
        Form form;
    };
    const Case cases[] = {
        {"middle, 0", middle, 0, Middle},
        {"middle, 5", middle, 5, Middle},
        {"middle, 40", middle, 40, Middle},
        {"middle, 200", middle, 200, Middle},
        {"middle, wide", middle, 4000, Middle},
        {"link, 0", link, 0, AroundLink},
        {"link, 5", link, 5, AroundLink},
        {"link, 40", link, 40, AroundLink},
        {"link, room for the link", link, linkFits, AroundLink},
        {"link, wide", link, 4000, AroundLink},
        {"link without the blank, 200", unmarked, 200, Middle},
        {"empty, 0", "", 0, Middle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = elideStatusText(c.text, c.width, font);
        QTextDocument original;
        original.setDocumentMargin(0);
        original.setHtml(c.text);
        // A text that already fits must come back unchanged, markup and blanks included, so the
        // checks for a cut text are skipped.
        if (int(original.size().width()) <= c.width) {
            EXPECT_EQ(result, c.text);
            continue;
        }
        const QString shown = plainText(result);
        EXPECT_TRUE(shown.contains("...")) << shown.toStdString();
        // Below two ellipses there is no room for a proper cut, so the width is not checked there.
        // The extra pixel allows for rounding between the measurement and the layout.
        if (c.width >= 2 * ellipsis) {
            QTextDocument cut;
            cut.setDocumentMargin(0);
            cut.setHtml(result);
            EXPECT_LE(cut.size().width(), c.width + 1) << shown.toStdString();
        }
        const QString full = original.toPlainText();
        // At 0, 5 or 40 pixels there is no room for five letters at each end, so the ends are
        // checked from 200 on.
        if (c.form == Middle && c.width >= 200) {
            // Both ends stay, the middle goes.
            EXPECT_TRUE(shown.startsWith(full.left(5))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(full.right(5))) << shown.toStdString();
        }
        if (c.form == AroundLink && c.width >= linkFits) {
            EXPECT_TRUE(shown.contains("release notes")) << shown.toStdString();
            // The address is looked for in the markup, since the plain text shows just the link's
            // words.
            EXPECT_TRUE(result.contains("https://example.com/notes"));
            EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
        }
    }
}

// Opens the list through the button and looks at it from inside the dialog: the numbers, the
// colours and what a click on a link does.
TEST_F(ToolkitStatusLabel, MessagesListNumbersColoursAndHandsLinksOn)
{
    lvxtest::UrlCapture capture(QStringLiteral("https"));
    // The error second: once an error is shown, later messages do not
    // bring the button up.
    status->addMessage(statusMessage(LoggingLevels::INFO, "Info text<lifetime>k</lifetime>"));
    status->addMessage(statusMessage(LoggingLevels::ERROR, "Broken <a href =\"https://example.com/fix\">fix</a>"));
    status->addMessage(statusMessage(LoggingLevels::FATAL, "Fatal text"));
    ASSERT_FALSE(button->isHidden());

    QString title;
    QString listed;
    // One entry for each message in the order searched, so a wrong colour can be traced to its
    // message.
    QList<bool> red;
    QString sourceAfterClick;
    QString textAfterClick;
    lvxtest::ModalResponder responder;
    // Set up before the button is clicked, because the dialog is modal and the click does not
    // return until it closes. What the handler stores is compared afterwards.
    responder.answerNext([&](QWidget* dialog) {
        title = dialog->windowTitle();
        auto* browser = dialog->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(browser->isReadOnly());
        EXPECT_FALSE(browser->openLinks());
        EXPECT_FALSE(browser->openExternalLinks());
        QTextDocument* document = browser->document();
        listed = document->toPlainText();
        for (const char* word : {"Info", "Broken", "Fatal"}) {
            QTextCursor found = document->find(word);
            red.append(found.charFormat().foreground().color() == QColor(Qt::red));
        }
        // Click the middle of the link's text.
        QTextCursor anchor = document->find("fix");
        QTextCursor middleOfLink(document);
        // One letter into the word, so that the rectangle taken from it lies inside the link and
        // not at its edge.
        middleOfLink.setPosition(anchor.selectionStart() + 1);
        const QPoint at = browser->cursorRect(middleOfLink).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // A browser that followed the link itself would have a source now and would have lost the
        // list, so both the source and the text are read after the click.
        sourceAfterClick = browser->source().toString();
        textAfterClick = document->toPlainText();
        dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    EXPECT_EQ(title, "Messages list");
    // The messages stand in the order they were added, oldest first, each followed by a blank
    // line. The lifetime tag of the first one is not shown.
    EXPECT_EQ(listed, "1) Info text\n\n2) Broken fix\n\n3) Fatal text\n\n");
    EXPECT_EQ(red, (QList<bool>{false, true, true}));
    EXPECT_EQ(capture.urls(), (QList<QUrl>{QUrl("https://example.com/fix")}));
    EXPECT_TRUE(sourceAfterClick.isEmpty());
    EXPECT_EQ(textAfterClick, listed);
}

// The letters shown bound one outside text: a load that leaves more
// messages than that lists the newest whole, and says the oldest are left
// out (the whole list was cut in the middle, the newest lost).
TEST_F(ToolkitStatusLabel, MessagesListShowsTheNewestMessagesOfALongList)
{
    // Some 80 letters each: past the letters shown together.
    const int messages = int(mostRichTextLetters / 50);
    // The error goes in between the first and the second warning, so it is number 2 and each
    // warning from the second on stands one number higher than its index.
    for (int index = 1; index <= messages; ++index) {
        // An error second: the messages after it join the list unshown.
        if (index == 2)
            status->addMessage(statusMessage(LoggingLevels::ERROR, QStringLiteral("The library was not read whole.")));
        status->addMessage(statusMessage(
            LoggingLevels::WARNING,
            QStringLiteral("Part file <b>/libraries/devices/family/part%1/pins.xml</b> holds an unknown pin kind.")
                .arg(index)));
    }
    ASSERT_FALSE(button->isHidden());

    QString listed;
    lvxtest::ModalResponder responder;
    responder.answerNext([&](QWidget* dialog) {
        auto* browser = dialog->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        listed = browser->document()->toPlainText();
        dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    // The newest warning has the index of the last round but one number more, because of the
    // error. With 100 warnings it would read "101) Part file" and name part100.
    EXPECT_TRUE(listed.contains(QStringLiteral("%1) Part file /libraries/devices/family/part%2/pins.xml holds")
                                    .arg(QString::number(messages + 1), QString::number(messages))))
        << listed.right(300).toStdString();
    // The list is made shorter by leaving out whole messages, so the note for a text that was cut
    // must not appear; the note about the oldest ones stands at the top instead.
    EXPECT_FALSE(listed.contains(cutTextNote())) << listed.right(300).toStdString();
    EXPECT_TRUE(listed.startsWith(QStringLiteral("Not shown: the oldest messages, 1 to "))) << listed.left(300).toStdString();
}

// Each message of the list is shown as itself: markup one leaves open ends
// with it. Left open, it took the messages after it: into its link, its
// colour, or past the nesting the rebuild keeps, which cost them theirs.
TEST_F(ToolkitStatusLabel, MessagesListEndsEachMessagesMarkupWithIt)
{
    // The older text comes before the error and the tail is added to the error's end, so each case
    // leaves markup open at a place where it could run into the next message.
    struct Case
    {
        const char* name;
        QString older;
        QString errorTail;
    };
    const Case cases[] = {
        {"a link left open", QStringLiteral("See <a href=\"https://example.com/elsewhere\">notes"), {}},
        {"a span left open in the error", QStringLiteral("Older text"), QStringLiteral(" <span>on pin PA1")},
        {"elements left open past the nesting kept",
         QStringLiteral("<div>").repeated(mostNestedElements) + QStringLiteral("Cut off"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::UrlCapture capture(QStringLiteral("https"));
        StatusLabel list(&window);
        list.addMessage(statusMessage(LoggingLevels::INFO, c.older));
        // The error has a link of its own that is closed properly, and it must stay red and
        // clickable whatever the older message left open.
        list.addMessage(statusMessage(LoggingLevels::ERROR,
                                      "Broken <a href=\"https://example.com/fix\">fix</a>" + c.errorTail));
        // Follows the error, so its colour and link show whether anything of the messages before
        // reached it.
        list.addMessage(statusMessage(LoggingLevels::INFO, "Later text"));
        auto* listButton = list.findChild<QPushButton*>();
        ASSERT_NE(listButton, nullptr);

        // Left unset until the dialog has been read. A handler that stopped early would then fail
        // the comparisons, where a plain false could pass for a result.
        std::optional<bool> brokenRed;
        std::optional<bool> laterRed;
        std::optional<bool> laterLink;
        lvxtest::ModalResponder responder;
        responder.answerNext([&](QWidget* dialog) {
            auto* browser = dialog->findChild<QTextBrowser*>();
            ASSERT_NE(browser, nullptr);
            QTextDocument* document = browser->document();
            brokenRed = document->find("Broken").charFormat().foreground().color() == QColor(Qt::red);
            const QTextCursor later = document->find("Later");
            laterRed = later.charFormat().foreground().color() == QColor(Qt::red);
            laterLink = later.charFormat().isAnchor();
            // Both words are clicked, though only the first is a link. If an open link had run on
            // into the last message, the second click would add another address.
            for (const char* word : {"fix", "Later"}) {
                QTextCursor middle(document);
                middle.setPosition(document->find(word).selectionStart() + 1);
                QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  browser->cursorRect(middle).center());
            }
            dialog->close();
        });
        QTest::mouseClick(listButton, Qt::LeftButton);
        ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
        EXPECT_EQ(brokenRed, std::optional<bool>(true));
        EXPECT_EQ(laterRed, std::optional<bool>(false));
        EXPECT_EQ(laterLink, std::optional<bool>(false));
        QStringList opened;
        for (const QUrl& url : capture.urls())
            opened.append(url.toString());
        // Exactly one address, that of the error's link. A click caught by the link left open in
        // the older message would show the other address here.
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/fix")}) << opened.join(u' ').toStdString();
    }
}

// A newest message longer than what one text shows is shown, cut; the one
// before it is left out.
TEST_F(ToolkitStatusLabel, MessagesListShowsTheNewestMessageCutWhenItAloneHoldsMore)
{
    status->addMessage(statusMessage(LoggingLevels::WARNING, QStringLiteral("An older warning.")));
    // Twice the letters that one text shows, so this message is too long even when it stands
    // alone. The bold word in front shows that its markup is still read.
    status->addMessage(statusMessage(LoggingLevels::WARNING, QStringLiteral("<b>long</b> ") + QString(2 * mostRichTextLetters, u'a')));
    ASSERT_FALSE(button->isHidden());
    QString listed;
    lvxtest::ModalResponder responder;
    responder.answerNext([&](QWidget* dialog) {
        auto* browser = dialog->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        listed = browser->document()->toPlainText();
        dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    // The range is written out even for a single message, and the message that is shown keeps its
    // number 2 instead of starting again at 1.
    EXPECT_TRUE(listed.startsWith(QStringLiteral("Not shown: the oldest messages, 1 to 1."))) << listed.left(200).toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("2) long aaaa"))) << listed.left(200).toStdString();
    // This time the message itself is cut, so the note for a cut text closes the list, while the
    // note about the message left out opens it.
    EXPECT_TRUE(listed.endsWith(cutTextNote())) << listed.right(200).toStdString();
}

// The list stays as it was opened: the guide link in it still opens after
// its message's lifetime ended meanwhile, a downloaded file link never.
TEST_F(ToolkitStatusLabel, MessagesListJudgesLinksByTheMessagesItShows)
{
    lvxtest::UrlCapture capture(QStringLiteral("file"));
    const QString guidePath = QStringLiteral("/opt/tools/guide.html");
    QueryAPIError own(LoggingLevels::INFO, QStringLiteral("log text"));
    // The link is made for this message and the lifetime tag gives it the key "reset", under which
    // it is removed while the list is open.
    own.setDisplayText(ownFileLink(own, guidePath, QStringLiteral("guide")) + "<lifetime>reset</lifetime>");
    status->addMessage(own);
    // A second message is needed for the button to come up, and this one brings a file link that
    // was not made by ownFileLink.
    status->addMessage(statusMessage(LoggingLevels::INFO, "<a href=\"file:///tmp/downloaded.txt\">downloaded</a>"));
    ASSERT_FALSE(button->isHidden());

    lvxtest::ModalResponder responder;
    responder.answerNext([&](QWidget* dialog) {
        auto* browser = dialog->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        // Takes the guide's message out of the status label while the dialog still shows it. Links
        // checked against the messages held at the time of the click would be refused from here
        // on.
        status->removeMessages(QStringLiteral("reset"));
        for (const char* word : {"guide", "downloaded"}) {
            QTextCursor middleOfLink(browser->document());
            middleOfLink.setPosition(browser->document()->find(word).selectionStart() + 1);
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier,
                              browser->cursorRect(middleOfLink).center());
        }
        dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    // Both words were clicked, so the single address proves two things: the guide opened although
    // its message is gone, and the downloaded file link did not.
    EXPECT_EQ(capture.urls(), (QList<QUrl>{QUrl::fromLocalFile(guidePath)}));
}

} // namespace
