#include "app/labelwindow.h"

#include <gtest/gtest.h>

namespace {
QImage blank(int w = 100, int h = 50) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}
} // namespace

TEST(ChangedPixels, BoundsExactlyThePixelsThatDiffer) {
    const QImage before = blank();
    EXPECT_TRUE(ChangedPixels(before, before).isEmpty());

    QImage after = before;
    after.setPixel(10, 20, 0xFF112233);
    EXPECT_EQ(ChangedPixels(before, after), QRect(10, 20, 1, 1));

    after.setPixel(99, 3, 0x80000000);
    after.setPixel(0, 49, 0x01010101);
    EXPECT_EQ(ChangedPixels(before, after), QRect(QPoint(0, 3), QPoint(99, 49)));
}

TEST(ChangedPixels, ANewSizeOrFormatRepaintsEverything) {
    EXPECT_EQ(ChangedPixels(blank(), blank(120, 50)), QRect(0, 0, 120, 50));
    EXPECT_EQ(ChangedPixels(QImage(), blank()), QRect(0, 0, 100, 50));
    EXPECT_EQ(ChangedPixels(blank().convertToFormat(QImage::Format_ARGB32), blank()),
              QRect(0, 0, 100, 50));
}
