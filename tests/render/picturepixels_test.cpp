// Pixels kept for glyph pictures: reused once a picture lets them go, never while it holds them.
#include "render/picturepixels.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(PicturePixels, PixelsALeftPictureHadAreReusedForOneOfAboutTheSameSize) {
    PicturePixels pixels;
    QImage first = pixels.picture(QSize(120, 90));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(first.bytesPerLine(), 120 * 4);
    const uchar* bytes = first.constBits();
    QImage held = pixels.picture(QSize(120, 90));
    EXPECT_NE(held.constBits(), bytes) << "held pixels are not handed out again";
    // Dropping the last reference gives the pixels back. `held` still has its own, so only the
    // first block counts as kept.
    first = QImage();
    EXPECT_GE(pixels.keptBytes(), size_t(120 * 90 * 4));
    // 124 x 92 x 4 is 45632 bytes, more than the 43200 first asked for, so the matching address
    // shows that the block was made with spare room. Handing it out takes it off the kept count.
    const QImage larger = pixels.picture(QSize(124, 92)); // within the room to grow
    EXPECT_EQ(larger.constBits(), bytes);
    EXPECT_EQ(pixels.keptBytes(), 0u);
    const QImage much = pixels.picture(QSize(400, 400));
    EXPECT_NE(much.constBits(), bytes);
}

TEST(PicturePixels, SmallPicturesDoNotTakeLargePixelsAndTheKeptBytesAreBounded) {
    PicturePixels pixels;
    {
        std::vector<QImage> many;
        // All 40 are alive together, so none can reuse another's pixels; at 360000 bytes each,
        // 14.4 million bytes are let go with the vector.
        for (int i = 0; i < 40; ++i)
            many.push_back(pixels.picture(QSize(300, 300)));
    }
    EXPECT_LE(pixels.keptBytes(), PicturePixels::kKeptBytes);
    EXPECT_GT(pixels.keptBytes(), 0u);
    const size_t kept = pixels.keptBytes();
    const QImage small = pixels.picture(QSize(20, 20));
    EXPECT_EQ(pixels.keptBytes(), kept) << "not on pixels many times its size";
}

// Pictures made and let go on several threads at once, some outliving the pixels' owner.
TEST(PicturePixels, PicturesOnAnyThreadAndAfterTheOwnerHasGone) {
    std::vector<QImage> survivors;
    {
        PicturePixels pixels;
        std::vector<std::thread> threads;
        std::vector<QImage> last(4);
        for (int t = 0; t < 4; ++t) {
            // `t` is copied because the loop changes it. Each thread writes its own element of
            // `last`, so the vector needs no lock.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    QImage p = pixels.picture(QSize(50 + i % 7, 40 + t));
                    p.fill(qRgba(t, i % 256, 0, 255));
                    ASSERT_EQ(p.pixel(3, 3), qRgba(t, i % 256, 0, 255));
                    last[t] = p;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        // Copies of a QImage share its pixels, so these still point at blocks from `pixels` when
        // it is destroyed.
        survivors = last;
    }
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(survivors[t].pixel(0, 0), qRgba(t, 199, 0, 255));
}
