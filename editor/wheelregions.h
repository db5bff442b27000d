#pragma once

#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

// Where a mouse-wheel notch over the appearance editor goes: the editor's controls are tried in a
// fixed order and the first whose rectangle holds the pointer decides which slider moves, in
// which direction and by how many steps. A point on the right or bottom edge of a rectangle still
// counts. Nothing here knows widgets: the form (through EditorWheelFilter) answers where each
// control is and whether the two colour panels are shown.

/// The controls the hit test looks at, named as in the editor.
enum class WheelControl {
    framFntSize,
    framBorder,
    scrlShadowX,
    scrlShadowY,
    txtShadowY,
    scrlTrans,
    scrlTransAll,
    framColorTexture, ///< `framColor`(1), the texture panel
    framTexture0,     ///< `framTexture`(0), the gallery's window
    scrlTexture,
    scrlHue0,
    scrlHue1,
    scrlHue2,
    scrlHue3,
    txtHue0,
    txtHue1,
    txtHue2,
    txtHue3,
    framColorColour, ///< `framColor`(0), the colour panel
    scrlColor0,
    scrlColor1,
    scrlColor2,
    scrlLuma,
    txtColor0,
    txtColor1,
    txtColor2,
    txtLuma,
    picClrSet,
    picHue,
};

/// What a notch moves.
enum class WheelTarget {
    scrlFontSize,
    scrlBorder,
    scrlShadowX,
    scrlShadowY,
    scrlTrans,
    scrlTransAll,
    scrlTexture,
    scrlHue0,
    scrlHue1,
    scrlHue2,
    scrlHue3,
    scrlColor0,
    scrlColor1,
    scrlColor2,
    scrlLuma,
    hueMarker, ///< the colour marker `shpColor`, by one pixel
};

/// The scroll command of one arrow press: 0 the up or left arrow, 1 the down or right arrow.
inline constexpr int kArrowUpLeft = 0;
inline constexpr int kArrowDownRight = 1;

struct WheelStep {
    WheelTarget target;
    int arrow;     ///< kArrowUpLeft or kArrowDownRight (for the marker: left or right)
    int count = 1; ///< arrow presses; two for the gallery
    bool operator==(const WheelStep&) const = default;
};

/// The editor as the hit test sees it.
struct WheelControls {
    /// Screen rectangle of a control, or nothing when the editor has no such control.
    std::function<std::optional<QRect>(WheelControl)> screenRect;
    /// Whether a control is shown (asked for the two panels and `scrlTexture`).
    std::function<bool(WheelControl)> isVisible;
};

/// True when `point` lies in `rect`, all four edges included: the right edge is left + width and
/// the bottom edge top + height, as window rectangles have them.
bool IsOver(const QRect& rect, const QPoint& point);

/// The step for a notch at `point` (screen coordinates); `direction` is +1 when the wheel turns
/// away from the user, -1 towards. Nothing when the point is over none of the regions, or over
/// the gallery while its scroll bar is hidden.
std::optional<WheelStep> WheelHitTest(const WheelControls& controls, const QPoint& point,
                                      int direction);

/// Turns the wheel's deltas into notches: one notch per event at most, whatever its size, and
/// small deltas of high-resolution wheels and touchpads add up to 120 units first.
class WheelAccumulator {
public:
    static constexpr int kUnitsPerStep = 120;

    /// Adds one event's delta (eighths of a degree, positive away from the user); returns +1, -1
    /// for a notch or 0 for none yet.
    int add(int delta);
    /// Forgets a partial turn (the pointer moved to another control).
    void reset() { m_sum = 0; }

private:
    int m_sum = 0;
};
