/*
 * Each request is booked in m_held as it is returned, so callers must send them all, in order.
 */
#include "app/inputshapekeeper.h"

InputShapeKeeper::Request InputShapeKeeper::wholeChanged(const QRegion& exact) {
    m_held = exact;
    return {Request::Set, QRect(), exact};
}

InputShapeKeeper::Request InputShapeKeeper::changedWithin(const QRect& area,
                                                          const QRegion& exactWithin) {
    if (area.isEmpty())
        return {};
    if (m_pointerInside) {
        // An empty exactWithin clears the area.
        m_held = m_held.subtracted(QRegion(area)).united(exactWithin);
        return {Request::Replace, area, exactWithin};
    }
    // Cells the glyphs have left stay held, so m_held may exceed the exact region.
    const QRegion added = exactWithin.subtracted(m_held);
    if (added.isEmpty())
        return {};
    m_held += added;
    return {Request::Grow, QRect(), added};
}

InputShapeKeeper::Request InputShapeKeeper::pointerEntered(const QRegion& exact) {
    m_pointerInside = true;
    // Differs only if stale cells remain.
    if (m_held == exact)
        return {};
    m_held = exact;
    return {Request::Set, QRect(), exact};
}
