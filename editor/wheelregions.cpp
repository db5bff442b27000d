/*
 * Turns a pointer position and a wheel direction into a slider step, and raw wheel deltas into
 * notches. The tables pair a control under the pointer with the slider it moves; firstOf scans one
 * of them and the first match wins. WheelHitTest tries the main table, then the texture panel if
 * shown, otherwise the colour panel if shown. WheelAccumulator keeps its own running sum and
 * shares nothing with the hit test.
 */
#include "editor/wheelregions.h"

#include <array>
#include <cstdlib>

namespace {

// One row of a table. Control and target are separate because a text field or frame can stand for
// a slider beside it; vertical picks which of the two arrows a match gets.
struct Region {
    WheelControl control;
    WheelTarget target;
    bool vertical;
};

// The order matters: frames come before the controls they might overlap.
constexpr std::array kMainRegions = {
    Region{WheelControl::framFntSize, WheelTarget::scrlFontSize, true},
    Region{WheelControl::framBorder, WheelTarget::scrlBorder, true},
    Region{WheelControl::scrlShadowX, WheelTarget::scrlShadowX, false},
    Region{WheelControl::scrlShadowY, WheelTarget::scrlShadowY, true},
    Region{WheelControl::txtShadowY, WheelTarget::scrlShadowY, true},
    Region{WheelControl::scrlTrans, WheelTarget::scrlTrans, false},
    Region{WheelControl::scrlTransAll, WheelTarget::scrlTransAll, false},
};

constexpr std::array kTextureRegions = {
    Region{WheelControl::scrlHue0, WheelTarget::scrlHue0, false},
    Region{WheelControl::scrlHue1, WheelTarget::scrlHue1, false},
    Region{WheelControl::scrlHue2, WheelTarget::scrlHue2, false},
    Region{WheelControl::scrlHue3, WheelTarget::scrlHue3, false},
    Region{WheelControl::txtHue0, WheelTarget::scrlHue0, false},
    Region{WheelControl::txtHue1, WheelTarget::scrlHue1, false},
    Region{WheelControl::txtHue2, WheelTarget::scrlHue2, false},
    Region{WheelControl::txtHue3, WheelTarget::scrlHue3, false},
};

constexpr std::array kColourRegions = {
    Region{WheelControl::scrlColor0, WheelTarget::scrlColor0, false},
    Region{WheelControl::scrlColor1, WheelTarget::scrlColor1, false},
    Region{WheelControl::scrlColor2, WheelTarget::scrlColor2, false},
    Region{WheelControl::scrlLuma, WheelTarget::scrlLuma, false},
    Region{WheelControl::txtColor0, WheelTarget::scrlColor0, false},
    Region{WheelControl::txtColor1, WheelTarget::scrlColor1, false},
    Region{WheelControl::txtColor2, WheelTarget::scrlColor2, false},
    Region{WheelControl::txtLuma, WheelTarget::scrlLuma, false},
};

// A missing callback or a control without a rectangle counts as not under the pointer, so the scan
// goes on to the next row.
bool over(const WheelControls& c, WheelControl control, const QPoint& p) {
    const std::optional<QRect> r = c.screenRect ? c.screenRect(control) : std::nullopt;
    return r && IsOver(*r, p);
}

bool visible(const WheelControls& c, WheelControl control) {
    return c.isVisible && c.isVisible(control);
}

template <std::size_t N>
std::optional<WheelStep> firstOf(const std::array<Region, N>& regions, const WheelControls& c,
                                 const QPoint& p, int verticalArrow, int horizontalArrow) {
    for (const Region& r : regions)
        if (over(c, r.control, p))
            return WheelStep{r.target, r.vertical ? verticalArrow : horizontalArrow, 1};
    return std::nullopt;
}

} // namespace

bool IsOver(const QRect& rect, const QPoint& point) {
    // The far edge is left plus width, not QRect::right(), which is one less: left 10 and width 5
    // accept x from 10 to 15.
    return point.x() >= rect.left() && point.x() <= rect.left() + rect.width() &&
           point.y() >= rect.top() && point.y() <= rect.top() + rect.height();
}

std::optional<WheelStep> WheelHitTest(const WheelControls& c, const QPoint& p, int direction) {
    // Away from the user steps a vertical bar up and a horizontal bar right.
    const int vertical = direction < 0 ? kArrowDownRight : kArrowUpLeft;
    // The horizontal arrow is the opposite of the vertical one for the same turn. A direction of 0
    // is handled like +1.
    const int horizontal = direction < 0 ? kArrowUpLeft : kArrowDownRight;

    // These rows are tried without asking whether their controls are shown.
    if (auto step = firstOf(kMainRegions, c, p, vertical, horizontal))
        return step;
    // While the texture panel is shown, each path in this block returns, so the colour rows are
    // not reached.
    if (visible(c, WheelControl::framColorTexture)) {
        if (over(c, WheelControl::framTexture0, p)) {
            if (!visible(c, WheelControl::scrlTexture))
                return std::nullopt;
            return WheelStep{WheelTarget::scrlTexture, vertical, 2};
        }
        return firstOf(kTextureRegions, c, p, vertical, horizontal);
    }
    if (visible(c, WheelControl::framColorColour)) {
        if (auto step = firstOf(kColourRegions, c, p, vertical, horizontal))
            return step;
        // Tried after the colour rows, so a slider overlapping either picture takes the notch
        // first.
        if (over(c, WheelControl::picClrSet, p) || over(c, WheelControl::picHue, p))
            return WheelStep{WheelTarget::hueMarker, horizontal, 1};
    }
    return std::nullopt;
}

int WheelAccumulator::add(int delta) {
    // Must come before the sign test: 0 is not above 0, so it would pass for a reversal and clear
    // a positive partial turn.
    if (delta == 0)
        return 0;
    // A turn the other way starts afresh rather than first paying back the partial one.
    if ((delta > 0) != (m_sum > 0) && m_sum != 0)
        m_sum = 0;
    // Deltas of 50, 50 and 50 give 0, 0 and 1, and the 30 left over is lost. After 80, a delta of
    // -40 leaves -40, not 40.
    m_sum += delta;
    if (std::abs(m_sum) < kUnitsPerStep)
        return 0;
    const int notch = m_sum > 0 ? 1 : -1;
    m_sum = 0; // whatever is left of a big delta is dropped: one event, one notch
    return notch;
}
