#include "platform/x11window.h"

// Builds without the X libraries: a label window without hints or shapes, drawn as if a
// compositor ran.
namespace X11Window {

bool available() {
    return false;
}
RequestBatch::RequestBatch() = default;
RequestBatch::~RequestBatch() = default;
void prefetchAtoms() {}
void setDesktopWidgetHints(QWindow*) {}
void withServerHeld(const std::function<void()>& change) {
    change();
}
void setInputShape(QWindow*, const QRegion&) {}
void changeInputShape(QWindow*, const QRect&, const QRegion&) {}
void growInputShape(QWindow*, const QRegion&) {}
void setBoundingShape(QWindow*, const QRegion&) {}
void takeFocus(QWindow*, unsigned long) {}
void cancelSystemMove(QWindow*) {}
std::optional<QPoint> screenPosition(QWindow*) {
    return std::nullopt;
}
bool compositorRunning() {
    return true;
}
QImage rootBackground(const QRect&) {
    return {};
}
QColor rootBackgroundMeanColour() {
    return {};
}

class CompositorWatch::Filter {};
CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent) {}
CompositorWatch::~CompositorWatch() = default;

} // namespace X11Window
