// Window measures kept and made ahead on a thread of their own: the same as measured here.
#include "render/windowmeasures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expectSame(const WindowMeasure& a, const WindowMeasure& b) {
    EXPECT_EQ(a.metrics.size, b.metrics.size);
    EXPECT_EQ(a.metrics.italicShift, b.metrics.italicShift);
    EXPECT_EQ(a.metrics.drawnFamily, b.metrics.drawnFamily);
    EXPECT_EQ(a.fontName, b.fontName);
}

WindowMeasureKey keyOf(const QString& family, int style, float size, double dpi = 96) {
    return {family,          size, bool(style & 1),   bool(style & 2),
            bool(style & 4), dpi,  kMeasuringTemplate};
}

} // namespace

// The thread's font system matches and measures as the calling thread's: every family, style,
// size and resolution gives the same window, face and recorded name.
TEST(WindowMeasuresAhead, MadeOnTheThreadAsMadeHere) {
    WindowMeasuresAhead ahead;
    std::vector<WindowMeasureKey> keys;
    for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Serif"),
                                  QStringLiteral("Arial"), QStringLiteral("Quillon No Such Font")})
        for (int style = 0; style < 8; ++style)
            for (float size : {8.f, 13.3f, 151.f, 250.f})
                keys.push_back(keyOf(family, style, size, style == 5 ? 144 : 96));
    // In small asks, as a drag makes them, so that one thread after another measures.
    for (size_t first = 0; first < keys.size(); first += 2) {
        ahead.ask({keys.begin() + first, keys.begin() + std::min(first + 2, keys.size())});
        ahead.settle();
        for (size_t i = first; i < std::min(first + 2, keys.size()); ++i) {
            SCOPED_TRACE(qPrintable(keys[i].fontName + u' ' + QString::number(i)));
            const std::optional<WindowMeasure> made = ahead.take(keys[i]);
            ASSERT_TRUE(made);
            expectSame(*made, MeasureWindowOf(keys[i]));
            EXPECT_FALSE(ahead.take(keys[i])) << "handed over once";
        }
    }
    EXPECT_EQ(ahead.made(), int(keys.size()));
    EXPECT_GT(int(keys.size()), WindowMeasuresAhead::kMeasuresPerThread);
}

TEST(WindowMeasuresAhead, WhatWasNotAskedForIsNotThere) {
    WindowMeasuresAhead ahead;
    EXPECT_FALSE(ahead.take(keyOf(QStringLiteral("Liberation Sans"), 0, 40)));
    ahead.ask({keyOf(QStringLiteral("Liberation Sans"), 0, 41)});
    ahead.settle();
    EXPECT_FALSE(ahead.take(keyOf(QStringLiteral("Liberation Sans"), 0, 42)));
    EXPECT_FALSE(ahead.take(keyOf(QStringLiteral("Liberation Sans"), 1, 41)));
    EXPECT_TRUE(ahead.take(keyOf(QStringLiteral("Liberation Sans"), 0, 41)));
}

// A drag of the font size, one way and back at several paces: with measures ahead only the
// first sizes are measured on the calling thread, and every measure is the one made here.
TEST(WindowMeasures, DragIsMeasuredAheadWithTheSameResults) {
    struct Drag {
        float from, pace;
        int steps;
    };
    for (const Drag& drag : {Drag{150, 1, 70}, Drag{300, -3, 20}, Drag{60, 0.5f, 10}}) {
        for (const bool aheadOn : {false, true}) {
            SCOPED_TRACE(QString::number(drag.pace).toStdString() + (aheadOn ? " ahead" : ""));
            WindowMeasures measures;
            measures.setMeasureAhead(aheadOn);
            LabelStyle style;
            style.fontName = QStringLiteral("Arial");
            style.fontItalic = true;
            std::vector<float> sizes;
            for (int i = 0; i < drag.steps; ++i)
                sizes.push_back(drag.from + drag.pace * i);
            for (int i = drag.steps - 2; i >= 0; --i)
                sizes.push_back(sizes[size_t(i)]); // and back: these are kept
            for (float size : sizes) {
                style.fontSize = size;
                LabelStyle fresh = style;
                const LabelWindowMetrics m = measures.measure(style, 96, kMeasuringTemplate);
                const LabelWindowMetrics expected = MeasureLabelWindow(fresh, 96);
                EXPECT_EQ(m.size, expected.size) << size;
                EXPECT_EQ(m.italicShift, expected.italicShift) << size;
                EXPECT_EQ(m.drawnFamily, expected.drawnFamily) << size;
                EXPECT_EQ(style.fontName, fresh.fontName) << size;
                if (measures.ahead())
                    measures.ahead()->settle();
            }
            // Without, every size once and those the kept measures lost on the way back.
            if (aheadOn)
                EXPECT_EQ(measures.measuredHere(), 2);
            else
                EXPECT_GE(measures.measuredHere(), drag.steps);
        }
    }
}

// A change of anything but the size is no drag: nothing is measured ahead for it.
TEST(WindowMeasures, OnlySizeChangesAreFollowed) {
    WindowMeasures measures;
    measures.setMeasureAhead(true);
    LabelStyle style;
    style.fontSize = 100;
    measures.measure(style, 96, kMeasuringTemplate);
    style.fontBold = true;
    measures.measure(style, 96, kMeasuringTemplate);
    measures.measure(style, 120, kMeasuringTemplate);
    style.fontSize = 140; // a jump, not a drag's pace
    measures.measure(style, 120, kMeasuringTemplate);
    measures.ahead()->settle();
    EXPECT_EQ(measures.ahead()->made(), 0);
    EXPECT_EQ(measures.measuredHere(), 4);
}
