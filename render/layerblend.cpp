#include "render/layerblend.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// x * a / 255 on the four bytes of x at once, rounded the way the raster engine rounds.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

inline void over(std::uint32_t& dst, std::uint32_t src) {
    const std::uint32_t a = src >> 24;
    // Over nothing (the first layer on a cleared surface) the source is the result.
    if (a == 255 || dst == 0)
        dst = src;
    else if (a != 0)
        dst = src + byteMul(dst, 255 - a);
}

// The colour times every coverage value, for the edge pixels of a glyph: a look-up instead of
// a multiplication each. The few colours of one appearance are kept.
const std::uint32_t* colourRamp(std::uint32_t opaque) {
    struct Ramp {
        std::uint32_t colour = 0;
        std::array<std::uint32_t, 256> values{};
    };
    // Each thread its own: pictures may be put together on the renderer's helper threads.
    thread_local std::array<Ramp, 4> ramps;
    thread_local int next = 0;
    for (const Ramp& r : ramps)
        if (r.colour == opaque)
            return r.values.data();
    Ramp& r = ramps[size_t(next)];
    next = (next + 1) % int(ramps.size());
    r.colour = opaque;
    for (std::uint32_t c = 0; c < 256; ++c)
        r.values[c] = byteMul(opaque, c);
    return r.values.data();
}

} // namespace

void BlendPicture(QImage& surface, const QImage& picture, QPoint at, QRgb colour,
                  const QRect& clip) {
    const QRect area = QRect(at, picture.size()).intersected(clip).intersected(surface.rect());
    if (area.isEmpty())
        return;
    const bool coverage = picture.format() == QImage::Format_Alpha8;
    const std::uint32_t opaque = colour | 0xff000000u;
    // Rows are reached through the base pointers: scanLine() would check for sharing each time.
    uchar* surfaceBits = surface.bits();
    const qsizetype surfaceStride = surface.bytesPerLine();
    const uchar* pictureBits = picture.constBits();
    const qsizetype pictureStride = picture.bytesPerLine();
    const int width = area.width();
    const int px = area.left() - at.x();
    const std::uint32_t* ramp = coverage ? colourRamp(opaque) : nullptr;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(surfaceBits + y * surfaceStride) + area.left();
        const uchar* row = pictureBits + (y - at.y()) * pictureStride;
        if (coverage) {
            const uchar* src = row + px;
            int i = 0;
            while (i < width) {
                // Most of a glyph's box is empty, and most of the rest fully inked: eight
                // pixels of either kind are stepped over or filled at once.
                // Of eight that mix both, the leading run of either kind goes at once as well
                // (the first pixel lies in the lowest byte), so that only edge pixels are
                // taken one at a time.
                if (i + 8 <= width) {
                    std::uint64_t eight;
                    std::memcpy(&eight, src + i, 8);
                    if (eight == 0) {
                        i += 8;
                        continue;
                    }
                    if (eight == ~std::uint64_t(0)) {
                        std::fill_n(dst + i, 8, opaque);
                        i += 8;
                        continue;
                    }
                    // A translucent layer (the shadow) is one coverage value over most of
                    // its glyph: the same colour over eight pixels, blended without looking
                    // the coverage up again.
                    if (eight == (eight & 0xff) * 0x0101010101010101u) {
                        const std::uint32_t colour = ramp[eight & 0xff];
                        const std::uint32_t rest = 255 - (colour >> 24);
                        for (int k = i; k < i + 8; ++k)
                            dst[k] = dst[k] == 0 ? colour : colour + byteMul(dst[k], rest);
                        i += 8;
                        continue;
                    }
                    if ((eight & 0xff) == 0) {
                        i += std::countr_zero(eight) / 8;
                        continue;
                    }
                    if ((eight & 0xff) == 0xff) {
                        const int run = std::countr_zero(~eight) / 8;
                        std::fill_n(dst + i, run, opaque);
                        i += run;
                        continue;
                    }
                }
                const std::uint32_t c = src[i];
                if (c == 255)
                    dst[i] = opaque;
                else if (c != 0)
                    over(dst[i], ramp[c]);
                ++i;
            }
        } else {
            const auto* src = reinterpret_cast<const std::uint32_t*>(row) + px;
            int i = 0;
            while (i < width) {
                if (i + 4 <= width) {
                    std::uint64_t four[2];
                    std::memcpy(four, src + i, 16);
                    if ((four[0] | four[1]) == 0) {
                        i += 4;
                        continue;
                    }
                    // Four opaque pixels cover what is under them.
                    if ((four[0] & four[1] & 0xff000000ff000000u) == 0xff000000ff000000u) {
                        std::memcpy(dst + i, src + i, 16);
                        i += 4;
                        continue;
                    }
                }
                over(dst[i], src[i]);
                ++i;
            }
        }
    }
}

QImage CoverageOf(const QImage& picture) {
    // By hand rather than by conversion: Qt converts large pictures on its global thread pool,
    // and pictures are made on the renderer's own threads.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied)
        return picture.convertToFormat(QImage::Format_Alpha8);
    QImage coverage(picture.size(), QImage::Format_Alpha8);
    if (coverage.isNull())
        return coverage;
    // The size is read once: the compiler cannot keep it across the stores, and asks Qt for it
    // at every pixel otherwise.
    const int width = picture.width(), height = picture.height();
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        uchar* dst = coverage.scanLine(y);
        for (int x = 0; x < width; ++x)
            dst[x] = uchar(src[x] >> 24);
    }
    return coverage;
}
