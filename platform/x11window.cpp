#include "platform/x11window.h"

#include "platform/desktopwidgethints.h"
#include "platform/x11requests.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace X11Window {

xcb_connection_t* connection() {
    // Asked for several times a frame: Qt finds the interface by its name and a dynamic cast,
    // so the answer is kept for as long as the application object is the same.
    static const QGuiApplication* askedOf = nullptr;
    static xcb_connection_t* known = nullptr;
    if (qGuiApp != askedOf) {
        askedOf = qGuiApp;
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        known = x11 ? x11->connection() : nullptr;
    }
    return known;
}

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// The screen number of $DISPLAY: the program's windows and the compositor's selection live there.
int screenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return screen;
}

xcb_screen_t* screen(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = screenNumber(); it.rem && n > 0; --n)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

// The atoms this file uses. Each lookup is a round trip to the X server, and the label asks for
// a dozen of them before its first frame: they are asked for all at once (prefetchAtoms) and
// kept, since an atom never changes while the server runs.
enum class Atom {
    WmWindowType,
    WmWindowTypeSplash,
    WmState,
    WmStateSkipTaskbar,
    WmStateSkipPager,
    WmStateSticky,
    WmDesktop,
    WmMoveResize,
    SupportingWmCheck,
    WmName,
    Utf8String,
    IcccmState,
    RootPixmap,
    EsetRootPixmap,
    CompositorSelection,
    Count
};

QByteArray atomName(Atom a) {
    switch (a) {
    case Atom::WmWindowType: return "_NET_WM_WINDOW_TYPE";
    case Atom::WmWindowTypeSplash: return "_NET_WM_WINDOW_TYPE_SPLASH";
    case Atom::WmState: return "_NET_WM_STATE";
    case Atom::WmStateSkipTaskbar: return "_NET_WM_STATE_SKIP_TASKBAR";
    case Atom::WmStateSkipPager: return "_NET_WM_STATE_SKIP_PAGER";
    case Atom::WmStateSticky: return "_NET_WM_STATE_STICKY";
    case Atom::WmDesktop: return "_NET_WM_DESKTOP";
    case Atom::WmMoveResize: return "_NET_WM_MOVERESIZE";
    case Atom::SupportingWmCheck: return "_NET_SUPPORTING_WM_CHECK";
    case Atom::WmName: return "_NET_WM_NAME";
    case Atom::Utf8String: return "UTF8_STRING";
    case Atom::IcccmState: return "WM_STATE";
    case Atom::RootPixmap: return "_XROOTPMAP_ID";
    case Atom::EsetRootPixmap: return "ESETROOT_PMAP_ID";
    case Atom::CompositorSelection: return "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    case Atom::Count: break;
    }
    return {};
}

class AtomCache {
public:
    // Sends the requests for every atom not asked for yet; their replies are read when used.
    void prefetch(xcb_connection_t* c) {
        use(c);
        for (size_t i = 0; i < kCount; ++i)
            request(c, i);
    }

    xcb_atom_t get(xcb_connection_t* c, Atom a) {
        use(c);
        const auto i = static_cast<size_t>(a);
        if (!m_known[i]) {
            request(c, i);
            auto r = reply(xcb_intern_atom_reply(c, m_cookies[i], nullptr));
            m_asked[i] = false;
            m_known[i] = r != nullptr;
            m_atoms[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return m_atoms[i];
    }

private:
    static constexpr size_t kCount = static_cast<size_t>(Atom::Count);

    // Atoms belong to one server: another connection starts afresh.
    void use(xcb_connection_t* c) {
        if (c == m_connection)
            return;
        // Requests still out on the old connection have no reply to wait for here.
        m_connection = c;
        m_asked.fill(false);
        m_known.fill(false);
    }

    void request(xcb_connection_t* c, size_t i) {
        if (m_known[i] || m_asked[i])
            return;
        const QByteArray name = atomName(static_cast<Atom>(i));
        m_cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData());
        m_asked[i] = true;
    }

    xcb_connection_t* m_connection = nullptr;
    std::array<xcb_intern_atom_cookie_t, kCount> m_cookies{};
    std::array<xcb_atom_t, kCount> m_atoms{};
    std::array<bool, kCount> m_asked{}, m_known{};
};

// The user-interface thread is the only one that talks to the X server here.
AtomCache& atoms() {
    static AtomCache cache;
    return cache;
}

xcb_atom_t atom(xcb_connection_t* c, Atom a) {
    return atoms().get(c, a);
}

xcb_atom_t compositorSelection(xcb_connection_t* c) {
    return atom(c, Atom::CompositorSelection);
}

xcb_window_t windowId(QWindow* window) {
    return window ? static_cast<xcb_window_t>(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

// A client message to the window manager about `window`, as the window-manager hints
// conventions ask for changes to a mapped window.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
    xcb_screen_t* s = screen(c);
    if (!s)
        return;
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    int i = 0;
    for (uint32_t v : data)
        ev.data.data32[i++] = v;
    xcb_send_event(c, 0, s->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

bool isMapped(xcb_connection_t* c, xcb_window_t window) {
    auto attrs =
        reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
}

std::vector<xcb_rectangle_t> deviceRectangles(QWindow* window, const QRegion& region) {
    const qreal ratio = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(region.rectCount()));
    for (const QRect& r : region) {
        // Whole device pixels that a scaled pixel touches, so that nothing visible drops out.
        const int left = static_cast<int>(std::floor(r.left() * ratio));
        const int top = static_cast<int>(std::floor(r.top() * ratio));
        const int right = static_cast<int>(std::ceil((r.right() + 1) * ratio));
        const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) * ratio));
        rects.push_back({static_cast<int16_t>(left), static_cast<int16_t>(top),
                         static_cast<uint16_t>(right - left), static_cast<uint16_t>(bottom - top)});
    }
    return rects;
}

void setShape(QWindow* window, const QRegion& region, xcb_shape_kind_t kind,
              xcb_shape_op_t op = XCB_SHAPE_SO_SET) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = windowId(window);
    if (!c || !id)
        return;
    const std::vector<xcb_rectangle_t> rects = deviceRectangles(window, region);
    xcb_shape_rectangles(c, op, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
    flushRequests(c);
}

// Pixels of a 24- or 32-bit Z image as 0xffRRGGBB (the server's usual little-endian BGRX).
QImage imageFromReply(xcb_get_image_reply_t* r, int width, int height) {
    if (!r || r->depth < 24)
        return {};
    const int length = xcb_get_image_data_length(r);
    if (length < width * height * 4)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(r);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data + size_t(y) * width * 4, size_t(width) * 4);
    return image;
}

struct RootPicture {
    xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
    QRect rect;
};

// The background picture a wallpaper setter published on the root window.
RootPicture rootPicture(xcb_connection_t* c) {
    xcb_screen_t* s = screen(c);
    if (!s)
        return {};
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    for (const Atom name : {Atom::RootPixmap, Atom::EsetRootPixmap}) {
        auto prop = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, s->root, atom(c, name), XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4)
            continue;
        const xcb_pixmap_t pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(prop.get()));
        auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
        if (!geometry || geometry->depth < 24)
            continue;
        return {pixmap, QRect(0, 0, geometry->width, geometry->height)};
    }
    return {};
}

QImage readPixmap(xcb_connection_t* c, xcb_pixmap_t pixmap, const QRect& r) {
    auto image = reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, static_cast<int16_t>(r.x()),
                      static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                      static_cast<uint16_t>(r.height()), ~0u),
        nullptr));
    return imageFromReply(image.get(), r.width(), r.height());
}

QColor meanColour(xcb_connection_t* c, const RootPicture& picture) {
    if (!picture.pixmap || picture.rect.isEmpty())
        return {};
    // A few dozen rows across the picture say enough about its colour.
    const int rows = std::min(picture.rect.height(), 48);
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int i = 0; i < rows; ++i) {
        const int y = picture.rect.height() * i / rows;
        const QImage row = readPixmap(c, picture.pixmap, QRect(0, y, picture.rect.width(), 1));
        if (row.isNull())
            return {};
        const auto* px = reinterpret_cast<const QRgb*>(row.constScanLine(0));
        for (int x = 0; x < row.width(); ++x) {
            red += qRed(px[x]);
            green += qGreen(px[x]);
            blue += qBlue(px[x]);
            ++count;
        }
    }
    if (count == 0)
        return {};
    return QColor(int(red / count), int(green / count), int(blue / count));
}

} // namespace

bool available() {
    return connection() != nullptr;
}

namespace {
int openBatches = 0; // the GUI thread's alone, as is the connection's use here
} // namespace

RequestBatch::RequestBatch() {
    ++openBatches;
}

RequestBatch::~RequestBatch() {
    if (--openBatches == 0)
        if (xcb_connection_t* c = connection())
            xcb_flush(c);
}

void flushRequests(xcb_connection_t* c) {
    if (openBatches == 0)
        xcb_flush(c);
}

namespace {

// The atoms of a list property of `window` (empty when unset), asked for with
// requestAtomList so that several requests share one round trip.
xcb_get_property_cookie_t requestAtomList(xcb_connection_t* c, xcb_window_t window,
                                          xcb_atom_t property) {
    return xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 64);
}

std::vector<xcb_atom_t> atomList(xcb_connection_t* c, xcb_get_property_cookie_t request) {
    std::vector<xcb_atom_t> atoms;
    auto current = reply(xcb_get_property_reply(c, request, nullptr));
    if (current && current->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        atoms.assign(values, values + xcb_get_property_value_length(current.get()) / 4);
    }
    return atoms;
}

// The splash type first: the one type that Openbox and xfwm4 both keep on the desktop through
// "show desktop", undecorated, out of the window switcher, at the place the program asks for
// and in the stacking layer its above/below states say. The types Qt wrote stay behind it for
// window managers that know no splash windows. Qt itself cannot be asked for it: its splash
// screens run a nested event loop on every show.
void setSplashType(xcb_connection_t* c, xcb_window_t window, std::vector<xcb_atom_t> types) {
    const xcb_atom_t type = atom(c, Atom::WmWindowType);
    const xcb_atom_t splash = atom(c, Atom::WmWindowTypeSplash);
    if (!types.empty() && types.front() == splash)
        return;
    types.erase(std::remove(types.begin(), types.end(), splash), types.end());
    types.insert(types.begin(), splash);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(types.size()), types.data());
}

// The types Qt wrote, without a splash type an earlier window manager was given.
void dropSplashType(xcb_connection_t* c, xcb_window_t window, std::vector<xcb_atom_t> types) {
    const xcb_atom_t splash = atom(c, Atom::WmWindowTypeSplash);
    const auto end = std::remove(types.begin(), types.end(), splash);
    if (end == types.end())
        return;
    types.erase(end, types.end());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, Atom::WmWindowType),
                        XCB_ATOM_ATOM, 32, static_cast<uint32_t>(types.size()), types.data());
}

// The name the window manager publishes on its check window; empty when none runs. A manager
// may be replaced while the program runs, so it is asked each time the hints are set.
QString windowManagerName(xcb_connection_t* c) {
    xcb_screen_t* s = screen(c);
    if (!s)
        return {};
    auto check = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, s->root, atom(c, Atom::SupportingWmCheck), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) < 4)
        return {};
    const xcb_window_t wm = *static_cast<xcb_window_t*>(xcb_get_property_value(check.get()));
    auto name = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, wm, atom(c, Atom::WmName), atom(c, Atom::Utf8String), 0, 64),
        nullptr));
    if (!name || name->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

DesktopWidgetHints hintsFor(xcb_connection_t* c) {
    return DesktopWidgetHintsFor(windowManagerName(c));
}

} // namespace

void prefetchAtoms() {
    if (xcb_connection_t* c = connection()) {
        atoms().prefetch(c);
        xcb_flush(c);
    }
}

namespace {

// Asks the window manager again, by messages, for the hints of a window once it has taken the
// window on (it writes WM_STATE then): KWin reads no desktop from a window it maps and ignores
// messages about a window it does not manage yet, and the map and the take-on are apart.
class TakeOnWatch : public QAbstractNativeEventFilter {
public:
    static TakeOnWatch& instance() {
        static TakeOnWatch* watch = [] {
            auto* w = new TakeOnWatch;
            // Ends with the application: it never removes itself before.
            qGuiApp->installNativeEventFilter(w);
            return w;
        }();
        return *watch;
    }

    void expect(xcb_window_t id, QWindow* window) { m_windows[id] = window; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (m_windows.empty() || type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
        xcb_connection_t* c = connection();
        if (!c || notify->state != XCB_PROPERTY_NEW_VALUE ||
            notify->atom != atom(c, Atom::IcccmState))
            return false;
        const auto it = m_windows.find(notify->window);
        if (it == m_windows.end())
            return false;
        const QPointer<QWindow> window = it->second;
        m_windows.erase(it);
        if (window && window->isVisible())
            setDesktopWidgetHints(window);
        // Qt reads WM_STATE for itself.
        return false;
    }

private:
    std::map<xcb_window_t, QPointer<QWindow>> m_windows;
};

} // namespace

void setDesktopWidgetHints(QWindow* window) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = windowId(window);
    if (!c || !id)
        return;
    const xcb_atom_t state = atom(c, Atom::WmState);
    const xcb_atom_t wanted[] = {atom(c, Atom::WmStateSkipTaskbar), atom(c, Atom::WmStateSkipPager),
                                 atom(c, Atom::WmStateSticky)};
    const xcb_atom_t desktop = atom(c, Atom::WmDesktop);
    const uint32_t allDesktops = 0xFFFFFFFFu;
    // What the window has now, all asked for before any answer is waited for.
    const xcb_get_property_cookie_t types = requestAtomList(c, id, atom(c, Atom::WmWindowType));
    const xcb_get_window_attributes_cookie_t attributes = xcb_get_window_attributes(c, id);
    const xcb_get_property_cookie_t states = requestAtomList(c, id, state);
    const DesktopWidgetHints hints = hintsFor(c);
    if (hints.splashType)
        setSplashType(c, id, atomList(c, types));
    else
        dropSplashType(c, id, atomList(c, types));
    auto attrs = reply(xcb_get_window_attributes_reply(c, attributes, nullptr));
    const bool mapped = attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
    std::vector<xcb_atom_t> current = atomList(c, states);

    if (mapped) {
        constexpr uint32_t add = 1;
        const uint32_t source = hints.messageSource;
        sendToRoot(c, id, state, {add, wanted[0], wanted[1], source});
        sendToRoot(c, id, state, {add, wanted[2], 0, source});
        sendToRoot(c, id, desktop, {allDesktops, source});
    } else {
        // The states Qt wrote (above, say) stay; ours are added to them.
        for (xcb_atom_t a : wanted)
            if (std::find(current.begin(), current.end(), a) == current.end())
                current.push_back(a);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(current.size()), current.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
        if (hints.askAgainWhenTakenOn)
            TakeOnWatch::instance().expect(id, window);
    }
    xcb_flush(c);
}

void withServerHeld(const std::function<void()>& change) {
    xcb_connection_t* c = connection();
    if (!c) {
        change();
        return;
    }
    xcb_grab_server(c);
    change();
    xcb_ungrab_server(c);
    xcb_flush(c);
}

void setInputShape(QWindow* window, const QRegion& region) {
    setShape(window, region, XCB_SHAPE_SK_INPUT);
}

void changeInputShape(QWindow* window, const QRect& area, const QRegion& region) {
    // Both requests in one write.
    const RequestBatch batch;
    setShape(window, QRegion(area), XCB_SHAPE_SK_INPUT, XCB_SHAPE_SO_SUBTRACT);
    if (!region.isEmpty())
        setShape(window, region, XCB_SHAPE_SK_INPUT, XCB_SHAPE_SO_UNION);
}

void growInputShape(QWindow* window, const QRegion& region) {
    if (!region.isEmpty())
        setShape(window, region, XCB_SHAPE_SK_INPUT, XCB_SHAPE_SO_UNION);
}

void setBoundingShape(QWindow* window, const QRegion& region) {
    // No rectangles at all is a shape too: a label with nothing strong enough to show (all of
    // it fainter than the shape's threshold, or no glyph drawn yet) shows nothing.
    setShape(window, region, XCB_SHAPE_SK_BOUNDING);
}

void takeFocus(QWindow* window, unsigned long timestamp) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = windowId(window);
    if (!c || !id || !isMapped(c, id))
        return;
    // A focus request older than the last focus change is ignored by the server, so a stale
    // click never steals the focus back.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id,
                        timestamp ? static_cast<xcb_timestamp_t>(timestamp)
                                  : xcb_timestamp_t(XCB_CURRENT_TIME));
    xcb_flush(c);
}

void cancelSystemMove(QWindow* window) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = windowId(window);
    if (!c || !id)
        return;
    constexpr uint32_t cancel = 11; // _NET_WM_MOVERESIZE_CANCEL
    sendToRoot(c, id, atom(c, Atom::WmMoveResize), {0, 0, cancel, 1, 1});
    xcb_flush(c);
}

std::optional<QPoint> screenPosition(QWindow* window) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = windowId(window);
    xcb_screen_t* s = c ? screen(c) : nullptr;
    if (!s || !id)
        return std::nullopt;
    auto where = reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, s->root, 0, 0), nullptr));
    if (!where)
        return std::nullopt;
    const qreal ratio = window->devicePixelRatio();
    return QPoint(qRound(where->dst_x / ratio), qRound(where->dst_y / ratio));
}

bool compositorRunning() {
    xcb_connection_t* c = connection();
    if (!c)
        return true;
    auto owner = reply(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, compositorSelection(c)), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

QImage rootBackground(const QRect& area) {
    xcb_connection_t* c = connection();
    if (!c || area.isEmpty())
        return {};
    const RootPicture picture = rootPicture(c);
    const QRect readable = area.intersected(picture.rect);
    if (!picture.pixmap || readable.isEmpty())
        return {};
    const QImage part = readPixmap(c, picture.pixmap, readable);
    if (part.isNull())
        return {};
    if (readable == area)
        return part;
    // Beyond the picture's edge the desktop shows its mean colour.
    QImage image(area.size(), QImage::Format_RGB32);
    const QColor mean = meanColour(c, picture);
    image.fill(mean.isValid() ? mean : QColor(Qt::black));
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(image.scanLine(readable.y() - area.y() + y) + (readable.x() - area.x()) * 4,
                    part.constScanLine(y), size_t(part.width()) * 4);
    return image;
}

QColor rootBackgroundMeanColour() {
    xcb_connection_t* c = connection();
    return c ? meanColour(c, rootPicture(c)) : QColor();
}

class CompositorWatch::Filter : public QAbstractNativeEventFilter {
public:
    Filter(CompositorWatch& watch, xcb_connection_t* c) : m_watch(watch) {
        m_selection = compositorSelection(c);
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        xcb_screen_t* s = screen(c);
        if (!ext || !ext->present || !s)
            return;
        // The version comes first, as the extension asks; the watch and the look-up of the
        // present owner (after the watch, so that no change falls between them) follow it
        // before any reply is waited for: one round trip for the three.
        const xcb_xfixes_query_version_cookie_t version = xcb_xfixes_query_version(c, 5, 0);
        xcb_xfixes_select_selection_input(
            c, s->root, m_selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        m_owner = xcb_get_selection_owner(c, m_selection);
        m_ownerAsked = true;
        if (reply(xcb_xfixes_query_version_reply(c, version, nullptr)))
            m_notify = ext->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    }

    // Whether a compositor runs as the watch begins.
    bool runningAtStart(xcb_connection_t* c) {
        if (!m_ownerAsked)
            return compositorRunning();
        m_ownerAsked = false;
        auto owner = reply(xcb_get_selection_owner_reply(c, m_owner, nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (m_notify < 0 || type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != m_notify)
            return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(ev);
        if (notify->selection != m_selection)
            return false;
        const bool running = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                             notify->owner != XCB_WINDOW_NONE;
        if (running != m_watch.m_running) {
            m_watch.m_running = running;
            emit m_watch.changed(running);
        }
        // Qt watches the same selection for itself.
        return false;
    }

private:
    CompositorWatch& m_watch;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    int m_notify = -1;
    xcb_get_selection_owner_cookie_t m_owner{};
    bool m_ownerAsked = false;
};

CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    m_filter = new Filter(*this, c);
    qGuiApp->installNativeEventFilter(m_filter);
    m_running = m_filter->runningAtStart(c);
}

CompositorWatch::~CompositorWatch() {
    if (m_filter && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_filter);
    delete m_filter;
}

} // namespace X11Window
