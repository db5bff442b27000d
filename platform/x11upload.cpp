/*
 * Puts rectangles of 32-bit QImages into X windows, trying up to three routes in turn. After
 * supports has prepared a graphics context for the native window, put first looks for a picture
 * whose own pixels lie in memory shared with the server, then copies into a shared ring segment,
 * and last sends the bytes through the connection in bands. A list of live shared pictures, common
 * to all uploads, ties sharedPicture to put, which finds a picture there by the address of its
 * pixels. Segments are marked for removal as soon as the server has answered the attach, so they
 * vanish with their last user.
 */
#include "platform/x11upload.h"

#include "platform/x11requests.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace X11Window {

namespace {

// xcb hands out replies allocated with malloc, which the caller must free. A null reply, as after
// an error, stays null and frees nothing.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> reply(T* r) {
    return std::unique_ptr<T, decltype(&std::free)>(r, &std::free);
}

// Whether pixels of `depth` are 32 bits each and `visual` keeps red, green and blue where
// ARGB32 has them, so that the picture's bytes go to the server as they are.
bool sameLayoutAsArgb32(xcb_connection_t* c, std::uint8_t depth, xcb_visualid_t visual) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // Stays false when the server lists no format for this depth. Depth 24 may be stored in 24 or
    // 32 bits per pixel, so the depth alone does not settle it.
    bool thirtyTwoBits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            thirtyTwoBits = it.data->bits_per_pixel == 32;
    if (!thirtyTwoBits)
        return false;
    // A visual that no screen lists ends in false. With the low byte first, a pixel 0xAARRGGBB
    // lies in memory as BB GG RR AA, which the three masks below describe.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths))
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->red_mask == 0xff0000u && v.data->green_mask == 0xff00u &&
                           v.data->blue_mask == 0xffu;
    return false;
}

// Attaches the shared segment `id`, which the program has attached already, to the server,
// read-only: the server's name of it, or 0. Either way the segment is then marked to go when the
// last one lets go of it, even if the program does not end well.
std::uint32_t attachSegment(xcb_connection_t* c, int id) {
    const std::uint32_t segment = xcb_generate_id(c);
    // The checked request waits for the server's answer, so the server has attached the segment,
    // or refused it, before the removal mark is set. Marking earlier could make the attach fail on
    // systems that refuse segments already marked.
    auto* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 1));
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        return 0;
    }
    return segment;
}

bool sharedMemoryOffered(xcb_connection_t* c) {
    // The extension data belongs to the connection and must not be freed. A null connection counts
    // as no shared memory, so callers need not test it first.
    const xcb_query_extension_reply_t* shm = c ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
    return shm && shm->present;
}

// The shared pictures alive now, by where their pixels start.
struct SharedPictureSegment {
    const uchar* bytes;
    std::uint32_t segment;
    xcb_connection_t* connection;
};
std::vector<const SharedPictureSegment*>& sharedPictures() {
    static std::vector<const SharedPictureSegment*> pictures;
    return pictures;
}

// QImage calls this when the last image sharing these pixels goes away. The detach is queued
// behind puts already made, and the server handles requests in order, so it reads their pixels
// first.
void releaseSharedPicture(void* info) {
    auto* picture = static_cast<SharedPictureSegment*>(info);
    // The entry must go before the memory does: a later mapping may get the same address and would
    // otherwise match a dead segment.
    std::erase(sharedPictures(), picture);
    // After the application object the connection is gone, and the server with it.
    if (connection() == picture->connection) {
        xcb_shm_detach(picture->connection, picture->segment);
        flushRequests(picture->connection);
    }
    ::shmdt(picture->bytes);
    delete picture;
}

} // namespace

QImage sharedPicture(QSize size) {
    xcb_connection_t* c = connection();
    if (size.isEmpty() || !sharedMemoryOffered(c))
        return {};
    // Widened before multiplying: 30000 by 30000 pixels take 3,600,000,000 bytes, more than an int
    // holds.
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* pixels = ::shmat(id, nullptr, 0);
    // shmat reports failure as -1, not null. The segment has no removal mark yet at this point, so
    // it is set here; after attachSegment, detaching is enough.
    if (pixels == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return {};
    }
    const std::uint32_t segment = attachSegment(c, id);
    if (!segment) {
        ::shmdt(pixels);
        return {};
    }
    auto* info = new SharedPictureSegment{static_cast<const uchar*>(pixels), segment, c};
    sharedPictures().push_back(info);
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), size.width() * 4,
                  QImage::Format_ARGB32_Premultiplied, &releaseSharedPicture, info);
}

PixelUpload::~PixelUpload() {
    release();
    dropShared();
}

bool PixelUpload::sharedReady() {
    if (m_shared != Shared::Unknown)
        return m_shared == Shared::Attached;
    // Set before trying, so that each early return below leaves it in place and later puts do not
    // try again.
    m_shared = Shared::Unavailable;
    xcb_connection_t* c = connection();
    if (!sharedMemoryOffered(c))
        return false;
    const int id = ::shmget(IPC_PRIVATE, kSharedBytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* bytes = ::shmat(id, nullptr, 0);
    if (bytes == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    // A server on another machine cannot attach it, which its error says once here.
    const std::uint32_t segment = attachSegment(c, id);
    if (!segment) {
        ::shmdt(bytes);
        return false;
    }
    m_segment = segment;
    m_sharedBytes = bytes;
    m_shared = Shared::Attached;
    return true;
}

void PixelUpload::dropShared() {
    if (m_shared != Shared::Attached)
        return;
    // Without a connection only the program's own mapping is left to undo.
    if (xcb_connection_t* c = connection()) {
        xcb_shm_detach(c, m_segment);
        xcb_flush(c);
    }
    ::shmdt(m_sharedBytes);
    m_sharedBytes = nullptr;
    m_shared = Shared::Unknown;
}

// Packs the rows of the part without gaps at the place the ring gives, then has the server read
// them from there. Returns false when the ring gives no place, and put falls back to the
// connection.
bool PixelUpload::putShared(const QImage& picture, const QRect& part, QPoint at) {
    const size_t rowBytes = size_t(part.width()) * 4;
    const std::optional<SharedRing::Place> place = m_ring.take(rowBytes * size_t(part.height()));
    if (!place)
        return false;
    xcb_connection_t* c = connection();
    // The server reads the segment when it gets to the request, not when it is sent: bytes an
    // earlier picture used are written only once it has read them all.
    if (place->syncFirst)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto* target = static_cast<std::uint8_t*>(m_sharedBytes) + place->offset;
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(target + rowBytes * size_t(y),
                    picture.constScanLine(part.top() + y) + size_t(part.left()) * 4, rowBytes);
    xcb_shm_put_image(c, m_window, m_gc, std::uint16_t(part.width()), std::uint16_t(part.height()),
                      0, 0, std::uint16_t(part.width()), std::uint16_t(part.height()),
                      std::int16_t(at.x()), std::int16_t(at.y()), m_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, std::uint32_t(place->offset));
    flushRequests(c);
    return true;
}

// Sends a request that points into the picture's own segment. A copy of the picture that was
// written to has moved to other memory, so its address is not in the list and false sends put on
// to the next route.
bool PixelUpload::putFromSharedPicture(const QImage& picture, const QRect& part, QPoint at) {
    xcb_connection_t* c = connection();
    const uchar* bits = picture.constBits();
    const auto shared =
        std::find_if(sharedPictures().begin(), sharedPictures().end(),
                     [&](const SharedPictureSegment* s) { return s->bytes == bits; });
    // The server works out row starts from the width in the request, so the stride must be exactly
    // four bytes per pixel. An image made over the same first byte with a longer stride is turned
    // away here.
    if (shared == sharedPictures().end() || (*shared)->connection != c ||
        picture.bytesPerLine() != qsizetype(picture.width()) * 4)
        return false;
    xcb_shm_put_image(c, m_window, m_gc, std::uint16_t(picture.width()),
                      std::uint16_t(picture.height()), std::uint16_t(part.left()),
                      std::uint16_t(part.top()), std::uint16_t(part.width()),
                      std::uint16_t(part.height()), std::int16_t(at.x()), std::int16_t(at.y()),
                      m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, (*shared)->segment, 0);
    flushRequests(c);
    return true;
}

void PixelUpload::release() {
    if (m_gc)
        if (xcb_connection_t* c = connection())
            xcb_free_gc(c, m_gc);
    // Clearing the window id makes the next supports ask the server again.
    m_gc = 0;
    m_window = 0;
    m_supported = false;
}

bool PixelUpload::supports(QWindow* window) {
    xcb_connection_t* c = connection();
    // winId() would create a native window that does not exist yet.
    if (!c || !window || !window->handle())
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // A refusal is remembered as well: m_window is set before the checks, and m_supported stays
    // false after release.
    if (id == m_window)
        return m_supported;
    release();
    m_window = id;
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    auto attributes =
        reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    if (!geometry || !attributes || (geometry->depth != 24 && geometry->depth != 32) ||
        !sameLayoutAsArgb32(c, geometry->depth, attributes->visual))
        return false;
    m_depth = geometry->depth;
    m_gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, m_gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    m_supported = true;
    return true;
}

// The local checks come first, since supports may wait for the server. It also sets m_window, m_gc
// and m_depth, which all three routes use.
void PixelUpload::put(QWindow* window, const QImage& picture, const QRect& part, QPoint at) {
    if (picture.isNull() || picture.depth() != 32 || part.isEmpty() ||
        !picture.rect().contains(part) || !supports(window))
        return;
    if (!sharedPictures().empty() && putFromSharedPicture(picture, part, at))
        return;
    if (sharedReady() && putShared(picture, part, at))
        return;
    xcb_connection_t* c = connection();
    const int width = part.width();
    const size_t rowBytes = size_t(width) * 4;
    // A request holds its 24-byte head and whole rows, within the server's largest request.
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    // The request limit counts 4-byte units. With 65535 units, 262140 bytes, and a part 400 pixels
    // wide, a row takes 1600 bytes and 163 rows fit, so 400 rows travel as 163, 163 and 74. At
    // least one row keeps the loop moving.
    const int bandRows =
        std::max(1, int(std::min<size_t>((maxBytes - 64) / rowBytes, size_t(part.height()))));
    // Rows that lie one after another in the picture go as they are.
    const bool contiguous = part.left() == 0 && size_t(picture.bytesPerLine()) == rowBytes;
    std::vector<std::uint8_t> band;
    for (int top = 0; top < part.height(); top += bandRows) {
        const int rows = std::min(bandRows, part.height() - top);
        const std::uint8_t* data = picture.constScanLine(part.top() + top);
        if (!contiguous) {
            // The buffer can be reused for the next band because xcb has copied or written the
            // data by the time xcb_put_image returns.
            band.resize(rowBytes * size_t(rows));
            for (int y = 0; y < rows; ++y)
                std::memcpy(band.data() + rowBytes * size_t(y),
                            picture.constScanLine(part.top() + top + y) + size_t(part.left()) * 4,
                            rowBytes);
            data = band.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, std::uint16_t(width),
                      std::uint16_t(rows), std::int16_t(at.x()), std::int16_t(at.y() + top), 0,
                      m_depth, std::uint32_t(rowBytes * size_t(rows)), data);
    }
    flushRequests(c);
}

} // namespace X11Window
