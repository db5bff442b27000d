/*
 * Checks the conversions between RGB and HSV and the packing of a colour into one integer. Hue,
 * saturation and value all run from 0 to 255, with a full turn of hue at 255, so green is at 85
 * and blue at 170. Tables pin down the rounding in each direction, and loops then check rules that
 * hold across the range. The two directions are not exact inverses, because hue is rounded to a
 * whole number.
 */
#include "editor/rgbhsv.h"

#include <gtest/gtest.h>

namespace {

struct HsvCase {
    Rgb rgb;
    Hsv hsv;
};

// Hue is degrees * 255 / 360, with halves going to the even number: yellow is 60 degrees, which
// gives 42.5 and so 42. Saturation is (max - min) * 255 / max, and black and greys get hue 0 and
// saturation 0.
TEST(RgbToHsvTest, Table) {
    const HsvCase cases[] = {
        {{255, 0, 0}, {0, 255, 255}},
        {{128, 128, 128}, {0, 0, 128}},
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 255}},
        {{0, 255, 0}, {85, 255, 255}},
        {{0, 0, 255}, {170, 255, 255}},
        {{255, 255, 0}, {42, 255, 255}},
        {{255, 0, 255}, {212, 255, 255}}, // hue exactly 212.5: the even neighbour
        {{0, 3, 5}, {144, 255, 5}},       // hue exactly 144.5: the even neighbour
        {{0, 3, 85}, {168, 255, 85}},     // hue exactly 168.5: the even neighbour
        {{0, 21, 255}, {166, 255, 255}},  // 166.5 -> 166
        {{204, 64, 255}, {201, 191, 255}},
        {{255, 128, 64}, {14, 191, 255}},
    };
    for (const HsvCase& c : cases)
        EXPECT_EQ(RgbToHsv(c.rgb.red, c.rgb.green, c.rgb.blue), c.hsv)
            << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue;
}

// Channels are rounded, not cut off: value 128 at saturation 128 gives a low channel of 63.75,
// stored as 64. The colour (255, 128, 64) becomes hue 14 in the table above and comes back here
// with green 127.
TEST(HsvToRgbTest, Table) {
    const HsvCase cases[] = {
        {{255, 0, 0}, {0, 255, 255}},     {{200, 200, 200}, {0, 0, 200}},
        {{0, 0, 0}, {0, 0, 0}},           {{0, 0, 0}, {100, 255, 0}},
        {{0, 255, 0}, {85, 255, 255}},    {{0, 0, 255}, {170, 255, 255}},
        {{255, 0, 6}, {254, 255, 255}},   {{255, 127, 64}, {14, 191, 255}},
        {{128, 64, 64}, {0, 128, 128}},   {{64, 128, 64}, {85, 128, 128}},
        {{64, 64, 128}, {170, 128, 128}}, {{128, 64, 127}, {213, 128, 128}},
    };
    for (const HsvCase& c : cases)
        EXPECT_EQ(HsvToRgb(c.hsv.hue, c.hsv.saturation, c.hsv.value), c.rgb)
            << c.hsv.hue << "," << c.hsv.saturation << "," << c.hsv.value;
}

TEST(HsvToRgbTest, FullTurnIsTheSameAsNone) {
    for (int s : {1, 128, 255})
        for (int v : {1, 100, 255})
            EXPECT_EQ(HsvToRgb(255, s, v), HsvToRgb(0, s, v)) << s << "," << v;
}

TEST(HsvToRgbTest, EveryInputGivesChannelsInRangeAndGreysComeBack) {
    for (int h = 0; h < 256; h += 3)
        for (int s = 0; s < 256; s += 5)
            for (int v = 0; v < 256; v += 7) {
                const Rgb c = HsvToRgb(h, s, v);
                ASSERT_TRUE(c.red >= 0 && c.red <= 255 && c.green >= 0 && c.green <= 255 &&
                            c.blue >= 0 && c.blue <= 255);
                // The largest channel equals the value whatever the hue and saturation. The steps
                // reach 255 for hue and saturation, while value stops at 252.
                ASSERT_EQ(std::max({c.red, c.green, c.blue}), v) << h << "," << s << "," << v;
            }
    for (int g = 0; g < 256; ++g)
        ASSERT_EQ(HsvToRgb(RgbToHsv(g, g, g).hue, 0, RgbToHsv(g, g, g).value), (Rgb{g, g, g}));
}

TEST(ColourSplitTest, LowByteIsRed) {
    EXPECT_EQ(SplitColour(0x0080FF), (Rgb{255, 128, 0}));
    EXPECT_EQ(JoinColour({255, 128, 0}), 0x0080FF);
    // The top byte 0x7F is dropped, and the rest is read from the low end: 0x56 red, 0x34 green,
    // 0x12 blue.
    EXPECT_EQ(SplitColour(0x7F123456), (Rgb{0x56, 0x34, 0x12}));
}

} // namespace
