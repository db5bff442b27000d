#include "app/glyphanchor.h"

namespace {

// The anchor along one axis, doubled so that a middle between pixels needs no rounding: 0 holds
// the low edge, 1 the middle, 2 the high edge.
int doubledAnchor(int low, int high, int align) {
    switch (align) {
    case 1: return low + high;
    case 2: return 2 * high;
    default: return 2 * low;
    }
}

int shiftAlong(int lowBefore, int highBefore, int lowAfter, int highAfter, int align) {
    const int doubled =
        doubledAnchor(lowBefore, highBefore, align) - doubledAnchor(lowAfter, highAfter, align);
    // The window sits on whole pixels: a middle that moves by half a pixel leaves it where it
    // is, so that growing by a pixel and shrinking back by it return to the same place.
    return doubled / 2;
}

} // namespace

QPoint GlyphAnchorShift(const QRect& before, const QRect& after, int alignment, int lineAlignment) {
    if (before.isEmpty() || after.isEmpty())
        return {};
    return QPoint(
        shiftAlong(before.left(), before.right(), after.left(), after.right(), alignment),
        shiftAlong(before.top(), before.bottom(), after.top(), after.bottom(), lineAlignment));
}
