/*
 * Follows a texture from stored bytes to painted pixels: colours are packed, a 5 x 5 matrix for
 * the adjustments is built and applied, and pictures are decoded, turned and made into tiling
 * brushes. The cache tests then check which changed inputs cause a new decode and how many bytes
 * stay held. Pictures are made in memory, and for absurd sizes only a PNG header is built by hand.
 * Memory in use is a total shared across caches, so it is compared with its value before the test.
 */
#include "render/texturepaint.h"
#include "tests/support/pngbytes.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using Adjust = std::array<std::int16_t, 4>;

// The checksum PNG puts after each chunk, worked out bit by bit. pngHeaderOnly() needs it right,
// or a decoder could reject the header for its checksum and not for its size.
std::uint32_t crc32(const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // Without the cast a signed char of 0x80 or more would be sign-extended and flip the upper
        // 24 bits too.
        crc ^= static_cast<std::uint8_t>(ch);
        // The subtraction turns the low bit into a mask: 1 becomes all ones and lets the
        // polynomial through, 0 blocks it.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores numbers with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
QByteArray be32(std::uint32_t v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// A well-formed PNG signature and header chunk announcing width x height, with no pixel data.
QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    // The length 5 is given because the literal contains zero bytes, at which a plain C string
    // would end.
    QByteArray ihdr =
        QByteArray("IHDR") + be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The chunk length of 13 counts width, height and the five bytes after them, 4 + 4 + 5, but
    // not the type name. The checksum does cover the name, so ihdr holds both.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr));
}

// Runs one pixel through the matrix, so that the tests can check rounding and clamping as well as
// the matrix entries.
QRgb through(const ColourMatrix& m, QRgb pixel) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixel(0, 0, pixel);
    return ApplyColourMatrix(one, m).pixel(0, 0);
}

} // namespace

TEST(ToArgbTest, StoredColourAndAlphaBecomeArgb) {
    // The stored form has red in its lowest byte: in 0xFF40CC red is CC, green 40 and blue FF.
    EXPECT_EQ(ToArgb(0xFF40CC, 255), 0xFFCC40FFu);
    EXPECT_EQ(ToArgb(0xFFFF80, 100), 0x6480FFFFu);
    EXPECT_EQ(ToArgb(static_cast<int>(0xAB0000FFu), 1), 0x01FF0000u) << "the high byte is ignored";
    EXPECT_EQ(PackArgb(1, 2, 3, 4), 0x01020304u);
}

// Rows are the incoming channels, columns the outgoing ones, and row 4 is a constant added at the
// end. The two small entries lower blue by a thousandth of red and of green, about half a step of
// 255 for white.
TEST(ColourMatrixTest, NeutralIsIdentityButForTheBlueColumn) {
    const ColourMatrix m = ColourAdjustMatrix({0, 100, 100, 0}, 255);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            float expected = r == c ? 1.0f : 0.0f;
            if (c == 2 && (r == 0 || r == 1))
                expected = -0.001f;
            EXPECT_NEAR(m[r][c], expected, 1e-6) << r << "," << c;
        }
    }
}

// The four adjustments are hue, saturation, value and brightness. At saturation 0 the three colour
// columns are equal, so the hue of 37 has no effect.
TEST(ColourMatrixTest, SaturationZeroGivesGreyScaledByValuePlusBrightness) {
    const ColourMatrix m = ColourAdjustMatrix({37, 0, 80, 10}, 255);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m[0][c], 0.8 * 0.299, 1e-6);
        EXPECT_NEAR(m[1][c], 0.8 * 0.587, 1e-6);
        EXPECT_NEAR(m[2][c], 0.8 * 0.114, 1e-6);
        EXPECT_NEAR(m[4][c], 0.1, 1e-6);
    }
    const QRgb grey = through(m, qRgba(200, 40, 10, 255));
    // The weighted sum is 84.42; times 0.8 it is 67.54, and a brightness of 0.1 adds 25.5, which
    // rounds to 93.
    const int expected =
        int(std::lround((0.8 * (0.299 * 200 + 0.587 * 40 + 0.114 * 10) / 255 + 0.1) * 255));
    EXPECT_EQ(qRed(grey), expected);
    EXPECT_EQ(qGreen(grey), expected);
    EXPECT_EQ(qBlue(grey), expected);
}

// Half a turn maps each channel to twice the grey value minus itself. The three weights add up to
// 1, so greys stay as they are. Pure red gets -0.402 x 255 for red, clamped to 0, and about 152
// for green and blue.
TEST(ColourMatrixTest, HueHalfTurnGivesComplementaryColours) {
    const ColourMatrix m = ColourAdjustMatrix({180, 100, 100, 0}, 255);
    EXPECT_NEAR(m[0][0], -0.402, 1e-3);
    EXPECT_NEAR(m[1][0], 1.174, 1e-3);
    EXPECT_NEAR(m[2][0], 0.228, 1e-3);
    const QRgb red = through(m, qRgba(255, 0, 0, 255));
    EXPECT_EQ(qRed(red), 0);
    EXPECT_GT(qGreen(red), 100);
    EXPECT_GT(qBlue(red), 100);
}

TEST(ColourMatrixTest, ValueAndBrightnessExtremesClamp) {
    struct Case {
        Adjust adjust;
        QRgb in;
        QRgb expected;
    };
    // In the second row the value of 0 removes the picture and brightness alone remains: 0.25 x
    // 255 is 63.75, rounded to 64. In the last row doubled saturation and value drive red above
    // 255 and the others below 0.
    const Case cases[] = {
        {{0, 100, 0, 0}, qRgba(120, 200, 30, 255), qRgba(0, 0, 0, 255)},
        {{0, 100, 0, 25}, qRgba(120, 200, 30, 255), qRgba(64, 64, 64, 255)},
        {{0, 100, 100, 100}, qRgba(10, 20, 30, 255), qRgba(255, 255, 255, 255)},
        {{0, 100, 100, -100}, qRgba(250, 240, 230, 255), qRgba(0, 0, 0, 255)},
        {{0, 200, 200, 0}, qRgba(250, 10, 10, 255), qRgba(255, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(through(ColourAdjustMatrix(c.adjust, 255), c.in), c.expected)
            << c.adjust[0] << " " << c.adjust[1] << " " << c.adjust[2] << " " << c.adjust[3];
    }
}

TEST(ColourMatrixTest, AlphaIsScaledByElementAlpha) {
    EXPECT_EQ(qAlpha(through(ColourAdjustMatrix({0, 100, 100, 0}, 255), qRgba(9, 9, 9, 200))), 200);
    EXPECT_EQ(qAlpha(through(ColourAdjustMatrix({0, 100, 100, 0}, 100), qRgba(9, 9, 9, 255))), 100);
    // The two alphas multiply: 51 x 100 / 255 is 20.
    EXPECT_EQ(qAlpha(through(ColourAdjustMatrix({0, 100, 100, 0}, 100), qRgba(9, 9, 9, 51))), 20);
}

TEST(TextureTest, RotationTurnsClockwiseByQuarters) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0xFFFF0000);
    image.setPixel(1, 0, 0xFF0000FF);
    EXPECT_EQ(RotateQuarterTurns(image, 0), image);
    const QImage half = RotateQuarterTurns(image, 2);
    EXPECT_EQ(half.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(half.pixel(1, 0), 0xFFFF0000u);
    const QImage quarter = RotateQuarterTurns(image, 1);
    ASSERT_EQ(quarter.size(), QSize(1, 2));
    EXPECT_EQ(quarter.pixel(0, 0), 0xFFFF0000u) << "the left pixel goes to the top";
    // Three quarters clockwise are one quarter back, so the right-hand blue pixel ends at the top.
    const QImage three = RotateQuarterTurns(image, 3);
    EXPECT_EQ(three.pixel(0, 0), 0xFF0000FFu);
}

TEST(TextureTest, BadBytesDecodeToNothing) {
    QImage good(8, 8, QImage::Format_ARGB32);
    good.fill(0xFF102030);
    const QByteArray png = pngOf(good);
    EXPECT_FALSE(DecodeTexture(png).isNull());
    EXPECT_TRUE(DecodeTexture(QByteArray()).isNull());
    EXPECT_TRUE(DecodeTexture("not an image at all").isNull());
    // A picture cut off halfway is refused as a whole; its readable upper part is not used.
    EXPECT_TRUE(DecodeTexture(png.left(png.size() / 2)).isNull());
    EXPECT_TRUE(DecodeTexture(pngHeaderOnly(20000, 20000)).isNull());
    // The largest side PNG allows: at four bytes a pixel the size no longer fits a 32-bit int.
    EXPECT_TRUE(DecodeTexture(pngHeaderOnly(1, 0x7FFFFFFF)).isNull());
    EXPECT_TRUE(DecodeTexture(pngOf(QImage(8193, 8, QImage::Format_ARGB32))).isNull())
        << "a real picture beyond the limit is refused too";
    EXPECT_TRUE(DecodeTexture(pngOf(QImage(8, 8193, QImage::Format_ARGB32))).isNull());
    // A failed decode can be passed straight on, since a null picture gives no brush.
    EXPECT_EQ(MakeTextureBrush(QImage(), {0, 100, 100, 0}, 255).style(), Qt::NoBrush);
}

TEST(TextureTest, BrushTilesFromTheSurfaceOrigin) {
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(0xFF0000FF);
    // One red pixel marks each tile's corner. If tiles began at the filled rectangle, red would
    // fall on (3, 3) and (7, 7); counted from the surface origin it falls on (4, 4) and (8, 8).
    tile.setPixel(0, 0, 0xFFFF0000);
    const QBrush brush = MakeTextureBrush(tile, {0, 100, 100, 0}, 255);
    QImage surface(12, 12, QImage::Format_ARGB32_Premultiplied);
    surface.fill(0);
    QPainter p(&surface);
    p.fillRect(QRect(3, 3, 9, 9), brush);
    p.end();
    EXPECT_EQ(surface.pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(surface.pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(surface.pixel(5, 4), 0xFF0000FFu);
    EXPECT_EQ(surface.pixel(0, 0), 0u);
}

TEST(TextureTest, CacheDecodesOnlyWhenInputsChange) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(0xFF808080);
    const QByteArray png = pngOf(image);
    TexturePaintCache cache;
    EXPECT_NE(cache.brush(png, 0, {0, 100, 100, 0}, 255).style(), Qt::NoBrush);
    cache.brush(png, 0, {0, 100, 100, 0}, 255);
    EXPECT_EQ(cache.decodeCount(), 1);
    cache.brush(png, 1, {0, 100, 100, 0}, 255);
    EXPECT_EQ(cache.decodeCount(), 2) << "a rotation decodes again";
    // A recolouring or a new alpha starts from the decoded picture, and still shows.
    const QImage opaque = cache.brush(png, 1, {0, 90, 100, 0}, 255).textureImage();
    const QImage faint = cache.brush(png, 1, {0, 90, 100, 0}, 100).textureImage();
    EXPECT_EQ(cache.decodeCount(), 2);
    EXPECT_EQ(qAlpha(opaque.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(faint.pixel(0, 0)), 100);
    // Bytes that do not decode count as an attempt too.
    cache.brush(QByteArray("junk"), 1, {0, 90, 100, 0}, 254);
    EXPECT_EQ(cache.decodeCount(), 3);
    EXPECT_EQ(cache.brush(QByteArray("junk"), 1, {0, 90, 100, 0}, 254).style(), Qt::NoBrush);
}

TEST(TextureTest, ALargePictureIsHeldOnceAsItsTileAndDecodedAgainForANewAdjustment) {
    // Just beyond what is kept decoded beside the tile.
    const int side = 2050;
    ASSERT_GT(qint64(side) * side * 4, TexturePaintCache::kKeptPictureBytes);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(0xFF808080);
    const QByteArray png = pngOf(image);
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(0xFF808080);
    const QByteArray smallPng = pngOf(small);
    // Other caches in the process may hold textures already, so only the difference counts.
    const qint64 before = TextureMemoryInUse();
    {
        TexturePaintCache cache;
        EXPECT_NE(cache.brush(png, 0, {0, 100, 100, 0}, 255).style(), Qt::NoBrush);
        EXPECT_EQ(cache.heldBytes(), qint64(side) * side * 4);
        EXPECT_EQ(TextureMemoryInUse(), before + cache.heldBytes());
        // Only the finished tile was kept, so a new alpha has to start from the PNG again; a small
        // picture would manage without a second decode.
        const QImage faint = cache.brush(png, 0, {0, 100, 100, 0}, 100).textureImage();
        EXPECT_EQ(cache.decodeCount(), 2);
        EXPECT_EQ(qAlpha(faint.pixel(side - 1, side - 1)), 100);
        // A small one keeps its decoded pixels as well, and takes its share for both.
        cache.brush(smallPng, 0, {0, 100, 100, 0}, 255);
        // Tile and decoded picture, 256 bytes each. The large picture's share is gone from the
        // count once the small one replaces it.
        EXPECT_EQ(cache.heldBytes(), 2 * 8 * 8 * 4);
    }
    EXPECT_EQ(TextureMemoryInUse(), before);
}
