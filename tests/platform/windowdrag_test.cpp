/*
 * Plays scripted pointer steps into a WindowDrag and records what it asks of its hooks. A press
 * only arms the drag; held motion far enough from the press point starts a move, which goes to the
 * window system if startSystemMove accepts it and otherwise through moveTo. A release, or motion
 * reported without the button, ends it, and later motion does nothing until a new press.
 */
#include "platform/windowdrag.h"

#include <QList>
#include <QPoint>

#include <gtest/gtest.h>

namespace {

// One thing the pointer does.
struct Step {
    enum Kind { Press, Motion, End } kind;
    QPoint at;
    // False stands for motion that arrives with the button up, which is how a missed release is
    // noticed; Press and End steps ignore it.
    bool held = true;
};

struct Case {
    const char* name;
    bool systemMove; // whether the window system moves the window itself
    std::vector<Step> steps;
    // Each entry is the pointer less the (10, 5) grab offset: motion to (102, 100) puts the corner
    // at (92, 95).
    QList<QPoint> moves; // where the window's corner was put, in order
    // Compared only in rows where systemMove is true; the 0 in the others does not say that the
    // hook went uncalled.
    int systemStarts;
    int cancels;
    // A press alone does not count as moving: the one-pixel tremble ends with the button down and
    // still expects false.
    bool movingAtEnd;
};

// A press at (100, 100), 10 and 5 pixels into the window.
const Step kPress{Step::Press, QPoint(100, 100)};

const Case kCases[] = {
    {"a quick click then motion without the button",
     false,
     {kPress,
      {Step::End, {}},
      {Step::Motion, {140, 130}, false},
      {Step::Motion, {180, 160}, false}},
     {},
     0,
     0,
     false},
    {"a click whose release was missed, then motion without the button",
     false,
     {kPress, {Step::Motion, {140, 130}, false}, {Step::Motion, {180, 160}, true}},
     {},
     0,
     0,
     false},
    {"motion reported held after the release",
     false,
     {kPress, {Step::End, {}}, {Step::Motion, {140, 130}, true}},
     {},
     0,
     0,
     false},
    {"a tremble of one pixel is no move",
     false,
     {kPress, {Step::Motion, {101, 100}}},
     {},
     0,
     0,
     false},
    {"a move follows the held button and ends at the release",
     false,
     {kPress,
      {Step::Motion, {102, 100}},
      {Step::Motion, {130, 120}},
      {Step::End, {}},
      {Step::Motion, {200, 200}, false}},
     {QPoint(92, 95), QPoint(120, 115)},
     0,
     0,
     false},
    {"a move ends when motion comes without the button",
     false,
     {kPress,
      {Step::Motion, {110, 100}},
      {Step::Motion, {150, 100}, false},
      {Step::Motion, {190, 100}, true}},
     {QPoint(100, 95)},
     0,
     0,
     false},
    {"a new press starts afresh from its own point",
     false,
     {kPress,
      {Step::Motion, {110, 100}},
      {Step::Press, {300, 300}},
      {Step::Motion, {301, 300}},
      {Step::Motion, {310, 300}}},
     {QPoint(100, 95), QPoint(300, 295)},
     0,
     0,
     true},
    {"the window system's move is cancelled at the release",
     true,
     {kPress, {Step::Motion, {110, 100}}, {Step::Motion, {150, 100}}, {Step::End, {}}},
     {},
     1,
     1,
     false},
    {"the window system's move is cancelled by motion without the button",
     true,
     {kPress, {Step::Motion, {110, 100}}, {Step::Motion, {150, 100}, false}, {Step::End, {}}},
     {},
     1,
     1,
     false},
    {"a click asks the window system for nothing",
     true,
     {kPress, {Step::End, {}}, {Step::Motion, {150, 100}, false}},
     {},
     0,
     0,
     false},
};

} // namespace

TEST(WindowDrag, MovesOnlyWhileTheButtonIsHeldAndEndsAtEveryRelease) {
    for (const Case& c : kCases) {
        QList<QPoint> moves;
        int starts = 0, cancels = 0;
        WindowDrag::Hooks hooks;
        hooks.moveTo = [&](QPoint p) { moves << p; };
        // The answer decides who moves the window: true leaves it to the window system and moves
        // stays empty, false makes the drag call moveTo.
        hooks.startSystemMove = [&] {
            ++starts;
            return c.systemMove;
        };
        hooks.cancelSystemMove = [&] { ++cancels; };
        WindowDrag drag(hooks);
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Press: drag.press(s.at, QPoint(10, 5)); break;
            case Step::Motion: drag.motion(s.at, s.held); break;
            case Step::End: drag.end(); break;
            }
        }
        EXPECT_EQ(moves, c.moves) << c.name;
        // Where the window system will not move the window, it is asked once per move.
        if (c.systemMove) {
            EXPECT_EQ(starts, c.systemStarts) << c.name;
        }
        // Holds for every row: a move made through moveTo cancels nothing, and a system move
        // already ended by motion without the button is not cancelled again by the End after it.
        EXPECT_EQ(cancels, c.cancels) << c.name;
        EXPECT_EQ(drag.moving(), c.movingAtEnd) << c.name;
    }
}
