#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/sharedring.h"

#include <cstddef>
#include <cstdint>

class QWindow;

// Pixels put straight into an X window, for a window whose whole content is one picture that
// the program keeps itself: no toolkit backing store holds a second copy, and a clock tick sends
// the server only the rectangle of the glyph that changed. Works on Qt's own X connection; on
// any other platform, or on a window whose pixels are not 32-bit little-endian (A)RGB, it
// reports that it cannot be used and the caller paints the toolkit's way. Where the server
// shares memory with the program (MIT-SHM: a local server, XWayland) the pixels are copied into
// a shared segment and only a short request travels; elsewhere they go through the connection.
namespace X11Window {

/// A picture of `size` (premultiplied ARGB32, rows without padding) in memory the X server
/// reads as well: PixelUpload::put of it sends only where the pixels are, none of the pixels.
/// A null picture where the server cannot share memory with the program. The server may read
/// a rectangle some moments after it was put: pixels changed in the meantime reach the window
/// with that put, and their own put follows.
QImage sharedPicture(QSize size);

class PixelUpload {
public:
    PixelUpload() = default;
    PixelUpload(const PixelUpload&) = delete;
    PixelUpload& operator=(const PixelUpload&) = delete;
    ~PixelUpload();

    /// Whether pixels can be put into `window` (created, an X window of depth 24 or 32 with
    /// 32-bit pixels in the byte order of premultiplied ARGB32). Asks the server once per
    /// native window.
    bool supports(QWindow* window);

    /// Puts `pixels` (premultiplied ARGB32, device pixels) with their top-left corner at `at`
    /// (device pixels of `window`) and flushes. Large pictures travel in bands that fit the
    /// server's request size. Does nothing unless `supports(window)`.
    void put(QWindow* window, const QImage& pixels, QPoint at) {
        put(window, pixels, pixels.rect(), at);
    }
    /// The same for the rectangle `part` of `picture` alone (which it must lie in), read from
    /// the picture where it is: no copy of the rectangle is made first.
    void put(QWindow* window, const QImage& picture, const QRect& part, QPoint at);

    /// Bytes of the shared segment: a whole label of the default size, or a dozen ticks.
    static constexpr std::size_t kSharedBytes = 512 * 1024;

private:
    void release();
    /// Whether the shared segment is there, attaching it on first use.
    bool sharedReady();
    bool putShared(const QImage& picture, const QRect& part, QPoint at);
    bool putFromSharedPicture(const QImage& picture, const QRect& part, QPoint at);
    void dropShared();

    std::uint32_t m_window = 0; // the native window m_gc was made for
    std::uint32_t m_gc = 0;
    std::uint8_t m_depth = 0;
    bool m_supported = false;

    enum class Shared { Unknown, Attached, Unavailable };
    Shared m_shared = Shared::Unknown;
    std::uint32_t m_segment = 0; // the server's name of it
    void* m_sharedBytes = nullptr;
    SharedRing m_ring{kSharedBytes};
};

} // namespace X11Window
