#include "platform/dialogplacement.h"

#include <algorithm>

namespace {

constexpr int kGap = 8;

// `x` moved as little as needed for a span of `length` from it to lie within [low, high].
int slide(int x, int length, int low, int high) {
    return std::max(low, std::min(x, high + 1 - length));
}

} // namespace

QPoint PlaceBeside(const QRect& anchor, const QSize& size, const QRect& available) {
    auto fits = [&](const QPoint& p) { return available.contains(QRect(p, size)); };
    // Along the anchor's other edge the window slides so that it stays inside `available`.
    auto slideY = [&](int y) {
        return slide(y, size.height(), available.top(), available.bottom());
    };
    auto slideX = [&](int x) {
        return slide(x, size.width(), available.left(), available.right());
    };
    const QPoint candidates[] = {
        {anchor.right() + 1 + kGap, slideY(anchor.top())},
        {anchor.left() - kGap - size.width(), slideY(anchor.top())},
        {slideX(anchor.right() + 1 - size.width()), anchor.bottom() + 1 + kGap},
        {slideX(anchor.right() + 1 - size.width()), anchor.top() - kGap - size.height()},
    };
    for (const QPoint& p : candidates)
        if (fits(p))
            return p;
    return {slideX(anchor.left()), slideY(anchor.top())};
}

QPoint PlaceClearOf(const QPoint& wanted, const QSize& size, const QRect& keepClear,
                    const QRect& available) {
    if (keepClear.isEmpty() || size.isEmpty())
        return wanted;
    // Where the dialog is seen: a stored place off the screen is brought onto it.
    const QPoint seen =
        available.isEmpty()
            ? wanted
            : QPoint(slide(wanted.x(), size.width(), available.left(), available.right()),
                     slide(wanted.y(), size.height(), available.top(), available.bottom()));
    if (!QRect(seen, size).intersects(keepClear))
        return wanted;
    return PlaceBeside(keepClear, size, available);
}
