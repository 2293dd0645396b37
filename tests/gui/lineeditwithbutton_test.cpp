// The line edit with a button: one continuous field.
#include "gui/shellwidgets/lineeditwithbutton.h"

#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvLineEditWithButton;

namespace {

TEST(ZvLineEditWithButton, OneContinuousField)
{
    ZvLineEditWithButton field;
    EXPECT_FALSE(field.lineEdit()->hasFrame());
    EXPECT_TRUE(field.button()->autoRaise());
    EXPECT_TRUE(field.button()->icon().isNull());
    ASSERT_NE(field.layout(), nullptr);
    // Zero spacing and margins of 0 (a default QMargins) leave no gap, so the frame checked below
    // encloses edit and button as one.
    EXPECT_EQ(field.layout()->spacing(), 0);
    EXPECT_EQ(field.layout()->contentsMargins(), QMargins());
    EXPECT_EQ(field.layout()->indexOf(field.lineEdit()), 0);
    EXPECT_EQ(field.layout()->indexOf(field.button()), 1);
    EXPECT_EQ(field.frameStyle(), int(QFrame::StyledPanel));
    // The field fills its own background in the line edit's colour role, so the area behind the
    // flat button matches the edit.
    EXPECT_TRUE(field.autoFillBackground());
    EXPECT_EQ(field.backgroundRole(), field.lineEdit()->backgroundRole());
    EXPECT_EQ(field.parent(), nullptr);
}

} // namespace
