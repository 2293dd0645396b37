/*
 * Checks that a widget counts as having the focus when it or a descendant at any depth holds it,
 * and that a sibling, or a null pointer, does not.
 */
#include "foundation/widgets/focuswithin.h"
#include "support/gui/windowwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using norda::config_toolkit::widgetHasFocusWithin;

TEST(WidgetHasFocusWithin, TheWidgetOrAnyDescendant)
{
    QWidget window;
    auto* outer = new QWidget(&window);
    auto* inner = new QWidget(outer);
    // Three levels below the window, so the answer for the outer widget needs more than a look at
    // direct children.
    auto* deep = new QLineEdit(inner);
    auto* beside = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(outer);
    layout->addWidget(beside);
    (new QVBoxLayout(outer))->addWidget(inner);
    (new QVBoxLayout(inner))->addWidget(deep);
    window.show();
    QApplication::setActiveWindow(&window);
    // QApplication reports a focus widget only while its window is active.
    ASSERT_TRUE(lvxtest::waitForWindowActive(&window));

    deep->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), deep);
    EXPECT_TRUE(widgetHasFocusWithin(deep));
    EXPECT_TRUE(widgetHasFocusWithin(inner));
    EXPECT_TRUE(widgetHasFocusWithin(outer));
    EXPECT_FALSE(widgetHasFocusWithin(beside));

    beside->setFocus();
    EXPECT_FALSE(widgetHasFocusWithin(outer));
    EXPECT_TRUE(widgetHasFocusWithin(beside));
    EXPECT_FALSE(widgetHasFocusWithin(nullptr));
}
