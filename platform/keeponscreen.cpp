/*
 * Moves windows back onto the available screen areas and tells a caller when those areas may have
 * changed. KeepOnScreen() does the move, and KeepOnScreenOnceFramed() repeats it through a filter
 * object that waits for the window's first exposure. WatchScreens() passes on the signals of the
 * present screens and of those added later.
 */
#include "platform/keeponscreen.h"

#include "platform/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

bool KeepOnScreen(QWidget& window, const QRect& visiblePart) {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    // The areas are in desktop coordinates, while visiblePart counts from the window's contents
    // without the frame: a part at (10, 5) in a window whose geometry starts at (100, 200) lies at
    // (110, 205).
    const QRect visible = visiblePart.isEmpty()
                              ? window.frameGeometry()
                              : visiblePart.translated(window.geometry().topLeft());
    const QPoint offset = KeepOnScreenOffset(visible, areas);
    if (offset.isNull())
        return false;
    // pos() includes the frame, as move() expects, so the offset shifts frame and contents alike.
    window.move(window.pos() + offset);
    return true;
}

namespace {

// Waits for the first exposure of a window, then fits the window with its frame.
class FramedFit : public QObject {
public:
    // A child of the window handle, so a filter that never sees an exposure is freed with it.
    FramedFit(QWidget& widget, QWindow& window) : QObject(&window), m_widget(&widget) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // The frame's extents come before the exposure; Qt reads them once events are done.
            QPointer<QWidget> widget = m_widget;
            QTimer::singleShot(0, widget, [widget] {
                if (widget && widget->isVisible())
                    KeepOnScreen(*widget);
            });
            // Removed at once because deleteLater() leaves the filter alive until the event loop
            // runs, and another exposure before that would schedule a second fit.
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

} // namespace

void KeepOnScreenOnceFramed(QWidget& window) {
    // A window already exposed gets no filter, which would otherwise wait for a later exposure.
    if (QWindow* handle = window.windowHandle(); handle && !handle->isExposed())
        new FramedFit(window, *handle);
}

namespace {

void watchScreen(QObject* context, QScreen* screen, const std::function<void()>& changed) {
    QObject::connect(screen, &QScreen::geometryChanged, context, changed);
    QObject::connect(screen, &QScreen::availableGeometryChanged, context, changed);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, context, changed);
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, context, changed);
}

} // namespace

void WatchScreens(QObject* context, std::function<void()> changed) {
    auto* app = qGuiApp;
    if (!app)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(context, screen, changed);
    // A screen that comes or goes is seen once the list of screens has settled.
    auto later = [context, changed] {
        QMetaObject::invokeMethod(context, changed, Qt::QueuedConnection);
    };
    QObject::connect(app, &QGuiApplication::screenAdded, context,
                     [context, changed, later](QScreen* s) {
                         watchScreen(context, s, changed);
                         later();
                     });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, [later](QScreen*) { later(); });
}
