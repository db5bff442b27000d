#include "app/labelwindow.h"

#include "tests/support/testapplication.h"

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

TEST(AlphaRegion, HoldsExactlyThePixelsAtOrAboveTheThreshold) {
    QImage image = blank(40, 20);
    // Two bars with a gap, the same on rows 2..5, then one faint pixel.
    for (int y = 2; y <= 5; ++y) {
        for (int x = 3; x < 8; ++x)
            image.setPixel(x, y, 0xFF102030);
        for (int x = 12; x < 14; ++x)
            image.setPixel(x, y, 0x40101010);
    }
    image.setPixel(30, 15, 0x01010101);
    const QRegion any = AlphaRegion(image, 1, image.rect());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(any.contains(QPoint(x, y)), qAlpha(image.pixel(x, y)) > 0) << x << "," << y;
    // Equal rows merge: the bars are two rectangles, not eight.
    EXPECT_EQ(AlphaRegion(image, 1, QRect(0, 0, 20, 10)).rectCount(), 2);
    EXPECT_EQ(AlphaRegion(image, 0x41, image.rect()), QRegion(3, 2, 5, 4));
    EXPECT_EQ(AlphaRegion(image, 1, QRect(0, 0, 10, 4)), QRegion(3, 2, 5, 2));
}

// What a clock tick sends is the input region within the changed cells, made from those cells
// alone: it must be the whole region cut to them, for any area, at any scale.
TEST(LabelWindowRegions, TheInputWithinAnAreaIsTheWholeInputCutToIt) {
    widgetTestApp();
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QWidget top(nullptr, Qt::FramelessWindowHint);
        top.setAttribute(Qt::WA_TranslucentBackground);
        LabelWindow label(&top);
        QImage image = blank(120, 60);
        for (int y = 5; y < 40; ++y)
            for (int x = 3 + y % 7; x < 90; x += 9 + y % 3)
                image.setPixel(x, y, 0xFF000000u);
        image.setDevicePixelRatio(ratio);
        label.present(image, 255);
        const QRegion whole = label.inputRegion();
        ASSERT_FALSE(whole.isEmpty());
        for (const QRect& area : {QRect(0, 0, 120, 60), QRect(10, 8, 13, 9), QRect(2, 30, 1, 1),
                                  QRect(41, 3, 30, 40), QRect(100, 50, 20, 10), QRect()})
            EXPECT_EQ(label.inputRegionWithin(area), whole.intersected(area))
                << area.x() << "," << area.y();
    }
}

TEST(LabelWindowRegions, FollowTheVisiblePixelsAndAreAnnouncedOnlyWhenTheyChange) {
    widgetTestApp();
    QWidget top(nullptr, Qt::FramelessWindowHint);
    top.setAttribute(Qt::WA_TranslucentBackground);
    LabelWindow label(&top);
    int announced = 0;
    QObject::connect(&label, &LabelWindow::regionsChanged, [&] { ++announced; });

    QImage image = blank();
    image.setPixel(10, 10, 0xFF000000);
    label.present(image, 255);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(label.inputRegion(), QRegion(8, 8, 4, 4)) << "the pointer's cell";
    EXPECT_EQ(label.shapeRegion(), QRegion(0, 0, 16, 16)) << "with a compositor: the cell";

    // Another colour on the same pixels: a new picture, the same outline.
    image.setPixel(10, 10, 0xFF808080);
    label.present(image, 255);
    EXPECT_EQ(announced, 1);
    // Another pixel of the same cell: the window system need not hear of it.
    image.setPixel(11, 9, 0xFF808080);
    image.setPixel(10, 10, 0);
    label.present(image, 255);
    EXPECT_EQ(announced, 1);
    image.setPixel(11, 9, 0);
    image.setPixel(10, 10, 0xFF808080);
    label.present(image, 255);
    EXPECT_EQ(announced, 1);

    image.setPixel(20, 30, 0x20202020);
    label.present(image, 255);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(label.inputRegion(), QRegion(8, 8, 4, 4).united(QRegion(20, 28, 4, 4)));
    EXPECT_EQ(label.visibleBounds(), QRect(QPoint(10, 10), QPoint(20, 30))) << "exact pixels";

    // Without a compositor the faint pixel is left out of the shape, at the constant alpha too.
    label.setBackdrop(QImage(), Qt::blue);
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(label.shapeRegion(), QRegion(10, 10, 1, 1));
    label.present(image, 40);
    EXPECT_TRUE(label.shapeRegion().isEmpty());
    label.setBackdrop(QImage(), QColor());
    EXPECT_FALSE(label.opaque());
    EXPECT_EQ(label.shapeRegion(), QRegion(0, 0, 16, 16).united(QRegion(16, 16, 16, 16)));

    // With a compositor the shape only grows: a pixel that goes keeps its cell, so a clock
    // whose digits change stops reshaping its window once every digit was shown.
    image.setPixel(20, 30, 0);
    const int before = announced;
    label.present(image, 255);
    EXPECT_EQ(label.inputRegion(), QRegion(8, 8, 4, 4));
    EXPECT_EQ(label.shapeRegion(), QRegion(0, 0, 16, 16).united(QRegion(16, 16, 16, 16)));
    EXPECT_EQ(announced, before + 1) << "the input region changed";
}

TEST(LabelWindowRegions, WithoutACompositorHalfTransparentPixelsBlendOverTheBackdrop) {
    widgetTestApp();
    QWidget top(nullptr, Qt::FramelessWindowHint);
    top.setAttribute(Qt::WA_TranslucentBackground);
    LabelWindow label(&top);
    QImage image = blank(20, 10);
    image.setPixel(5, 5, qPremultiply(qRgba(255, 0, 0, 128)));
    label.present(image, 255);
    QImage backdrop(20, 10, QImage::Format_RGB32);
    backdrop.fill(qRgb(0, 0, 255));
    label.setBackdrop(backdrop, QColor());
    QImage shown(20, 10, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    label.render(&shown);
    const QRgb mixed = shown.pixel(5, 5);
    EXPECT_EQ(qAlpha(mixed), 255);
    EXPECT_NEAR(qRed(mixed), 128, 2);
    EXPECT_NEAR(qBlue(mixed), 127, 2);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 255)) << "the desktop, not black";
}

TEST(LabelWindowPresent, KeepsItsOwnCopyAndComparesOnlyWhereTheRendererSaysItChanged) {
    widgetTestApp();
    QWidget top(nullptr, Qt::FramelessWindowHint);
    top.setAttribute(Qt::WA_TranslucentBackground);
    LabelWindow label(&top);
    QImage image = blank();
    image.setPixel(10, 10, 0xFF000000);
    label.present(image, 255);
    // The caller changes its picture in place afterwards: the window keeps what it was shown.
    image.setPixel(10, 10, 0xFFFFFFFF);
    EXPECT_EQ(label.image().pixel(10, 10), 0xFF000000u);
    // Told that only a rectangle elsewhere changed, the window takes only that rectangle.
    image.setPixel(60, 20, 0xFF0000FF);
    label.present(image, 255, QRect(50, 15, 20, 10));
    EXPECT_EQ(label.image().pixel(60, 20), 0xFF0000FFu);
    EXPECT_EQ(label.image().pixel(10, 10), 0xFF000000u);
    // Without a hint everything is compared again.
    label.present(image, 255);
    EXPECT_EQ(label.image().pixel(10, 10), 0xFFFFFFFFu);
}

TEST(ChangedPixels, LooksOnlyWithinTheGivenRectangle) {
    QImage before = blank(), after = blank();
    after.setPixel(5, 5, 0xFF000000);
    after.setPixel(50, 20, 0xFF000000);
    EXPECT_EQ(ChangedPixels(before, after, QRect(40, 10, 20, 20)), QRect(50, 20, 1, 1));
    EXPECT_TRUE(ChangedPixels(before, after, QRect(70, 0, 10, 10)).isEmpty());
}
