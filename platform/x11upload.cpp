#include "platform/x11upload.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace X11Window {

namespace {

xcb_connection_t* connection() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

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
    bool thirtyTwoBits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            thirtyTwoBits = it.data->bits_per_pixel == 32;
    if (!thirtyTwoBits)
        return false;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths))
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->red_mask == 0xff0000u && v.data->green_mask == 0xff00u &&
                           v.data->blue_mask == 0xffu;
    return false;
}

} // namespace

PixelUpload::~PixelUpload() {
    release();
}

void PixelUpload::release() {
    if (m_gc)
        if (xcb_connection_t* c = connection())
            xcb_free_gc(c, m_gc);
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

void PixelUpload::put(QWindow* window, const QImage& pixels, QPoint at) {
    if (pixels.isNull() || pixels.depth() != 32 || !supports(window))
        return;
    xcb_connection_t* c = connection();
    const int width = pixels.width();
    const size_t rowBytes = size_t(width) * 4;
    // A request holds its 24-byte head and whole rows, within the server's largest request.
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    const int bandRows =
        std::max(1, int(std::min<size_t>((maxBytes - 64) / rowBytes, size_t(pixels.height()))));
    std::vector<std::uint8_t> band;
    for (int top = 0; top < pixels.height(); top += bandRows) {
        const int rows = std::min(bandRows, pixels.height() - top);
        const std::uint8_t* data = pixels.constScanLine(top);
        if (size_t(pixels.bytesPerLine()) != rowBytes) {
            band.resize(rowBytes * size_t(rows));
            for (int y = 0; y < rows; ++y)
                std::memcpy(band.data() + rowBytes * size_t(y), pixels.constScanLine(top + y),
                            rowBytes);
            data = band.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, std::uint16_t(width),
                      std::uint16_t(rows), std::int16_t(at.x()), std::int16_t(at.y() + top), 0,
                      m_depth, std::uint32_t(rowBytes * size_t(rows)), data);
    }
    xcb_flush(c);
}

} // namespace X11Window
