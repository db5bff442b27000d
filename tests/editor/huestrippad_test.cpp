#include "editor/huestrippad.h"

#include "editor/colourpickermodel.h"
#include "editor/huestrip.h"
#include "render/labelstyle.h"
#include "tests/support/testapplication.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

class HueStripPadTest : public ::testing::Test {
protected:
    void mouse(QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(x, 9), pad.mapToGlobal(QPointF(x, 9)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(&pad, &e);
    }

    QApplication& app = widgetTestApp();
    LabelStyle style;
    ColourPickerModel model{style};
    HueStripPad pad{model};
};

TEST_F(HueStripPadTest, DragPicksTheColumnsUnderThePointer) {
    const std::vector<Rgb> table = HueTable(pad.strip());
    EXPECT_EQ(pad.size(), QSize(168, 19));
    mouse(QEvent::MouseButtonPress, 20.5, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(model.markerColumn(), 20);
    EXPECT_EQ(style.text.colour, JoinColour(table[20]));
    mouse(QEvent::MouseMove, 300, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(model.markerColumn(), 167);
    mouse(QEvent::MouseButtonRelease, 300, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseMove, 90, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(style.text.colour, JoinColour(table[167]));
    mouse(QEvent::MouseButtonPress, 90, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(style.text.colour, JoinColour(table[90]));
}

TEST_F(HueStripPadTest, MarkerIsDrawnWhereTheModelHasIt) {
    mouse(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 100, Qt::LeftButton, Qt::NoButton);
    const QImage shot = pad.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(168, 19));
    EXPECT_EQ(shot.pixel(96, 9), qRgb(0, 0, 0));       // marker's left edge at 100 - 4
    EXPECT_EQ(shot.pixel(97, 9), qRgb(255, 255, 255)); // its light inner line
    EXPECT_EQ(shot.pixel(103, 9), qRgb(0, 0, 0));      // right edge
    EXPECT_EQ(shot.pixel(40, 9), pad.strip().pixel(40, 9));
    EXPECT_EQ(shot.pixel(160, 3), pad.strip().pixel(160, 3));
}

} // namespace
