#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>

#include <functional>
#include <optional>

class QWindow;

// The X11 side of the label window: the hints that make it a desktop widget rather than an
// application window, its input and bounding shapes, and the presence of a compositing manager.
// Qt offers none of these; they go to the X server through Qt's own connection. On any other
// platform (Wayland without XWayland, the offscreen platform of the tests) every call does
// nothing and the compositor counts as present, so callers need no platform checks.
namespace X11Window {

/// Whether the program talks to an X server.
bool available();

/// While one is open, the shape and pixel calls below (and PixelUpload's) leave their requests
/// in the connection's buffer, and the outermost one sends them when it closes: a frame's
/// shapes and pixels then cost one write and one wake of the X server, not one each.
class RequestBatch {
public:
    RequestBatch();
    ~RequestBatch();
    RequestBatch(const RequestBatch&) = delete;
    RequestBatch& operator=(const RequestBatch&) = delete;
};

/// Asks the X server for every atom the functions below use, without waiting for the answers:
/// called early in the start-up, the answers are there by the time the label window needs them
/// instead of costing a round trip each.
void prefetchAtoms();

/// Keeps `window` out of the task list, the pager and the window switcher, on every workspace
/// (sticky, _NET_WM_DESKTOP 0xFFFFFFFF) and on the desktop through "show desktop" (the splash
/// window type, under the window managers that treat it so: DesktopWidgetHintsFor says which).
/// Call it before the window is mapped, where the properties are
/// written for the window manager to read at the map, and again after, where the window manager
/// is asked by messages (a withdrawn window loses its states, so each show needs it again), and
/// after Qt rewrote the window type (any change of the window's flags).
void setDesktopWidgetHints(QWindow* window);

/// Runs `change` with the X server serving this program alone, so that no other client (the
/// window manager above all) sees a window between the steps of `change`.
void withServerHeld(const std::function<void()>& change);

/// The region of `window` (in its device-independent pixels) that receives the pointer; clicks
/// elsewhere go to whatever lies below.
void setInputShape(QWindow* window, const QRegion& region);
/// Changes the input region of `window` only within `area`, to `region` (which lies in it):
/// the X server then redoes only that part, not every rectangle of the label's outline.
void changeInputShape(QWindow* window, const QRect& area, const QRegion& region);
/// Adds `region` to the input region of `window`: one request where a change is two.
void growInputShape(QWindow* window, const QRegion& region);
/// The region of `window` that is drawn at all; an empty region leaves nothing of it on the
/// screen (never the plain rectangle, which without a compositor is an opaque box).
void setBoundingShape(QWindow* window, const QRegion& region);

/// Gives `window` the keyboard focus itself, for a click at X time `timestamp` (0: now). Window
/// managers that keep the label through "show desktop" (it has the splash type there) do not
/// hand the focus to such windows when asked, but accept a client focusing its own window.
void takeFocus(QWindow* window, unsigned long timestamp);

/// Ends a window-manager move of `window` that the manager may still be waiting to grab the
/// pointer for (the button went up before it did), so that the window is not left stuck to the
/// pointer.
void cancelSystemMove(QWindow* window);

/// Where the top-left corner of `window` is on the screen (device-independent pixels), as the X
/// server has it. Qt's own idea can lag behind: a window manager that reparents the window
/// makes Qt see one more move, to the corner of the new parent. Empty where there is no X server
/// or no such window.
std::optional<QPoint> screenPosition(QWindow* window);

/// Whether a compositing manager runs on the program's screen (it owns _NET_WM_CM_S<n>).
bool compositorRunning();

/// The desktop background under `area` (root coordinates, device pixels): the root window's
/// background picture where a wallpaper setter published one. Null when it cannot be read.
QImage rootBackground(const QRect& area);
/// The mean colour of the root window's background picture; invalid when there is none.
QColor rootBackgroundMeanColour();

/// Reports when a compositing manager starts or stops on the program's screen.
class CompositorWatch : public QObject {
    Q_OBJECT
public:
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;
    bool running() const { return m_running; }

signals:
    void changed(bool running);

private:
    class Filter;
    Filter* m_filter = nullptr;
    bool m_running = true;
    friend class Filter;
};

} // namespace X11Window
