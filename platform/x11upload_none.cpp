#include "platform/x11upload.h"

// Builds without the X libraries: nothing is put directly, the toolkit paints.
namespace X11Window {

QImage sharedPicture(QSize) {
    return {};
}
PixelUpload::~PixelUpload() = default;
void PixelUpload::release() {}
bool PixelUpload::supports(QWindow*) {
    return false;
}
void PixelUpload::put(QWindow*, const QImage&, const QRect&, QPoint) {}

} // namespace X11Window
