// The error frame: its red border must really be drawn while invalid.
#include "toolkit/widgets/errorframe.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

using varentek::lvx::shared_toolkit::ErrorFrame;

namespace {

TEST(ErrorFrame, RedBorderOnlyWhileInvalid)
{
    ErrorFrame frame(new QLineEdit, nullptr);
    frame.resize(120, 30);
    EXPECT_TRUE(frame.isValid());
    struct Case {
        bool valid;
        bool red;
    };
    // The frame starts valid, so each of the three steps changes the state: into invalid, back to
    // valid, then into invalid again, which shows the border can return.
    const Case cases[] = {{false, true}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valid);
        frame.setValid(c.valid);
        EXPECT_EQ(frame.isValid(), c.valid);
        EXPECT_EQ(frame.frameShape(), c.valid ? QFrame::NoFrame : QFrame::StyledPanel);
        const QImage shot = frame.grab().toImage();
        // At 120 by 30, these probes sit halfway along the top edge and the left edge.
        EXPECT_EQ(shot.pixelColor(60, 0) == QColor(Qt::red), c.red);
        EXPECT_EQ(shot.pixelColor(0, 15) == QColor(Qt::red), c.red);
    }
}

} // namespace
