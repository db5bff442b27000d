#include "render/labelfont.h"

#include "render/contextfreeglyphs.h"
#include "render/fontstandins.h"
#include "render/systemface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A paint-device stand-in with the screen's resolution, so that points measure as on screen.
QImage deviceAt(double dpi) {
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dpm = int(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
    return device;
}

QFont outlineFont(const QString& family, int style, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(style & kFontBold);
    font.setItalic(style & kFontItalic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// Whether `text` is written in at most one script besides the shared characters (digits, signs,
// punctuation). A layout over a raw face that meets a second script keeps a font engine per
// script and never gives back the first one's reference, so the font cache can free neither:
// a few kilobytes lost for every size such a text is drawn at.
bool isOfOneScript(const QString& text) {
    QChar::Script seen = QChar::Script_Common;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited)
            continue;
        if (seen != QChar::Script_Common && script != seen)
            return false;
        seen = script;
    }
    return true;
}

} // namespace

int RequestedFontStyle(const LabelStyle& style) {
    return (style.fontBold ? kFontBold : 0) | (style.fontItalic ? kFontItalic : 0) |
           (style.fontUnderline ? kFontUnderline : 0);
}

float LabelEmSize(const LabelStyle& style) {
    return std::clamp(style.fontSize, 0.01f, 10000.0f);
}

bool DrawsEveryCharacter(const QRawFont& face, const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (!face.supportsCharacter(c))
            return false;
    }
    return true;
}

QString ResolveFontFamily(const QString& fontName) {
    const auto match = MatchSystemFace(fontName, false, false);
    return match ? match->family : fontName;
}

bool IsFontFamilyInstalled(const QString& family) {
    return IsSystemFamilyInstalled(family);
}

int ResolveFontStyle(const QString& family, int style) {
    const unsigned styles = SystemFamilyStyles(family);
    auto available = [styles](int s) { return (styles >> (s & (kFontBold | kFontItalic))) & 1u; };
    if (styles == 0 || available(style))
        return style;
    if (available(style | kFontBold))
        return style | kFontBold;
    return style | kFontBold | kFontItalic;
}

QRawFont SystemFaceOf(const QString& family, int fontStyle, qreal pixels,
                      QFont::HintingPreference hinting) {
    const bool bold = fontStyle & kFontBold;
    const bool italic = fontStyle & kFontItalic;
    const auto match = MatchSystemFace(family, bold, italic);
    if (!match || match->index != 0 || match->bold != bold || match->italic != italic ||
        match->family.compare(family, Qt::CaseInsensitive) != 0)
        return {};
    return LoadSystemFace(*match, pixels, hinting);
}

namespace {

// The pixel size Qt's font system draws a point size with at a resolution: a scalable face is
// made at whole pixels.
qreal pixelSizeOf(qreal points, double dpi) {
    return std::max<qreal>(1, std::round(std::floor(points * dpi / 72 * 100 + 0.5) / 100));
}

} // namespace

LabelWindowMetrics MeasureLabelWindow(LabelStyle& style, double screenDpi,
                                      const QString& measuringTemplate) {
    const QString drawn = ResolveFontFamily(style.fontName);
    style.fontName = RecordedFontName(style.fontName, drawn, IsFontFamilyInstalled(style.fontName));
    const double dpi = screenDpi > 0 ? screenDpi : 96;
    LabelWindowMetrics m;
    m.drawnFamily = drawn;
    auto fit = [&](qreal width, qreal height) {
        int w = std::clamp(int(std::lround(width)), 1, kMaxLabelSide);
        int h = std::clamp(int(std::lround(height)), 1, kMaxLabelSide);
        if (qint64(w) * h > kMaxLabelPixels)
            h = int(kMaxLabelPixels / w);
        m.size = QSize(w, h);
    };
    const int requested = RequestedFontStyle(style) & (kFontBold | kFontItalic);
    if (const QRawFont face = SystemFaceOf(drawn, requested, pixelSizeOf(LabelEmSize(style), dpi),
                                           QFont::PreferDefaultHinting);
        face.isValid() && DrawsEveryCharacter(face, measuringTemplate + u' ')) {
        fit(LayOutLine(face, measuringTemplate).width, face.ascent() + face.descent());
        m.italicShift = style.fontItalic ? float(LayOutLine(face, QStringLiteral(" ")).width) : 0;
        return m;
    }
    QFont font(drawn);
    font.setPointSizeF(LabelEmSize(style));
    font.setBold(style.fontBold);
    font.setItalic(style.fontItalic);
    font.setUnderline(style.fontUnderline);
    const QImage device = deviceAt(dpi);
    const QFontMetricsF fm(font, &device);
    fit(fm.horizontalAdvance(measuringTemplate), fm.height());
    m.italicShift = style.fontItalic ? float(fm.horizontalAdvance(QStringLiteral(" "))) : 0;
    return m;
}

namespace {

// The face of the outline font at one size, kept per family and style: a new size is then a
// copy of the face scaled (no font match through the system's configuration, which costs most
// of a millisecond each time the font-size bar moves). Outlines are unhinted, so the copy
// draws exactly as a face the system would make for that size.
QRawFont outlineFace(const QString& family, int fontStyle, int pixels) {
    thread_local QHash<QString, QRawFont> faces;
    const QString key = family + u'/' + QString::number(fontStyle);
    auto it = faces.find(key);
    if (it == faces.end()) {
        if (faces.size() >= 64)
            faces.clear();
        QRawFont face = SystemFaceOf(family, fontStyle, pixels, QFont::PreferNoHinting);
        if (!face.isValid())
            face = QRawFont::fromFont(outlineFont(family, fontStyle, pixels));
        it = faces.insert(key, face);
    }
    QRawFont face = *it;
    if (face.isValid())
        face.setPixelSize(pixels);
    return face;
}

struct FaceMetrics {
    qreal ascent, descent, lineWidth, underlinePos;
};

// One run of glyphs on the line, all of one face.
struct GlyphRun {
    QRawFont face;
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

// The outline of the glyphs of a line `width` wide, in layout pixels times `scale`.
TextOutline outlineOfGlyphs(const std::vector<GlyphRun>& runs, qreal lineWidth,
                            const FaceMetrics& fm, qreal scale, int fontStyle, QSizeF window,
                            int alignment, int lineAlignment, GlyphOutlines& known) {
    TextOutline out;
    const qreal width = lineWidth * scale;
    const qreal height = (fm.ascent + fm.descent) * scale;
    auto place = [](int how, qreal room, qreal size) {
        return how == 1 ? (room - size) / 2 : how == 2 ? room - size : 0.0;
    };
    const qreal x0 = place(alignment, window.width(), width);
    const qreal y0 = place(lineAlignment, window.height(), height);
    out.box = QRectF(x0, y0, width, height);
    const QTransform scaling = QTransform::fromScale(scale, scale);
    for (const GlyphRun& run : runs) {
        const QRawFont& raw = run.face;
        const QString face = raw.familyName() + u'/' + raw.styleName() + u'/';
        for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
            const QString key = face + QString::number(run.glyphs[i]);
            auto found = known.constFind(key);
            if (found == known.cend()) {
                QPainterPath path = scaling.map(raw.pathForGlyph(run.glyphs[i]));
                path.setFillRule(Qt::WindingFill);
                // A bound for texts that run through a whole font; a label rarely meets more
                // than a few dozen glyphs.
                if (known.size() >= 1024)
                    known.clear();
                found = known.insert(key, path);
            }
            if (found->isEmpty())
                continue;
            out.pieces.push_back(
                {key, *found,
                 QPointF(x0 + run.positions[i].x() * scale, y0 + run.positions[i].y() * scale)});
        }
    }
    if ((fontStyle & kFontUnderline) && width > 0) {
        QPainterPath bar;
        bar.addRect(QRectF(0, 0, width, std::max<qreal>(fm.lineWidth * scale, 1)));
        out.pieces.push_back({QStringLiteral("underline/") + QString::number(width, 'g', 17), bar,
                              QPointF(x0, y0 + (fm.ascent + fm.underlinePos) * scale)});
    }
    return out;
}

TextOutline outlineFromLayout(QTextLayout& layout, const FaceMetrics& fm, qreal scale,
                              int fontStyle, QSizeF window, int alignment, int lineAlignment,
                              GlyphOutlines& known) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
    std::vector<GlyphRun> runs;
    if (line.isValid())
        for (const QGlyphRun& run : layout.glyphRuns())
            runs.push_back({run.rawFont(), run.glyphIndexes(), run.positions()});
    return outlineOfGlyphs(runs, line.isValid() ? line.naturalTextWidth() : 0, fm, scale, fontStyle,
                           window, alignment, lineAlignment, known);
}

} // namespace

TextOutline OutlineTextFreshFont(const QString& text, const QString& family, int fontStyle,
                                 float emSize, QSizeF window, int alignment, int lineAlignment,
                                 GlyphOutlines& known) {
    if (text.isEmpty())
        return {};
    const int pixels = std::clamp(int(std::lround(emSize)), 1, 10000);
    const QFont font = outlineFont(family, fontStyle, pixels);
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    return outlineFromLayout(layout, {fm.ascent(), fm.descent(), fm.lineWidth(), fm.underlinePos()},
                             emSize / pixels, fontStyle, window, alignment, lineAlignment, known);
}

TextOutline OutlineText(const QString& text, const QString& family, int fontStyle, float emSize,
                        QSizeF window, int alignment, int lineAlignment, GlyphOutlines& known) {
    if (text.isEmpty())
        return {};
    const int pixels = std::clamp(int(std::lround(emSize)), 1, 10000);
    const QRawFont face = outlineFace(family, fontStyle, pixels);
    // A character the face lacks is drawn from another face by the font system's fallback,
    // which only a font (not one face) gives; texts mixing scripts take that way too (see
    // isOfOneScript).
    if (!face.isValid() || !DrawsEveryCharacter(face, text) || !isOfOneScript(text))
        return OutlineTextFreshFont(text, family, fontStyle, emSize, window, alignment,
                                    lineAlignment, known);
    const FaceMetrics metrics{face.ascent(), face.descent(), face.lineThickness(),
                              face.underlinePosition()};
    thread_local ContextFreeGlyphs clockGlyphs;
    const QString faceKey =
        family + u'/' + QString::number(fontStyle) + u'/' + QString::number(pixels);
    // Every glyph of a layout over the one face is of that face.
    std::optional<ContextFreeGlyphs::Placed> placed = clockGlyphs.place(face, faceKey, text);
    if (!placed)
        placed = LayOutLine(face, text);
    const std::vector<GlyphRun> runs{
        {face, QList<quint32>(placed->glyphs.begin(), placed->glyphs.end()),
         QList<QPointF>(placed->positions.begin(), placed->positions.end())}};
    return outlineOfGlyphs(runs, placed->width, metrics, emSize / pixels, fontStyle, window,
                           alignment, lineAlignment, known);
}
