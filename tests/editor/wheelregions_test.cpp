/*
 * Checks how a wheel movement is turned into a step of one control of the editor. WheelAccumulator
 * adds raw deltas up to notches, and WheelHitTest takes a point and a direction and returns the
 * scroll target, the arrow and the number of steps, or nothing. The hit test asks for rectangles
 * and visibility through two callbacks, so FakeEditor can stand in for real widgets. Regions are
 * tried in a fixed order, and which panel is shown decides which of the later ones are tried at
 * all.
 */
#include "editor/wheelregions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// An editor laid out as the test wants: rectangles by control, the shown controls.
struct FakeEditor {
    // A control without an entry here is reported as having no rectangle, so erasing an entry
    // takes its region out of the test.
    std::map<WheelControl, QRect> rects;
    std::set<WheelControl> shown;
    // The callbacks capture this, so they see later changes to rects and shown but must not
    // outlive the editor.
    WheelControls controls() const {
        return {[this](WheelControl c) -> std::optional<QRect> {
                    const auto it = rects.find(c);
                    return it == rects.end() ? std::nullopt : std::optional<QRect>(it->second);
                },
                [this](WheelControl c) { return shown.count(c) > 0; }};
    }
    std::optional<WheelStep> at(QPoint p, int direction = 1) const {
        return WheelHitTest(controls(), p, direction);
    }
};

TEST(IsOverTest, AllFourEdgesCount) {
    // IsOver counts x + width and y + height as inside, so 40 and 60 are hits. QRect's own right()
    // and bottom() are one less, 39 and 59, so QRect::contains would reject them.
    const QRect r(10, 20, 30, 40); // x 10..40, y 20..60 as a window rectangle
    struct Case {
        QPoint p;
        bool over;
    };
    const Case cases[] = {
        {{10, 20}, true}, {{40, 60}, true},  {{40, 20}, true},  {{10, 60}, true},  {{25, 40}, true},
        {{9, 40}, false}, {{41, 40}, false}, {{25, 19}, false}, {{25, 61}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOver(r, c.p), c.over) << c.p.x() << "," << c.p.y();
    // A second monitor left of and above the primary one.
    EXPECT_TRUE(IsOver(QRect(-300, -200, 50, 20), QPoint(-250, -180)));
    // The right edge is -300 + 50 = -250, so -249 is just outside. The next check makes sure that
    // a sign is not lost on the way.
    EXPECT_FALSE(IsOver(QRect(-300, -200, 50, 20), QPoint(-249, -180)));
    EXPECT_FALSE(IsOver(QRect(-300, -200, 50, 20), QPoint(250, 180)));
}

TEST(WheelHitTestTest, FirstRegionInTheFixedOrderWins) {
    // Every region of the list covers the same point; removing the winner each time must hand
    // the notch to the next in order.
    const std::vector<std::pair<WheelControl, WheelStep>> order = {
        {WheelControl::framFntSize, {WheelTarget::scrlFontSize, kArrowUpLeft, 1}},
        {WheelControl::framBorder, {WheelTarget::scrlBorder, kArrowUpLeft, 1}},
        {WheelControl::scrlShadowX, {WheelTarget::scrlShadowX, kArrowDownRight, 1}},
        {WheelControl::scrlShadowY, {WheelTarget::scrlShadowY, kArrowUpLeft, 1}},
        {WheelControl::txtShadowY, {WheelTarget::scrlShadowY, kArrowUpLeft, 1}},
        {WheelControl::scrlTrans, {WheelTarget::scrlTrans, kArrowDownRight, 1}},
        {WheelControl::scrlTransAll, {WheelTarget::scrlTransAll, kArrowDownRight, 1}},
        {WheelControl::scrlColor0, {WheelTarget::scrlColor0, kArrowDownRight, 1}},
        {WheelControl::scrlColor1, {WheelTarget::scrlColor1, kArrowDownRight, 1}},
        {WheelControl::scrlColor2, {WheelTarget::scrlColor2, kArrowDownRight, 1}},
        {WheelControl::scrlLuma, {WheelTarget::scrlLuma, kArrowDownRight, 1}},
        {WheelControl::txtColor0, {WheelTarget::scrlColor0, kArrowDownRight, 1}},
        {WheelControl::txtColor1, {WheelTarget::scrlColor1, kArrowDownRight, 1}},
        {WheelControl::txtColor2, {WheelTarget::scrlColor2, kArrowDownRight, 1}},
        {WheelControl::txtLuma, {WheelTarget::scrlLuma, kArrowDownRight, 1}},
        {WheelControl::picClrSet, {WheelTarget::hueMarker, kArrowDownRight, 1}},
        {WheelControl::picHue, {WheelTarget::hueMarker, kArrowDownRight, 1}},
    };
    FakeEditor editor;
    // The last regions of the list belong to the colour panel, and picHue, for one, gives no step
    // unless this panel is shown.
    editor.shown = {WheelControl::framColorColour};
    for (const auto& [control, step] : order)
        editor.rects[control] = QRect(0, 0, 100, 100);
    for (const auto& [control, step] : order) {
        EXPECT_EQ(editor.at({50, 50}), step) << int(control);
        editor.rects.erase(control);
    }
    // With the last rectangle erased nothing covers the point, and the result is empty instead of
    // a default target.
    EXPECT_EQ(editor.at({50, 50}), std::nullopt);
}

TEST(WheelHitTestTest, TexturePanelOrderAndTheGallery) {
    FakeEditor editor;
    editor.shown = {WheelControl::framColorTexture, WheelControl::scrlTexture,
                    WheelControl::framColorColour}; // the colour panel is not asked then
    const std::vector<std::pair<WheelControl, WheelTarget>> order = {
        {WheelControl::scrlHue0, WheelTarget::scrlHue0},
        {WheelControl::scrlHue1, WheelTarget::scrlHue1},
        {WheelControl::scrlHue2, WheelTarget::scrlHue2},
        {WheelControl::scrlHue3, WheelTarget::scrlHue3},
        {WheelControl::txtHue0, WheelTarget::scrlHue0},
        {WheelControl::txtHue1, WheelTarget::scrlHue1},
        {WheelControl::txtHue2, WheelTarget::scrlHue2},
        {WheelControl::txtHue3, WheelTarget::scrlHue3},
    };
    for (const auto& [control, target] : order)
        editor.rects[control] = QRect(0, 0, 100, 100);
    // These two cover the same point and are never erased, so the empty result after the loop
    // proves that the colour panel is skipped while the texture panel is shown.
    editor.rects[WheelControl::scrlColor0] = QRect(0, 0, 100, 100);
    editor.rects[WheelControl::picHue] = QRect(0, 0, 100, 100);
    for (const auto& [control, target] : order) {
        // Direction -1 reverses the arrow: these bars move up or left here, where direction 1
        // would move them down or right.
        EXPECT_EQ(editor.at({50, 50}, -1), (WheelStep{target, kArrowUpLeft, 1})) << int(control);
        editor.rects.erase(control);
    }
    EXPECT_EQ(editor.at({50, 50}), std::nullopt);

    editor.rects[WheelControl::framTexture0] = QRect(200, 0, 180, 197);
    editor.rects[WheelControl::txtHue0] = QRect(200, 0, 180, 197); // the gallery decides first
    // (380, 197) is the bottom right corner, 200 + 180 and 0 + 197, and edges count as inside. The
    // gallery moves two steps per notch, unlike the single step of the other controls.
    EXPECT_EQ(editor.at({380, 197}, 1), (WheelStep{WheelTarget::scrlTexture, kArrowUpLeft, 2}));
    EXPECT_EQ(editor.at({300, 100}, -1), (WheelStep{WheelTarget::scrlTexture, kArrowDownRight, 2}));
    editor.shown.erase(WheelControl::scrlTexture);
    // With the gallery's scroll bar hidden the result is empty, although txtHue0 covers the same
    // point: the gallery ends the search even when it can't scroll.
    EXPECT_EQ(editor.at({300, 100}), std::nullopt);
}

TEST(WheelHitTestTest, MainRegionsComeBeforeEitherPanelAndDirectionsFollowTheBar) {
    FakeEditor editor;
    editor.shown = {WheelControl::framColorColour};
    editor.rects[WheelControl::framFntSize] = QRect(0, 0, 100, 50);
    editor.rects[WheelControl::scrlTrans] = QRect(0, 50, 100, 20);
    // This covers the two regions above as well, so a hue step within them would show that the
    // order is broken.
    editor.rects[WheelControl::picHue] = QRect(0, 0, 100, 100);
    // Away from the user: vertical bars up, horizontal bars right, the marker right.
    EXPECT_EQ(editor.at({10, 10}, 1), (WheelStep{WheelTarget::scrlFontSize, kArrowUpLeft, 1}));
    EXPECT_EQ(editor.at({10, 10}, -1), (WheelStep{WheelTarget::scrlFontSize, kArrowDownRight, 1}));
    EXPECT_EQ(editor.at({10, 50}, 1), (WheelStep{WheelTarget::scrlFontSize, kArrowUpLeft, 1}))
        << "the frame's bottom edge is still the frame";
    // The frame ends at y = 50, which it shares with scrlTrans and wins by coming first. One pixel
    // lower only scrlTrans and picHue are left, and scrlTrans comes first.
    EXPECT_EQ(editor.at({10, 51}, 1), (WheelStep{WheelTarget::scrlTrans, kArrowDownRight, 1}));
    // scrlTrans reaches down to 50 + 20 = 70, so at y = 80 only picHue is under the pointer.
    EXPECT_EQ(editor.at({10, 80}, 1), (WheelStep{WheelTarget::hueMarker, kArrowDownRight, 1}));
    EXPECT_EQ(editor.at({10, 80}, -1), (WheelStep{WheelTarget::hueMarker, kArrowUpLeft, 1}));
    editor.shown.clear(); // neither panel shown: the pads do nothing
    EXPECT_EQ(editor.at({10, 80}, 1), std::nullopt);
    EXPECT_EQ(editor.at({10, 10}, 1), (WheelStep{WheelTarget::scrlFontSize, kArrowUpLeft, 1}));
}

TEST(WheelHitTestTest, ShadowXBoxIsNotARegion) {
    FakeEditor editor;
    editor.rects[WheelControl::scrlShadowY] = QRect(0, 0, 10, 10);
    EXPECT_EQ(editor.at({50, 50}), std::nullopt); // nothing under the pointer
    editor.rects[WheelControl::txtShadowY] = QRect(40, 40, 20, 20);
    // The box alone is enough: it steps the scrlShadowY bar even though the bar itself lies
    // elsewhere.
    EXPECT_EQ(editor.at({50, 50}, 1), (WheelStep{WheelTarget::scrlShadowY, kArrowUpLeft, 1}));
}

// A notch is due when deltas in one direction add up to 120, and what is left over is then
// dropped. In 60, 50, 30, 100 the sum reaches 140 at the third event and gives a notch; if the
// spare 20 were kept, the final 100 would make 120 and give a second one.
TEST(WheelAccumulatorTest, OneNotchPerEventAtMostAndSmallDeltasAddUp) {
    struct Case {
        std::vector<int> deltas;
        std::vector<int> notches;
    };
    const Case cases[] = {
        {{120, 120, -120}, {1, 1, -1}},
        {{960}, {1}},        // one flick, one notch
        {{960, 15}, {1, 0}}, // and nothing carried over
        {{15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {{60, 50, 30, 100}, {0, 0, 1, 0}},
        {{100, -30, -90}, {0, 0, -1}}, // turning back starts afresh
        {{-119, -1}, {0, -1}},
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh accumulator, because an unfinished sum would carry over into the
        // next one.
        WheelAccumulator a;
        std::vector<int> got;
        for (int d : c.deltas)
            got.push_back(a.add(d));
        EXPECT_EQ(got, c.notches) << ::testing::PrintToString(c.deltas);
    }
    WheelAccumulator a;
    a.add(100);
    a.reset();
    // Without the reset the sum would be 100 + 20 = 120 and give a notch.
    EXPECT_EQ(a.add(20), 0);
}

} // namespace
