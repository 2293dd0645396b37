// The configurator's combo box (pop-up signals, focus, wheel, pop-up width)
// and filter box.
#include "gui/shellwidgets/combobox.h"
#include "support/gui/windowwait.h"
#include "gui/shellwidgets/filterbox.h"
#include "tests/gui/wheelcountingwidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

// Puts a combo box and a line edit in one shown window, so that the focus can be moved between
// them. The window owns both widgets.
class ComboInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box = new ZvComboBox(&window);
        box->addItems({"one", "two", "three"});
        box->setCurrentIndex(1);
        other = new QLineEdit(&window);
        other->move(0, 60);
        window.resize(300, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        // A widget gets the keyboard focus only in an active window, so the tests must not start
        // before that.
        ASSERT_TRUE(lvxtest::waitForWindowActive(&window));
    }

    // Sends one wheel step straight to the box. The current index is 1 of 0 to 2, so there is an
    // entry to move to in either direction.
    void turnWheel()
    {
        const QPointF at(5, 5);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    }

    // Declared first: signals logged here may come while the window closes.
    QStringList log;
    lvxtest::WheelCountingWidget window;
    ZvComboBox* box = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ComboInWindow, SetUpAsConstructed)
{
    EXPECT_FALSE(box->ignoreWheel());
    EXPECT_EQ(box->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
}

// The wheel changes the entry only when the box has the focus and ignoreWheel is off. In the two
// other cases the index has to stay at 1.
TEST_F(ComboInWindow, WheelOnlyWhenFocusedAndAllowed)
{
    struct Case
    {
        const char* name;
        bool focused;
        bool ignoreWheel;
        bool changes;
    };
    const Case cases[] = {
        {"unfocused", false, false, false},
        {"focused, ignoreWheel", true, true, false},
        {"focused", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setCurrentIndex(1);
        box->setIgnoreWheel(c.ignoreWheel);
        if (c.focused) {
            box->setFocus();
        } else {
            other->setFocus();
        }
        ASSERT_EQ(box->hasFocus(), c.focused);
        window.wheelEvents = 0;
        turnWheel();
        EXPECT_EQ(box->currentIndex() != 1, c.changes);
        // A wheel event the box did not accept would go on to its parent, which counts it. Zero in
        // every case means the box keeps even the turns it does not act on.
        EXPECT_EQ(window.wheelEvents, 0);
    }
}

TEST_F(ComboInWindow, PopupSignalsAndFocusLostOnClose)
{
    // Sampled as each signal arrives, to show the order: showingPopup comes while the list is
    // still closed, hidingPopup while it is still open.
    const auto popupState = [this] { return box->view()->isVisible() ? "open" : "closed"; };
    QObject::connect(box, &ZvComboBox::showingPopup, [this, popupState] { log << "showing" << popupState(); });
    QObject::connect(box, &ZvComboBox::hidingPopup, [this, popupState] { log << "hiding" << popupState(); });
    box->setFocus();
    box->showPopup();
    EXPECT_TRUE(box->view()->isVisible());
    box->hidePopup();
    EXPECT_EQ(log, (QStringList{"showing", "closed", "hiding", "open"}));
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(ComboInWindow, WideEntryWidensThePopup)
{
    const QString wide(40, QLatin1Char('W'));
    box->addItem(wide);
    // The box is fixed at 80 pixels, so a pop-up that only took the width of the box would cut off
    // the forty letters.
    box->setFixedWidth(80);
    box->showPopup();
    EXPECT_GE(box->view()->width(), box->fontMetrics().horizontalAdvance(wide));
    box->hidePopup();
}

TEST(ComboBoxSizeFor, IconAddsItsSizeOnlyWhenNotNull)
{
    ZvComboBox box;
    // The icon size is higher than a line of text, so an icon must raise the height, while its
    // width of 16 is added exactly. A longer text changes the width alone.
    box.setIconSize(QSize(16, 40));
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const QSize plain = comboBoxSizeFor(&box, "Some text", QIcon());
    const QSize withIcon = comboBoxSizeFor(&box, "Some text", QIcon(pixmap));
    const QSize wider = comboBoxSizeFor(&box, "Some longer text", QIcon());
    EXPECT_EQ(withIcon.width() - plain.width(), 16);
    EXPECT_GT(withIcon.height(), plain.height());
    EXPECT_GT(wider.width(), plain.width());
    EXPECT_EQ(wider.height(), plain.height());
}

TEST(ZvFilterBox, EveryKeystrokeAndClearing)
{
    ZvFilterBox box;
    QLineEdit* edit = box.findChild<QLineEdit*>("TEST_FILTER");
    auto* clear = box.findChild<QToolButton*>("TEST_CLEAR_BUTTON");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(edit->placeholderText(), "Enter filter text...");
    EXPECT_EQ(clear->toolTip(), "Clear filter");
    EXPECT_EQ(clear->statusTip(), "Clear filter text.");
    EXPECT_FALSE(clear->icon().isNull());

    QSignalSpy changes(&box, &ZvFilterBox::filterTextChanged);
    // Clearing an empty filter changes no text and so must not emit the signal.
    clear->click();
    EXPECT_EQ(changes.count(), 0);

    // Two keys give two signals, each with the whole text so far, "u" and then "ua". Clearing adds
    // a third with empty text.
    QTest::keyClicks(edit, "ua");
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), "u");
    EXPECT_EQ(changes.at(1).at(0).toString(), "ua");

    clear->click();
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(2).at(0).toString(), "");
    EXPECT_TRUE(edit->text().isEmpty());
}

} // namespace
