#include "app/glyphanchor.h"

#include <gtest/gtest.h>

TEST(GlyphAnchorShift, TheAlignedEdgeOrMiddleStaysWhereItWas) {
    // Glyphs at 300..499 x 40..99 grow to 100..499 x 20..119 in the resized window, as a larger
    // font draws them right-aligned and centred on the lines.
    const QRect before(300, 40, 200, 60);
    const QRect grown(100, 20, 400, 100);
    const struct {
        int alignment, lineAlignment;
        QPoint shift;
    } cases[] = {
        {0, 0, {200, 20}}, // left and top edges stay
        {1, 1, {100, 0}},  // the middles stay
        {2, 2, {0, -20}},  // right and bottom edges stay
        {2, 0, {0, 20}},   {0, 2, {200, -20}},
    };
    for (const auto& c : cases) {
        const QPoint shift = GlyphAnchorShift(before, grown, c.alignment, c.lineAlignment);
        EXPECT_EQ(shift, c.shift) << c.alignment << "/" << c.lineAlignment;
        // On the desktop (the window's corner moved by the shift) the anchor is where it was.
        const QRect shown = grown.translated(shift);
        if (c.alignment == 0) {
            EXPECT_EQ(shown.left(), before.left());
        } else if (c.alignment == 2) {
            EXPECT_EQ(shown.right(), before.right());
        }
        if (c.lineAlignment == 1) {
            EXPECT_EQ(shown.center().y(), before.center().y());
        }
    }
    // Growing by a pixel and shrinking back returns the centred window to its place.
    const QRect wider(300, 40, 201, 60);
    EXPECT_EQ(GlyphAnchorShift(before, wider, 1, 1) + GlyphAnchorShift(wider, before, 1, 1),
              QPoint(0, 0));
    EXPECT_EQ(GlyphAnchorShift(QRect(), grown, 2, 2), QPoint(0, 0)) << "nothing drawn before";
}
