/*
 * Picks one screen area for a window's visible part, by overlap first and by distance when nothing
 * overlaps, then works out the shift for each axis separately. Empty areas take no part in the
 * choice.
 */
#include "platform/screenfit.h"

#include <algorithm>
#include <limits>

namespace {

// Widened to 64 bits before multiplying, so that large rectangles cannot overflow int.
qint64 overlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// Squared distance between two rectangles (0 when they touch or overlap).
qint64 gapSquared(const QRect& a, const QRect& b) {
    const qint64 dx =
        std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy =
        std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

// The shift along one axis that brings [start, start + length) into [low, low + room).
int shiftInto(int start, int length, int low, int room) {
    if (length >= room || start < low)
        return low - start;
    // With start 1900, length 100, low 0 and room 1920 the end is 80 too far, so the shift is -80.
    const int overshoot = (start + length) - (low + room);
    return overshoot > 0 ? -overshoot : 0;
}

} // namespace

QPoint KeepOnScreenOffset(const QRect& visible, const QList<QRect>& areas) {
    if (visible.isEmpty())
        return {};
    const QRect* best = nullptr;
    qint64 bestOverlap = 0;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (const QRect& area : areas) {
        if (area.isEmpty())
            continue;
        if (area.contains(visible))
            return {};
        const qint64 overlap = overlapArea(visible, area);
        const qint64 gap = gapSquared(visible, area);
        // Distance counts only until some area overlaps; on a tie the earlier area in the list
        // stays chosen.
        if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap < bestGap)) {
            best = &area;
            bestOverlap = overlap;
            bestGap = gap;
        }
    }
    if (!best)
        return {};
    return {shiftInto(visible.left(), visible.width(), best->left(), best->width()),
            shiftInto(visible.top(), visible.height(), best->top(), best->height())};
}
