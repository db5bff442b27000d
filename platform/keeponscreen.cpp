#include "platform/keeponscreen.h"

#include "platform/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

bool KeepOnScreen(QWidget& window, const QRect& visiblePart) {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QRect visible = visiblePart.isEmpty()
                              ? window.frameGeometry()
                              : visiblePart.translated(window.geometry().topLeft());
    const QPoint offset = KeepOnScreenOffset(visible, areas);
    if (offset.isNull())
        return false;
    window.move(window.pos() + offset);
    return true;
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
