/*
 * Checks the label window at two device pixels to a logical one, first alone and then inside the
 * whole form. The first test presents a hand-made picture, compares the regions in logical pixels
 * and grabs the window to find the device pixels unchanged. The second loads the form with an
 * offline client and a fake tray, then inspects the picture it drew.
 */
#include "app/frmmain.h"
#include "app/labelwindow.h"

#include "tests/support/faketray.h"
#include "tests/support/manualtime.h"
#include "tests/support/offlineclient.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QApplication>
#include <QPixmap>

#include <gtest/gtest.h>

// The label window on a screen of scale 2 (the test runs with QT_SCALE_FACTOR=2).

TEST(LabelWindowScale2, ShowsADevicePicturePixelForPixelWithRegionsInLogicalPixels) {
    widgetTestApp();
    QWidget top(nullptr, Qt::FramelessWindowHint);
    top.setAttribute(Qt::WA_TranslucentBackground);
    LabelWindow label(&top);
    ASSERT_EQ(top.devicePixelRatioF(), 2);
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(21, 11, 0xFF0000FFu);
    image.setPixel(30, 20, 0x80000080u);
    image.setDevicePixelRatio(2);
    label.present(image, 255);
    EXPECT_EQ(top.size(), QSize(20, 15));
    EXPECT_EQ(label.size(), QSize(20, 15));
    // Device pixel (21, 11) lies in the cell from (20, 8), which halves to (10, 4); (30, 20) lies
    // in the one from (28, 20), which halves to (14, 10).
    EXPECT_EQ(label.inputRegion(), QRegion(10, 4, 2, 2).united(QRegion(14, 10, 2, 2)))
        << "cells of 4 device pixels";
    EXPECT_EQ(label.visibleBounds(), QRect(QPoint(10, 5), QPoint(15, 10)));
    // The cells start at device (16, 0) and (16, 16), so the region reaches y 16 although the
    // window is 15 high.
    EXPECT_EQ(label.shapeRegion(), QRegion(8, 0, 8, 16)) << "cells of 16 device pixels";
    top.show();
    QApplication::processEvents();
    const QImage shown =
        label.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(shown.pixel(21, 11), 0xFF0000FFu);
    // Device pixels (20, 11) and (21, 11) share the logical pixel (10, 5).
    EXPECT_EQ(qAlpha(shown.pixel(20, 11)), 0) << "not doubled into a 2 x 2 block";
    EXPECT_EQ(qAlpha(shown.pixel(21, 10)), 0);
    EXPECT_EQ(shown.pixel(30, 20), 0x80000080u);
}

TEST(LabelWindowScale2, TheProgramDrawsItsLabelAtDeviceResolution) {
    widgetTestApp();
    TempFolder dir;
    ManualTimeSource time;
    FakeSocket* socket = nullptr;
    const AppInfo app = AppInfo::forFolder(dir.path());
    frmMain form(app, time, MakeOfflineClient(time, app, &socket));
    form.setTrayHost(std::make_unique<FakeTray>());
    form.Load();
    const QImage& image = form.labelWindow()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.size(), form.size() * 2);
    EXPECT_TRUE(form.rect().contains(form.labelWindow()->visibleBounds()));
    // Scale 1 doubled would make every 2 x 2 block of one colour; the glyph edges here are
    // drawn in device pixels.
    int drawnBlocks = 0, finerBlocks = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            const bool same = p == image.pixel(x + 1, y) && p == image.pixel(x, y + 1) &&
                              p == image.pixel(x + 1, y + 1);
            // Only the top left pixel decides whether a block counts as drawn, so a block may
            // count as finer alone.
            drawnBlocks += qAlpha(p) != 0;
            finerBlocks += !same;
        }
    }
    EXPECT_GT(drawnBlocks, 1000);
    EXPECT_GT(finerBlocks, 500);
    form.Unload();
}
