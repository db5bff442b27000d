/*
 * Checks the hue strip picture and the lookup that turns a colour back into one of its columns.
 * HueStripImage gives the picture, HueTable reads one colour per column from it, and
 * NearestHueColumn searches that table. Reading and searching are first tried on small hand-made
 * data, then all three run in sequence on the real strip.
 */
#include "editor/huestrip.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(HueStripTest, EveryColumnShowsItsHueWithinThreeAndAllRowsAlike) {
    const QImage strip = HueStripImage();
    ASSERT_EQ(strip.size(), QSize(168, 19));
    for (int x = 0; x < 168; ++x) {
        // The added half samples the hue at the middle of a column, so column 0 has hue 0.5 / 168
        // and a green of about 5 instead of pure red.
        const QColor rule = QColor::fromHsvF((x + 0.5) / 168, 1, 1).toRgb();
        const QRgb c = strip.pixel(x, 0);
        EXPECT_LE(std::abs(qRed(c) - rule.red()), 3) << x;
        EXPECT_LE(std::abs(qGreen(c) - rule.green()), 3) << x;
        EXPECT_LE(std::abs(qBlue(c) - rule.blue()), 3) << x;
        for (int y = 1; y < 19; ++y)
            ASSERT_EQ(strip.pixel(x, y), c) << x << "," << y;
    }
}

TEST(HueStripTest, TableIsReadFromTheMiddleRowOfWhateverPictureIsShown) {
    QImage strip(3, 5, QImage::Format_RGB32);
    strip.fill(Qt::black);
    strip.setPixel(0, 2, qRgb(1, 2, 3));
    strip.setPixel(2, 2, qRgb(250, 0, 9));
    const std::vector<Rgb> table = HueTable(strip);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(table[1], (Rgb{0, 0, 0}));
    EXPECT_EQ(table[2], (Rgb{250, 0, 9}));
}

TEST(HueStripTest, NearestColumnTakesTheFirstOfEqualDistances) {
    const std::vector<Rgb> table = {{10, 0, 0}, {0, 10, 0}, {5, 5, 0}, {0, 0, 1}, {0, 0, 1}};
    struct Case {
        Rgb colour;
        int column;
    };
    const Case cases[] = {
        {{0, 0, 0}, 3},   // distance 1 twice: the earlier
        {{0, 0, 1}, 3},   // exact match
        {{10, 0, 0}, 0},  // exact match first
        {{5, 10, 0}, 1},  // 5 from column 1, 5 from column 2: the earlier
        {{200, 0, 0}, 0}, // far from all
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestHueColumn(table, c.colour), c.column)
            << c.colour.red << "," << c.colour.green << "," << c.colour.blue;
    // An empty table gives column 0, so a caller can't tell this result from a real match.
    EXPECT_EQ(NearestHueColumn({}, {1, 2, 3}), 0);
}

TEST(HueStripTest, PureRedIsFoundAtTheFirstColumnOfTheRealStrip) {
    const std::vector<Rgb> table = HueTable(HueStripImage());
    EXPECT_EQ(NearestHueColumn(table, {255, 0, 0}), 0);
    // Hue 1/3 falls at 168 / 3 = 56, the border between columns 55 and 56, so either may be the
    // nearer after rounding.
    const int green = NearestHueColumn(table, {0, 255, 0});
    EXPECT_TRUE(green == 55 || green == 56) << green; // a third of the way along
}

} // namespace
