#pragma once

#include "render/labelstyle.h"

#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <vector>

// The label font as the renderer uses it: which face the system draws a requested font with,
// which style of that face is drawn, the window measured from the measuring template, and the
// label text turned into glyph outlines.

/// The window the label is drawn in, sized from the measuring template in the label font.
struct LabelWindowMetrics {
    QSize size;            ///< W x H in pixels
    float italicShift = 0; ///< width of one space when the font is italic, else 0
    QString drawnFamily;   ///< the face the text is drawn and measured with
};

/// The measuring template that fixes the window size whatever digits are shown.
inline const QString kMeasuringTemplate = QStringLiteral("000000::");

/// Windows are never made larger than this many pixels in either direction...
inline constexpr int kMaxLabelSide = 8192;
/// ...nor larger than this many pixels in all.
inline constexpr qint64 kMaxLabelPixels = 16LL * 1024 * 1024;

/// Font style bits as the outline and the style fallback use them.
enum FontStyleBits { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };

/// The style bits the appearance record asks for.
int RequestedFontStyle(const LabelStyle& style);

/// The em size of the outlines and the point size of the window font: `fontSize`, kept within
/// what the font engine draws.
float LabelEmSize(const LabelStyle& style);

/// The face the system draws `fontName` with: `fontName` itself, or the face it substitutes.
QString ResolveFontFamily(const QString& fontName);

/// Font style bits 1 bold, 2 italic, 4 underline after the fallback for families lacking the
/// requested style: bold is added, then italic as well.
int ResolveFontStyle(const QString& family, int style);

/// Whether a family of that name is installed (case ignored).
bool IsFontFamilyInstalled(const QString& family);

/// The face `family` is drawn with in style `fontStyle` (bold and italic bits) at `pixels`, read
/// from the file fontconfig matches, without Qt's font database; an invalid face when fontconfig
/// has no face of that very family and style (one the font engine would embolden or slant, or
/// one inside a collection file): Qt's own font matching is then the way.
QRawFont SystemFaceOf(const QString& family, int fontStyle, qreal pixels,
                      QFont::HintingPreference hinting);

/// Whether the face has a glyph of its own for every character of `text`.
bool DrawsEveryCharacter(const QRawFont& face, const QString& text);

/// Gives the label font to the window: resolves the face `fontName` is drawn with, then
/// measures `measuringTemplate` and the italic shift at `screenDpi` in that face. `fontName`
/// keeps the name the user chose while that family is installed or drawn by a metric-compatible
/// stand-in; only when neither is there is it replaced by the face drawn.
LabelWindowMetrics MeasureLabelWindow(LabelStyle& style, double screenDpi,
                                      const QString& measuringTemplate = kMeasuringTemplate);

/// One glyph (or the underline) of the text outline, in its own coordinates, with where it sits.
struct OutlinePiece {
    QString key; ///< names the glyph: face, style and glyph index (or the underline's width)
    QPainterPath path;
    QPointF origin;
};

/// The label text as glyph outlines, and its measured box.
struct TextOutline {
    std::vector<OutlinePiece> pieces;
    QRectF box; ///< measured box of the text laid out in (0, 0, W, H)
};

/// Glyph outlines met so far, by OutlinePiece::key; emptied by its owner whenever the font
/// changes.
using GlyphOutlines = QHash<QString, QPainterPath>;

/// Lays out `text` on one line (no wrapping) aligned in the rectangle (0, 0, `window`) as the
/// string format asks: 0 near, 1 centre, 2 far, both ways. Glyph outlines come from `known` when
/// they are there and are added to it otherwise.
/// The face is kept between sizes (a new size costs no font match); texts with characters the
/// face lacks, or mixing two scripts, take OutlineTextFreshFont.
TextOutline OutlineText(const QString& text, const QString& family, int fontStyle, float emSize,
                        QSizeF window, int alignment, int lineAlignment, GlyphOutlines& known);

/// OutlineText laid out with a font the font system makes for this size, with its fallback to
/// other faces for missing characters.
TextOutline OutlineTextFreshFont(const QString& text, const QString& family, int fontStyle,
                                 float emSize, QSizeF window, int alignment, int lineAlignment,
                                 GlyphOutlines& known);
