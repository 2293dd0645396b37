// The status console: colours by message kind on light and dark palettes,
// "Clear All", links and the markup of its output, rebuilt.
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "support/gui/windowwait.h"
#include "toolkit/widgets/statusconsole.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>


using namespace varentek::lvx::shared_toolkit;

namespace {

// The format of the first character of `text` in the console's document.
QTextCharFormat formatOf(const StatusConsole &console, const QString &text)
{
    const QTextCursor found = console.document()->find(text);
    if (found.isNull())
        return {};
    QTextCursor first(console.document());
    first.setPosition(found.selectionStart() + 1);
    return first.charFormat();
}

// The colour of the first character of `text` in the console's document.
QColor colourOf(const StatusConsole &console, const QString &text)
{
    return formatOf(console, text).foreground().color();
}

QPalette paletteWith(QColor text, QColor window)
{
    QPalette palette;
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, window);
    return palette;
}

TEST(ToolkitStatusConsole, LinesCarryTheColourOfTheirKind)
{
    struct Palette
    {
        const char *name;
        QPalette palette;
        QColor plain;
    } palettes[] = {
        {"light", paletteWith(Qt::black, QColor(240, 240, 240)), QColor("black")},
        {"dark", paletteWith(Qt::white, QColor(30, 30, 30)), QColor("white")},
    };
    for (const Palette &p : palettes) {
        SCOPED_TRACE(p.name);
        QWidget parent;
        parent.setPalette(p.palette);
        auto *console = new StatusConsole(&parent);
        // Kinds written as given, without classification by wording.
        console->resetCounts(false);
        const QColor expected[] = {p.plain, QColor(230, 172, 0), p.plain, QColor(204, 51, 0), QColor(0, 100, 0),
                                   p.plain};
        for (int kind = 0; kind <= 5; ++kind) {
            console->writeText(QStringLiteral("line of kind %1").arg(kind), static_cast<ConsoleMessageType>(kind), {},
                               ConsoleOutputKind::Append);
        }
        // A later palette change leaves the plain colour as it was.
        parent.setPalette(palettes[p.palette == palettes[0].palette ? 1 : 0].palette);
        console->writeText("after the change", ConsoleMessageType::Normal, {}, ConsoleOutputKind::Append);
        for (int kind = 0; kind <= 5; ++kind) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(colourOf(*console, QStringLiteral("line of kind %1").arg(kind)), expected[kind]);
        }
        EXPECT_EQ(colourOf(*console, "after the change"), p.plain);
    }
}

TEST(ToolkitStatusConsole, ClearAllEmptiesTheViewAndKeepsTheTranscript)
{
    StatusConsole console;
    console.show();
    console.message("first message", ConsoleMessageType::Normal);
    const QString transcript = console.transcript();
    ASSERT_TRUE(transcript.contains("first message"));

    QStringList actions;
    lvxtest::ModalResponder responder;
    responder.answerNext([&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu) {
            popup->close();
            return;
        }
        for (QAction *action : menu->actions())
            actions.append(action->text());
        QAction *clearAll = menu->actions().last();
        menu->close();
        clearAll->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), console.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(console.viewport(), &event);
    EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last(), "Clear All");
    EXPECT_TRUE(console.document()->isEmpty());
    EXPECT_EQ(console.transcript(), transcript);

    console.message("second message", ConsoleMessageType::Normal);
    EXPECT_EQ(console.toPlainText(), "second message");
}

// The output carries downloaded text: a click opens web pages only, and the
// console keeps its output.
TEST(ToolkitStatusConsole, ClickedLinksOpenOnlyWebPages)
{
    struct Case
    {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/notes", true},
        {"http://example.com/notes", true},
        {"file:///tmp/notes.txt", false},
        {"custom-scheme:run?now", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        lvxtest::UrlCapture capture(QStringList{"http", "https", "file", "custom-scheme"});
        StatusConsole console;
        console.resize(400, 200);
        console.show();
        ASSERT_TRUE(lvxtest::waitForWindowExposed(&console));
        EXPECT_FALSE(console.openLinks());
        EXPECT_FALSE(console.openExternalLinks());
        console.message(QStringLiteral("<a href=\"%1\">release notes</a>").arg(c.link), ConsoleMessageType::Normal);
        QTextCursor link = console.document()->find("release notes");
        ASSERT_FALSE(link.isNull());
        link.setPosition(link.selectionStart() + 3);
        const QPoint inside = console.cursorRect(link).center();
        QTest::mouseClick(console.viewport(), Qt::LeftButton, {}, inside);
        EXPECT_EQ(capture.urls(), c.opens ? QList<QUrl>{QUrl(c.link)} : QList<QUrl>{});
        EXPECT_EQ(console.toPlainText(), "release notes");
    }
}

// Markup in the output is rebuilt before the console shows it: a link to a
// local file is plain text, no text carries a tool tip of its own (Qt would
// read it as rich text of its own), and what a user sees stays.
TEST(ToolkitStatusConsole, OutsideMarkupIsRebuiltBeforeItIsShown)
{
    StatusConsole console;
    console.message(QStringLiteral("<b>done</b>: <a href=\"file:///tmp/notes.txt\">local notes</a>, "
                                   "<span title=\"&lt;img src=&quot;/tmp/x.png&quot;&gt;\">titled</span>, "
                                   "<a href=\"https://example.com/notes\">web notes</a>"),
                    ConsoleMessageType::Normal);
    ASSERT_EQ(console.toPlainText(), "done: local notes, titled, web notes");
    EXPECT_FALSE(formatOf(console, "local notes").isAnchor());
    EXPECT_TRUE(formatOf(console, "titled").toolTip().isEmpty());
    EXPECT_EQ(formatOf(console, "web notes").anchorHref(), "https://example.com/notes");
    EXPECT_EQ(formatOf(console, "done").fontWeight(), QFont::Bold);
}

} // namespace
