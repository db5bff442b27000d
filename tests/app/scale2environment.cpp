#include <QByteArray>
#include <QtGlobal>

// Puts the whole test program on a screen of scale 2 before any test makes the application:
// ctest hands a discovered test only the first of several environment settings, so the scale
// cannot be left to it.
namespace {
const bool kScaleSet = [] {
    qputenv("QT_SCALE_FACTOR", QByteArray("2"));
    return true;
}();
} // namespace
