// The user-input exclusion in a graphical host; in the command-line host it
// does nothing (cli_test runs in a plain application object).
#include "binding/excludeuserinputs.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/downloadmanager.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/loopbackhttpserver.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using norda::config_toolkit::ZvExcludeUserInputsEventFilter;
using norda::config_toolkit::ZvUserInputExclusion;

namespace {

// Counts the events that reach it.
class EventCounter : public QObject
{
public:
    // An event filter on the application sees an event before its receiver does. One that is
    // swallowed never gets here, so the count tells the two outcomes apart.
    bool event(QEvent *event) override
    {
        ++count;
        return QObject::event(event);
    }
    int count = 0;
};

// Gives nullopt when no override cursor is set, which keeps "none" distinct from an override of
// any shape.
std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
}

} // namespace

TEST(ExcludeUserInputs, SwallowsUserInputOnly)
{
    struct Case
    {
        QEvent::Type type;
        bool swallowed;
    };
    // Pressing, releasing and double-clicking are covered for widgets, graphics scenes and window
    // frames. The last four entries must pass, painting and timers among them, so that a window
    // can go on redrawing while input is held off.
    const Case cases[] = {
        {QEvent::MouseButtonPress, true},
        {QEvent::MouseButtonRelease, true},
        {QEvent::MouseButtonDblClick, true},
        {QEvent::KeyPress, true},
        {QEvent::KeyRelease, true},
        {QEvent::Close, true},
        {QEvent::ShortcutOverride, true},
        {QEvent::Shortcut, true},
        {QEvent::GraphicsSceneMousePress, true},
        {QEvent::GraphicsSceneMouseRelease, true},
        {QEvent::GraphicsSceneMouseDoubleClick, true},
        {QEvent::NonClientAreaMouseButtonPress, true},
        {QEvent::NonClientAreaMouseButtonRelease, true},
        {QEvent::NonClientAreaMouseButtonDblClick, true},
        {QEvent::MouseMove, false},
        {QEvent::Wheel, false},
        {QEvent::Paint, false},
        {QEvent::Timer, false},
    };
    EventCounter receiver;
    // Construction alone starts the exclusion; no install call follows.
    ZvExcludeUserInputsEventFilter filter;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        receiver.count = 0;
        QEvent event(c.type);
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack and the count can be read on the next line.
        QCoreApplication::sendEvent(&receiver, &event);
        EXPECT_EQ(receiver.count, c.swallowed ? 0 : 1);
    }
    // Ends the exclusion while the object still exists. The same key press that counted 0 in the
    // loop must now count 1.
    filter.release();
    QEvent key(QEvent::KeyPress);
    receiver.count = 0;
    QCoreApplication::sendEvent(&receiver, &key);
    EXPECT_EQ(receiver.count, 1);
}

TEST(ExcludeUserInputs, RestoresOnlyTheWaitCursorItSet)
{
    // The override cursor belongs to the whole application, so one left behind by an earlier test
    // would falsify the checks below.
    ASSERT_FALSE(overrideShape());
    {
        ZvExcludeUserInputsEventFilter outer;
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        {
            // Nested: the inner one finds the outer one's cursor and leaves it.
            ZvExcludeUserInputsEventFilter inner;
            inner.release();
            EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        }
        outer.release();
        EXPECT_FALSE(overrideShape());
    }

    // Now the cursor in force belongs to someone else. The filter must neither cover it with the
    // wait cursor nor take it away on release.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        ZvExcludeUserInputsEventFilter filter;
        EXPECT_EQ(overrideShape(), Qt::CrossCursor);
        filter.release();
        EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    }
    // Removes the test's own cursor. Override cursors form a stack, so the check after it would
    // also reveal one the filter had pushed and left behind.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_FALSE(overrideShape());
}

// A wait under the exclusion on a server that never ends: Escape or a request
// to close the window cancels it through the exclusion's token, and is still
// held off from the window; any other key is only held off.
TEST(ExcludeUserInputs, EscapeOrACloseRequestCancelsTheWaitHeldOff)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    struct Case
    {
        const char *name;
        std::function<QEvent *()> event;
        bool cancels;
    };
    const Case cases[] = {
        {"a close request", [] { return new QCloseEvent; }, true},
        {"Escape", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); }, true},
        {"another key", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts its request count at zero, so the wait below cannot be
        // satisfied by an earlier case.
        lvxtest::LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        // One byte keeps arriving every 50 ms, so the transfer neither completes nor falls silent,
        // and the download is still running when the event comes.
        server.script("/manifest.xml", {lvxtest::ScriptedResponse::ok("<").dripForever(std::chrono::milliseconds(50))});
        QWidget window;
        window.show();
        queryapi::Logger logger;
        queryapi::DownloadManager downloads(&logger);
        // Stays empty until downloadError arrives, which tells "no failure" apart from a failure
        // with an empty text.
        std::optional<QString> failure;
        QObject::connect(&downloads, &queryapi::DownloadManager::downloadError,
                         [&failure](int, const QUrl &, const QUrl &, const QString &err) { failure = err; });
        {
            // The exclusion lasts for this inner block, and its token is handed to the download.
            // That token is the link between a key press in the window and the transfer.
            ZvUserInputExclusion hold;
            QString error;
            ASSERT_GT(downloads.startDownload(server.url("/manifest.xml"), error, {}, lvxtest::eventWaitLimitMs,
                                              hold.cancelToken()),
                      0)
                << error.toStdString();
            // The wait is under way once the first byte came.
            ASSERT_TRUE(lvxtest::waitUntil([&server] { return server.requestCount("/manifest.xml") > 0; }));
            QCoreApplication::postEvent(&window, c.event());
            // Delivers the window's posted event right here, so the token can be checked without
            // running the event loop.
            QCoreApplication::sendPostedEvents(&window);
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(hold.cancelToken()->isCanceled(), c.cancels);
            if (c.cancels) {
                // The token is cancelled at once, but the download reports its end later through
                // the event loop, hence the wait.
                ASSERT_TRUE(lvxtest::waitUntil([&failure] { return failure.has_value(); }));
                EXPECT_EQ(*failure, QStringLiteral("Operation canceled"));
            }
        }
        // Checked after the exclusion has gone: for the letter key there must still be no failure.
        EXPECT_EQ(failure.has_value(), c.cancels);
    }
}
