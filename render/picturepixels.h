#pragma once

#include <QImage>
#include <QSize>

#include <memory>

// Pixels for the glyph pictures of a drag, kept for reuse. A font-size drag draws a dozen new
// pictures on every step and lets the dozen of the size before go; under the program's
// allocator policy each is a mapping of its own, so each step would map, fault in and unmap
// fresh pages for them. Pixels a picture let go are kept (up to a bound) for the next.

class PicturePixels {
public:
    PicturePixels();
    /// Frees the kept pixels; pictures still alive free theirs when they go.
    ~PicturePixels();
    PicturePixels(const PicturePixels&) = delete;
    PicturePixels& operator=(const PicturePixels&) = delete;

    /// A premultiplied ARGB picture of `size` (its pixels not cleared) on kept pixels that fit,
    /// or on new ones; null when none can be had. Safe on any thread.
    QImage picture(QSize size);
    /// Bytes kept for reuse now (for tests).
    size_t keptBytes() const;

    /// Kept pixels beyond this many bytes are freed.
    static constexpr size_t kKeptBytes = 4 * 1024 * 1024;

private:
    struct Shared;
    struct Held;
    std::shared_ptr<Shared> m_shared;
};
