// The user-input exclusion in a graphical host; in the command-line host it
// does nothing (cli_test runs in a plain application object).
#include "binding/excludeuserinputs.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>

using norda::config_toolkit::ZvExcludeUserInputsEventFilter;

namespace {

// Counts the events that reach it.
class EventCounter : public QObject
{
public:
    bool event(QEvent *event) override
    {
        ++count;
        return QObject::event(event);
    }
    int count = 0;
};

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
    ZvExcludeUserInputsEventFilter filter;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        receiver.count = 0;
        QEvent event(c.type);
        QCoreApplication::sendEvent(&receiver, &event);
        EXPECT_EQ(receiver.count, c.swallowed ? 0 : 1);
    }
    filter.release();
    QEvent key(QEvent::KeyPress);
    receiver.count = 0;
    QCoreApplication::sendEvent(&receiver, &key);
    EXPECT_EQ(receiver.count, 1);
}

TEST(ExcludeUserInputs, RestoresOnlyTheWaitCursorItSet)
{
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

    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        ZvExcludeUserInputsEventFilter filter;
        EXPECT_EQ(overrideShape(), Qt::CrossCursor);
        filter.release();
        EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    }
    QGuiApplication::restoreOverrideCursor();
    EXPECT_FALSE(overrideShape());
}
