/*
 * Drives a real HueStripPad with synthetic mouse and wheel events and checks what reaches the
 * model and the label style. A press or drag on the pad sets the model's marker column, and the
 * model writes that column's colour into style.text.colour. A wheel notch takes another path:
 * EditorWheelFilter catches it and calls the marker step callback, which moves the same model.
 * Expected colours are read from the pad's own strip, so the tests hold no colour values for it.
 */
#include "editor/huestrippad.h"

#include "editor/colourpickermodel.h"
#include "editor/editorwheelfilter.h"
#include "editor/huestrip.h"
#include "render/labelstyle.h"
#include "tests/support/testapplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class HueStripPadTest : public ::testing::Test {
protected:
    // Sends the event straight to the pad, so x may lie outside it, as it does in a drag that has
    // left the widget. For a move, button is Qt::NoButton and held tells whether it is a drag.
    void mouse(QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(x, 9), pad.mapToGlobal(QPointF(x, 9)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(&pad, &e);
    }

    // Members are built in this order and destroyed in reverse: a QWidget needs the QApplication
    // first, and model and pad are each built on the member before them.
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
    // 300 is beyond the 168 pixel pad, so the column is limited to the last one, 167.
    mouse(QEvent::MouseMove, 300, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(model.markerColumn(), 167);
    mouse(QEvent::MouseButtonRelease, 300, Qt::LeftButton, Qt::NoButton);
    // No button is held here, so the move must leave the colour of column 167 in place.
    mouse(QEvent::MouseMove, 90, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(style.text.colour, JoinColour(table[167]));
    // A press with the right button picks a colour just as the left one does.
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
    // Columns 40 and 160 are well away from the marker at 100, so the strip must show through
    // unchanged.
    EXPECT_EQ(shot.pixel(40, 9), pad.strip().pixel(40, 9));
    EXPECT_EQ(shot.pixel(160, 3), pad.strip().pixel(160, 3));
}

} // namespace

namespace {

// The pad, the model and the wheel filter together, as the editor puts them.
TEST_F(HueStripPadTest, WheelOverThePadMovesTheMarkerOnePixelAndTheColourFollows) {
    QWidget window;
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 200, 40);
    pad.setParent(panel);
    pad.move(10, 10);
    EditorWheelFilter filter(&window);
    // The region of picHue counts only while the colour panel is shown, so the panel is registered
    // as well as the pad.
    filter.setControl(WheelControl::framColorColour, panel);
    filter.setControl(WheelControl::picHue, &pad);
    filter.setMarkerStep([this](int direction) { model.stepMarker(direction); });
    window.show();
    filter.install();
    mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 50, Qt::LeftButton, Qt::NoButton);
    const std::vector<Rgb> table = HueTable(pad.strip());
    auto notch = [&](int delta) {
        QWheelEvent e(QPointF(5, 5), pad.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&pad, &e);
    };
    notch(120); // away from the user: right
    EXPECT_EQ(model.markerColumn(), 51);
    EXPECT_EQ(style.text.colour, JoinColour(table[51]));
    notch(-120);
    notch(-120);
    EXPECT_EQ(model.markerColumn(), 49);
    EXPECT_EQ(style.text.colour, JoinColour(table[49]));
    // The window deletes its child widgets when it goes out of scope, and pad is a member that
    // must not be deleted that way. The checks above are EXPECT, which don't leave the function,
    // so this line is reached even after a failure.
    pad.setParent(nullptr); // the fixture owns it
}

} // namespace
