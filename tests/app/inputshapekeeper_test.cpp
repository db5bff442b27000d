/*
 * Replays the requests of an InputShapeKeeper against a model of the region the X server would
 * hold. Timeline owns both sides: send applies a request to the model and counts it, and tick
 * reports a new digit, then checks that the model covers the digit and equals what the keeper
 * believes is held. Every request has to go through send, or the two sides drift apart. The tests
 * then follow the shape with the pointer away, with it inside, and after a change of the whole
 * shape.
 */
#include "app/inputshapekeeper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the X server makes of a request: the shape it then holds.
QRegion applied(const QRegion& server, const InputShapeKeeper::Request& request) {
    switch (request.kind) {
    case InputShapeKeeper::Request::None: return server;
    case InputShapeKeeper::Request::Set: return request.region;
    case InputShapeKeeper::Request::Replace:
        return server.subtracted(QRegion(request.area)).united(request.region);
    case InputShapeKeeper::Request::Grow: return server.united(request.region);
    }
    return server;
}

// A clock's last digit as cells: a fixed part (the other digits) and one of a few shapes in the
// digit's box, which the digits before it do not all cover.
const QRect kDigitBox(100, 0, 40, 60);
// Digits with the same remainder by 4 give the same shape, so 0 to 3 are the four distinct ones:
// digit 3 fills x 124 to 131 plus the bottom bar, and 7 repeats it.
QRegion digitShape(int digit) {
    QRegion shape(0, 0, 90, 60);
    shape += QRect(100 + (digit % 4) * 8, 0, 8, 60);
    if (digit % 2)
        shape += QRect(100, 52, 40, 8);
    return shape;
}

struct Timeline {
    InputShapeKeeper keeper;
    QRegion server;
    int requests = 0;

    void send(const InputShapeKeeper::Request& r) {
        // A request of kind None costs the server nothing and is not counted.
        requests += r.kind != InputShapeKeeper::Request::None;
        server = applied(server, r);
    }
    void tick(int digit) {
        send(keeper.changedWithin(kDigitBox, digitShape(digit).intersected(kDigitBox)));
        EXPECT_TRUE(digitShape(digit).subtracted(server).isEmpty())
            << "glyph cells that let clicks through after digit " << digit;
        EXPECT_EQ(keeper.held(), server);
    }
};

} // namespace

TEST(InputShapeKeeper, WithThePointerAwayTheShapeOnlyGrowsAndStopsChangingOnceEveryDigitWasShown) {
    Timeline t;
    t.send(t.keeper.wholeChanged(digitShape(0)));
    EXPECT_EQ(t.server, digitShape(0));
    for (int digit = 1; digit < 10; ++digit)
        t.tick(digit);
    const int afterFirstRound = t.requests;
    // One initial request plus one for each of nine ticks would be ten; repeated shapes must save
    // some.
    EXPECT_LT(afterFirstRound, 1 + 9);
    for (int digit = 0; digit < 10; ++digit)
        t.tick(digit);
    EXPECT_EQ(t.requests, afterFirstRound) << "a shape already holding every digit changed";
}

TEST(InputShapeKeeper, ThePointerComingOverBringsTheExactShapeBackAndKeepsItExactWhileThere) {
    Timeline t;
    t.send(t.keeper.wholeChanged(digitShape(0)));
    for (int digit = 1; digit < 4; ++digit)
        t.tick(digit);
    ASSERT_NE(t.server, digitShape(3)) << "nothing grown to take back";
    t.send(t.keeper.pointerEntered(digitShape(3)));
    EXPECT_EQ(t.server, digitShape(3));
    // Entering again with nothing grown asks for nothing.
    const int before = t.requests;
    t.send(t.keeper.pointerEntered(digitShape(3)));
    EXPECT_EQ(t.requests, before);
    for (int digit = 4; digit < 10; ++digit) {
        t.tick(digit);
        EXPECT_EQ(t.server, digitShape(digit)) << "cells without a glyph under the pointer";
    }
    // Gone again, it grows again.
    t.keeper.pointerLeft();
    t.tick(0);
    t.tick(1);
    // Growth starts from the exact shape of digit 9, the last one shown under the pointer.
    EXPECT_EQ(t.server, digitShape(9).united(digitShape(0)).united(digitShape(1)));
}

TEST(InputShapeKeeper, AWholeChangeSetsTheExactShapeWhereverThePointerIs) {
    for (bool inside : {false, true}) {
        Timeline t;
        t.send(t.keeper.wholeChanged(digitShape(0)));
        if (inside)
            t.send(t.keeper.pointerEntered(digitShape(0)));
        t.tick(1);
        t.tick(2);
        // Smaller than the fixed part of a digit, so growing alone could not produce it.
        const QRegion resized(0, 0, 50, 30);
        t.send(t.keeper.wholeChanged(resized));
        EXPECT_EQ(t.server, resized) << inside;
        EXPECT_EQ(t.keeper.pointerInside(), inside);
    }
}
