// The label's face taken from fontconfig's match and its file draws what Qt's own font matching
// draws, and drawing with it never makes Qt list every installed face.
#include "render/fontstandins.h"
#include "render/labelfont.h"
#include "render/labelrenderer.h"
#include "render/systemface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

// Qt's font database reads every installed face with one FcFontList over all families; a list
// of one family's faces names the family. Counting the lists without a family tells whether
// anything made Qt read its whole database.
namespace {
std::atomic<int> listsOfEveryFace{0};
}

extern "C" FcFontSet* FcFontList(FcConfig* config, FcPattern* pattern, FcObjectSet* objects) {
    using Real = FcFontSet* (*)(FcConfig*, FcPattern*, FcObjectSet*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "FcFontList"));
    FcChar8* family = nullptr;
    if (!pattern || FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch)
        ++listsOfEveryFace;
    return real(config, pattern, objects);
}

namespace {

// Every character the temperature and clock formats can show.
const QString kShownCharacters = QStringLiteral("0123456789+-.,:° C");

const char* const kFamilies[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono",
                                 "DejaVu Sans",     "DejaVu Serif",     "DejaVu Sans Mono"};

QFont qtFont(const QString& family, int style) {
    QFont font(family);
    font.setBold(style & kFontBold);
    font.setItalic(style & kFontItalic);
    return font;
}

// Whether two outlines are the same curve: the same elements at the same places (to a hundredth
// of a pixel, far below what antialiasing can show).
::testing::AssertionResult sameOutline(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount())
        return ::testing::AssertionFailure()
               << a.elementCount() << " elements against " << b.elementCount();
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element ea = a.elementAt(i);
        const QPainterPath::Element eb = b.elementAt(i);
        if (ea.type != eb.type || std::abs(ea.x - eb.x) > 0.01 || std::abs(ea.y - eb.y) > 0.01)
            return ::testing::AssertionFailure() << "element " << i << ": (" << ea.x << ", " << ea.y
                                                 << ") against (" << eb.x << ", " << eb.y << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(SystemFace, MatchesTheFaceQtDrawsAFamilyWith) {
    const char* const requested[] = {"Arial",       "Times New Roman", "Courier New",
                                     "DejaVu Sans", "dejavu serif",    "Quillon No Such Family"};
    for (const char* name : requested) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ResolveFontFamily(QString::fromLatin1(name)),
                  QFontInfo(QFont(QString::fromLatin1(name))).family());
    }
    EXPECT_TRUE(IsFontFamilyInstalled(QStringLiteral("liberation sans")));
    EXPECT_FALSE(IsFontFamilyInstalled(QStringLiteral("LiberationSans")));
    EXPECT_FALSE(IsFontFamilyInstalled(QStringLiteral("Arial Quillon")));
    EXPECT_FALSE(IsFontFamilyInstalled(QString()));
}

TEST(SystemFace, StylesAreThoseOfTheFamilysFaces) {
    for (const char* family : kFamilies) {
        SCOPED_TRACE(family);
        unsigned expected = 0;
        for (const QString& s : QFontDatabase::styles(QString::fromLatin1(family))) {
            const bool bold =
                QFontDatabase::weight(QString::fromLatin1(family), s) >= QFont::DemiBold;
            const bool italic = QFontDatabase::italic(QString::fromLatin1(family), s);
            expected |= 1u << ((bold ? kFontBold : 0) | (italic ? kFontItalic : 0));
        }
        EXPECT_EQ(SystemFamilyStyles(QString::fromLatin1(family)), expected);
    }
    EXPECT_EQ(SystemFamilyStyles(QStringLiteral("Quillon No Such Family")), 0u);
}

// The window is measured from the face's file exactly as from Qt's font of the same family.
TEST(SystemFace, WindowMeasuresAsWithQtsFont) {
    for (const char* family : kFamilies)
        for (int style = 0; style < 4; ++style)
            for (const float points : {8.0f, 11.0f, 24.5f, 150.0f})
                for (const double dpi : {96.0, 120.0, 192.0}) {
                    SCOPED_TRACE(::testing::Message() << family << " style " << style << " "
                                                      << points << " pt at " << dpi);
                    LabelStyle s;
                    s.fontName = QString::fromLatin1(family);
                    s.fontBold = style & kFontBold;
                    s.fontItalic = style & kFontItalic;
                    s.fontSize = points;
                    const LabelWindowMetrics m = MeasureLabelWindow(s, dpi);
                    QFont font = qtFont(s.fontName, style);
                    font.setPointSizeF(points);
                    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
                    device.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
                    device.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
                    const QFontMetricsF fm(font, &device);
                    EXPECT_EQ(m.size.width(),
                              std::lround(fm.horizontalAdvance(kMeasuringTemplate)));
                    EXPECT_EQ(m.size.height(), std::lround(fm.height()));
                    EXPECT_NEAR(m.italicShift,
                                s.fontItalic ? fm.horizontalAdvance(QStringLiteral(" ")) : 0, 1e-3);
                }
}

// Each glyph the formats can show has the outline and advance of Qt's face of that font.
TEST(SystemFace, GlyphOutlinesAreThoseOfQtsFace) {
    for (const char* family : kFamilies)
        for (int style = 0; style < 4; ++style)
            for (const int pixels : {9, 40, 200}) {
                SCOPED_TRACE(::testing::Message()
                             << family << " style " << style << " " << pixels << " px");
                const QRawFont mine = SystemFaceOf(QString::fromLatin1(family), style, pixels,
                                                   QFont::PreferNoHinting);
                ASSERT_TRUE(mine.isValid());
                QFont font = qtFont(QString::fromLatin1(family), style);
                font.setPixelSize(pixels);
                font.setHintingPreference(QFont::PreferNoHinting);
                font.setStyleStrategy(QFont::PreferOutline);
                const QRawFont qts = QRawFont::fromFont(font);
                EXPECT_EQ(mine.familyName(), qts.familyName());
                EXPECT_EQ(mine.styleName(), qts.styleName());
                const QList<quint32> glyphs = mine.glyphIndexesForString(kShownCharacters);
                ASSERT_EQ(glyphs, qts.glyphIndexesForString(kShownCharacters));
                const QList<QPointF> advances = mine.advancesForGlyphIndexes(glyphs);
                const QList<QPointF> theirs = qts.advancesForGlyphIndexes(glyphs);
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    SCOPED_TRACE(kShownCharacters.mid(i, 1).toStdString());
                    EXPECT_TRUE(
                        sameOutline(mine.pathForGlyph(glyphs[i]), qts.pathForGlyph(glyphs[i])));
                    EXPECT_NEAR(advances[i].x(), theirs[i].x(), 1e-3);
                }
                EXPECT_NEAR(mine.ascent(), qts.ascent(), 1e-3);
                EXPECT_NEAR(mine.descent(), qts.descent(), 1e-3);
            }
}

// A face the font engine would have to embolden or slant is left to Qt, which knows how.
TEST(SystemFace, StylesAFamilyLacksAreNotTakenFromItsFile) {
    // A family with a single face has only style 0.
    const auto plainOnly = [] {
        for (const char* f : {"DejaVu Math TeX Gyre", "DejaVu Sans Light"})
            if (SystemFamilyStyles(QString::fromLatin1(f)) == 1u)
                return QString::fromLatin1(f);
        return QString();
    }();
    if (plainOnly.isEmpty())
        GTEST_SKIP()
            << "no installed family with a single plain face (fonts-dejavu-extra gives one)";
    EXPECT_TRUE(SystemFaceOf(plainOnly, 0, 20, QFont::PreferNoHinting).isValid());
    EXPECT_FALSE(SystemFaceOf(plainOnly, kFontBold, 20, QFont::PreferNoHinting).isValid());
}

} // namespace

// Last in the file: once a test above has asked Qt's database, it stays read. GoogleTest runs the
// tests of a file in order unless shuffled; run alone, this one checks on a fresh process.
TEST(SystemFaceDatabase, DrawingTheLabelListsNoFamilyButItsOwn) {
    if (listsOfEveryFace.load() > 0)
        GTEST_SKIP() << "Qt's font database was read by an earlier test of this process; run "
                        "with --gtest_filter=SystemFaceDatabase.* (ctest does)";
    LabelRenderer renderer;
    for (const char* name : {"Arial", "DejaVu Sans"})
        for (const int progMode : {0, 1}) {
            LabelStyle s;
            s.fontName = QString::fromLatin1(name);
            s.labelText = progMode ? QStringLiteral("12:34:56") : QStringLiteral("+7°");
            RenderContext context;
            context.progMode = progMode;
            const LabelWindowMetrics m = renderer.measureWindow(s, 96);
            const RenderedLabel drawn = renderer.RenderLabel(s, context, m);
            EXPECT_FALSE(drawn.changed.isEmpty());
        }
    EXPECT_EQ(listsOfEveryFace.load(), 0);
}
