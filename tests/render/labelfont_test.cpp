// Which font name the appearance keeps when the system draws the label with another face.
#include "render/fontstandins.h"
#include "render/labelfont.h"
#include "render/labelrenderer.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* requested;
    const char* drawn; // the face this test system draws it with
    const char* kept;  // what stays in fontName
};

// Debian's fonts-liberation stands in for the Windows core fonts; the Windows names stay.
TEST(LabelFontName, StandInsKeepTheRequestedNameAndStrangersTakeTheDrawnFace) {
    const NameCase cases[] = {
        {"Arial", "Liberation Sans", "Arial"},
        {"Times New Roman", "Liberation Serif", "Times New Roman"},
        {"Courier New", "Liberation Mono", "Courier New"},
        {"Arimo", "Liberation Sans", "Arimo"},
        {"liberation sans", "Liberation Sans", "Liberation Sans"},
        {"DejaVu Sans", "DejaVu Sans", "DejaVu Sans"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.requested);
        LabelStyle s;
        s.fontName = QString::fromLatin1(c.requested);
        const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
        EXPECT_EQ(m.drawnFamily, QString::fromLatin1(c.drawn));
        EXPECT_EQ(s.fontName, QString::fromLatin1(c.kept));
    }
}

TEST(LabelFontName, FamilyThatDoesNotExistIsReplacedByTheFaceDrawn) {
    LabelStyle s;
    s.fontName = QStringLiteral("Quillon No Such Family");
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    ASSERT_FALSE(m.drawnFamily.isEmpty());
    EXPECT_NE(m.drawnFamily, QStringLiteral("Quillon No Such Family"));
    EXPECT_EQ(s.fontName, m.drawnFamily);
    LabelStyle again = s; // the replacement is stable
    MeasureLabelWindow(again, 96);
    EXPECT_EQ(again.fontName, s.fontName);
}

// A stand-in that is not of the requested design does not keep the name: Helvetica's clone
// drawing a request for Times New Roman would change the look.
TEST(LabelFontName, OnlyMetricTwinsCountAsStandIns) {
    EXPECT_EQ(RecordedFontName("Arial", "Liberation Sans", false), QStringLiteral("Arial"));
    EXPECT_EQ(RecordedFontName("Arial", "Nimbus Sans", false), QStringLiteral("Arial"));
    EXPECT_EQ(RecordedFontName("Times New Roman", "Liberation Sans", false),
              QStringLiteral("Liberation Sans"));
    EXPECT_EQ(RecordedFontName("Calibri", "Carlito", false), QStringLiteral("Calibri"));
    EXPECT_EQ(RecordedFontName("Calibri", "DejaVu Sans", false), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(RecordedFontName("Calibri", "DejaVu Sans", true), QStringLiteral("Calibri"));
    EXPECT_EQ(RecordedFontName("arial", "Arial", true), QStringLiteral("Arial"));
}

// Arial drawn by Liberation Sans gives the same window and the same pixels as asking for
// Liberation Sans itself.
TEST(LabelFontName, KeptNameDrawsWithTheStandIn) {
    LabelStyle arial;
    arial.labelText = QStringLiteral("-12°");
    LabelStyle liberation = arial;
    liberation.fontName = QStringLiteral("Liberation Sans");
    LabelRenderer a, b;
    const LabelWindowMetrics ma = MeasureLabelWindow(arial, 96);
    const LabelWindowMetrics mb = MeasureLabelWindow(liberation, 96);
    EXPECT_EQ(arial.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(ma.size, mb.size);
    EXPECT_EQ(a.RenderLabel(arial, {}, ma).image, b.RenderLabel(liberation, {}, mb).image);
}

} // namespace

// Outlines of a new size come from the kept face scaled; they must be those of a font the
// system makes for that size: same glyphs, places, paths and box.
TEST(LabelOutline, KeptFaceGivesTheOutlinesOfAFreshFont) {
    const QString texts[] = {QStringLiteral("-12°"), QStringLiteral("88:88:88"),
                             QStringLiteral("Ж+5°C"), QStringLiteral("a\u4e2d")};
    for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Serif"),
                                  QStringLiteral("Arial")}) {
        for (int style = 0; style < 8; ++style) {
            for (float size : {8.f, 13.3f, 97.f, 150.f, 151.f, 250.f, 999.f}) {
                SCOPED_TRACE(qPrintable(family + u' ' + QString::number(style) + u' ' +
                                        QString::number(size)));
                const QString drawn = ResolveFontFamily(family);
                const int fontStyle = ResolveFontStyle(drawn, style);
                for (const QString& text : texts) {
                    GlyphOutlines kept, fresh;
                    const QSizeF window(size * 6, size * 2);
                    const TextOutline a =
                        OutlineText(text, drawn, fontStyle, size, window, 2, 1, kept);
                    const TextOutline b =
                        OutlineTextFreshFont(text, drawn, fontStyle, size, window, 2, 1, fresh);
                    EXPECT_EQ(a.box, b.box) << qPrintable(text);
                    ASSERT_EQ(a.pieces.size(), b.pieces.size()) << qPrintable(text);
                    for (size_t i = 0; i < a.pieces.size(); ++i) {
                        EXPECT_EQ(a.pieces[i].key, b.pieces[i].key);
                        EXPECT_EQ(a.pieces[i].origin, b.pieces[i].origin);
                        EXPECT_TRUE(a.pieces[i].path == b.pieces[i].path) << qPrintable(text);
                    }
                }
            }
        }
    }
}
