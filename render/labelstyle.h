#pragma once

#include "render/texturefile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// The appearance record of the label and its stored form in section "Vid" of the settings file.
// The renderer reads nothing else; the editor and the template exchange change it field by field.

/// The three paint elements. The numbers double as control indices in the editor.
enum class ElementKind : int { Text = 1, Shadow = 2, Border = 4 };

/// How an element is painted. `StyleElement::fillMode` is a plain int as stored; a stored or
/// pasted value is brought into 0..1 when it is read, and the renderer paints nothing for any
/// other value a record may still be given.
enum FillMode : int { Colour = 0, Texture = 1 };

/// What the text fill, the shadow and the border have in common.
struct StyleElement {
    bool visible = true;
    int fillMode = FillMode::Colour;
    int textureRotation = 0;  ///< quarter turns clockwise, applied when > 0
    int colour = 0;           ///< 0x00BBGGRR
    QString textureFile;      ///< plain file name inside the texture folder
    std::uint8_t alpha = 255; ///< 255 = opaque
    std::array<std::int16_t, 4> colourAdjust{0, 100, 100,
                                             0}; ///< hue, saturation, value, brightness
    QByteArray textureData;                      ///< bytes of the texture file; never stored

    bool operator==(const StyleElement&) const = default;
};

/// The one appearance record. Member initialisers are the defaults of a fresh installation.
struct LabelStyle {
    StyleElement text{true, FillMode::Colour, 0, 0xFF40CC, QStringLiteral("DefTxt.png"),
                      255,  {0, 100, 100, 0}, {}};
    QString labelText; ///< what is drawn; not part of the stored appearance
    StyleElement border{true, FillMode::Colour, 0, 0xFFFF80, QStringLiteral("DefBrd.png"),
                        255,  {0, 100, 100, 0}, {}};
    float borderWidth = 6;
    bool borderUnderText = true;
    StyleElement shadow{true, FillMode::Colour, 0, 0xFFFF80, QStringLiteral("DefShd.png"),
                        100,  {0, 100, 100, 0}, {}};
    float shadowOffsetX = 4;
    float shadowOffsetY = 4;
    QString fontName = QStringLiteral("Arial");
    float fontSize = 150;
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
    std::int16_t fontCharset = 204;       ///< carried along, never used for drawing
    std::uint8_t overallTransparency = 0; ///< the window is shown with alpha 255 - this
    std::int16_t smoothCorners = 1;       ///< non-zero: bevelled joins on border and shadow pens
    int lineAlignment = 0;                ///< 0 top, 1 centre, 2 bottom
    int alignment = 2;                    ///< 0 left, 1 centre, 2 right

    bool operator==(const LabelStyle&) const = default;

    /// The element of `kind`, or nullptr for a number that names no element.
    StyleElement* element(int kind);
    const StyleElement* element(int kind) const;
    StyleElement& element(ElementKind kind) { return *element(static_cast<int>(kind)); }
    const StyleElement& element(ElementKind kind) const { return *element(static_cast<int>(kind)); }
};

/// Fills every field but `labelText` from section "Vid" (older stored forms are upgraded, a
/// malformed line gives the defaults of its key) and loads the texture bytes of textured elements
/// through `textureFolders` (ProgramFolders::textureFolders, see LoadTextureData).
void LoadLabelStyle(LabelStyle& style, const QStringList& textureFolders);

/// Writes the five keys "Fnt", "Txt", "Brd", "Shd", "Eff"; texture bytes and `labelText` stay out.
/// False when a write failed.
bool SaveLabelStyle(const LabelStyle& style);

/// Refreshes `textureData` of element `kind` (other numbers do nothing): emptied, then filled
/// with the file's bytes when the element is textured and `textureFile` names an ordinary file
/// in one of `textureFolders` (the first that has it, FindTextureFile) and is within the
/// texture limits (render/texturefile.h; a file beyond them is named once in the log). A name
/// that could leave the folder (a path separator, "." or "..") or holds a control character loads
/// nothing.
void LoadTextureData(LabelStyle& style, int kind, const QStringList& textureFolders);
inline void LoadTextureData(LabelStyle& style, ElementKind kind,
                            const QStringList& textureFolders) {
    LoadTextureData(style, static_cast<int>(kind), textureFolders);
}

/// True when `name` is a plain file name that cannot leave the texture folder (IsPlainTextureName).
bool IsSafeTextureName(const QString& name);

// The stored lines one by one, for the settings file and for tests. Parse functions leave the
// record untouched and return false when the line is malformed.

QString FormatFontLine(const LabelStyle& style);
QString FormatTextLine(const LabelStyle& style);
QString FormatShadowLine(const LabelStyle& style);
QString FormatBorderLine(const LabelStyle& style);
QString FormatEffectsLine(const LabelStyle& style);
bool ParseFontLine(const QString& line, LabelStyle& style);
bool ParseTextLine(const QString& line, LabelStyle& style);
bool ParseShadowLine(const QString& line, LabelStyle& style);
bool ParseBorderLine(const QString& line, LabelStyle& style);
bool ParseEffectsLine(const QString& line, LabelStyle& style);

// Field encodings shared with the template exchange.

/// Upper-case hexadecimal of the 32-bit value, no prefix, no leading zeros ("FF40CC", "0").
QString StyleHex(int colour);
/// An unsigned hexadecimal number of at most eight digits.
bool ParseStyleHex(const QString& text, int& colour);
/// A whole number as stored or pasted: decimal digits, or a decimal number with "." or ","
/// rounded to the nearest (halves to even), so "2.0" and "150,0" read as 2 and 150.
bool ParseStyleInteger(const QString& text, qint64& value);
/// A float as stored: whole values without a fraction ("150"), others with ".".
QString StyleNumber(float value);
/// A stored float; "." and "," are both taken as the decimal point.
bool ParseStyleFloat(const QString& text, float& value);
