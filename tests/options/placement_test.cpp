#include "options/frmoptions.h"

#include <gtest/gtest.h>

TEST(PlaceBeside, RightThenLeftThenBelowThenAboveThenInside) {
    const QRect screen(0, 0, 1280, 800);
    const QSize dialog(500, 300);
    const struct {
        QRect label;
        QPoint expected;
    } cases[] = {
        // Room on the right: beside it, top edges aligned.
        {QRect(0, 0, 600, 200), QPoint(608, 0)},
        // The right edge is too close: on the left.
        {QRect(700, 100, 500, 200), QPoint(192, 100)},
        // Neither side has room: below, right edges aligned.
        {QRect(0, 0, 900, 200), QPoint(400, 208)},
        // Nor below: above.
        {QRect(0, 450, 900, 340), QPoint(400, 142)},
        // A label near the bottom keeps the dialog on the screen beside it.
        {QRect(0, 700, 300, 90), QPoint(308, 500)},
        // A label as large as the screen: the dialog inside the screen over it.
        {QRect(0, 0, 1280, 800), QPoint(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label.x() << "," << c.label.y());
        const QPoint p = PlaceBeside(c.label, dialog, screen);
        EXPECT_EQ(p, c.expected);
        EXPECT_TRUE(screen.contains(QRect(p, dialog)));
    }
}
