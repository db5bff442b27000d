/*
 * Converts the label's appearance record to and from the five "|"-separated lines of the settings,
 * and loads the texture bytes that go with it. The Format and Parse functions mirror each other
 * field by field, with the part common to text, shadow and border kept in shared head and tail
 * helpers. Parsers fill a copy and assign it only when the whole line is good. LoadLabelStyle
 * reads the lines, falls back to defaults, clamps the values and only then fetches textures,
 * because the fill mode decides whether one is needed.
 */
#include "render/labelstyle.h"

#include "core/programstate.h"
#include "core/settings.h"
#include "core/texturenames.h"
#include "platform/roundhalfeven.h"
#include "render/styleranges.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cctype>
#include <cmath>
#include <limits>

namespace {

// The neutral colour adjustment and rotation that older stored forms lack.
const QString kAdjustTail = QStringLiteral("|0|100|100|0|0");

// These five lines must satisfy their own parsers, as LoadLabelStyle does not check the result
// when it falls back to them. They give the same values as the member initialisers of LabelStyle,
// so a change belongs in both places.
const QString kDefaultFont = QStringLiteral("Arial|150|0|0|0|204");
const QString kDefaultText = QStringLiteral("1|0|FF40CC|DefTxt.png|255|0|100|100|0|0");
const QString kDefaultShadow = QStringLiteral("1|0|FFFF80|DefShd.png|100|4|4|0|100|100|0|0");
const QString kDefaultBorder = QStringLiteral("1|0|FFFF80|DefBrd.png|255|6|1|0|100|100|0|0");
const QString kDefaultEffects = QStringLiteral("0|1|0|2");

// Refuses a number outside low..high instead of clamping it, and leaves `out` alone on failure.
bool parseInt(const QString& text, qint64 low, qint64 high, qint64& out) {
    qint64 v = 0;
    if (!ParseStyleInteger(text, v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// The range comes from the type of the field, so the cast cannot wrap: for an 8-bit alpha "255"
// passes and "256" makes the line malformed.
template <typename T>
bool parseIntOf(const QString& text, T& out) {
    qint64 v = 0;
    if (!parseInt(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
        return false;
    out = static_cast<T>(v);
    return true;
}

// Any finite number other than 0 means true, so "-1" and "2" do as well as "1". Unlike the other
// number readers it takes no decimal comma: "1,0" is refused.
bool parseFlag(const QString& text, bool& out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v != 0;
    return true;
}

bool parseFloat(const QString& text, float& out) {
    float v = 0;
    if (!ParseStyleFloat(text, v))
        return false;
    out = v;
    return true;
}

// Visible, fill mode, colour, texture file, alpha: the head every element line starts with.
bool parseElementHead(const QStringList& f, StyleElement& e) {
    // The comma expression stores the file name and yields true, which keeps the chain going; the
    // name is not judged until LoadTextureData. A failure midway leaves `e` partly filled, so
    // callers pass a copy.
    return parseFlag(f[0], e.visible) && parseIntOf(f[1], e.fillMode) &&
           ParseStyleHex(f[2], e.colour) && (e.textureFile = f[3], true) &&
           parseIntOf(f[4], e.alpha);
}

// The four colour adjustments and the rotation, starting at field `at`.
bool parseElementTail(const QStringList& f, int at, StyleElement& e) {
    // Reads f[at] to f[at + 4] unchecked. Callers ensure the length first: 10 fields for the text
    // with at = 5, 12 for shadow and border with at = 7.
    for (int i = 0; i < 4; ++i) {
        if (!parseIntOf(f[at + i], e.colourAdjust[i]))
            return false;
    }
    return parseIntOf(f[at + 4], e.textureRotation);
}

// The order of fields must stay that of parseElementHead, as the stored line carries no field
// names.
QString elementHead(const StyleElement& e) {
    return QStringList{FlagText(e.visible), QString::number(e.fillMode), StyleHex(e.colour),
                       e.textureFile, QString::number(e.alpha)}
        .join(u'|');
}

QString elementTail(const StyleElement& e) {
    QStringList f;
    for (auto a : e.colourAdjust)
        f << QString::number(a);
    f << QString::number(e.textureRotation);
    return f.join(u'|');
}

} // namespace

// The kinds are 1, 2 and 4, so 3 gives nullptr just as 0 does. The overloads taking an ElementKind
// dereference the result and rely on every enumerator having a case here.
StyleElement* LabelStyle::element(int kind) {
    switch (kind) {
    case static_cast<int>(ElementKind::Text): return &text;
    case static_cast<int>(ElementKind::Shadow): return &shadow;
    case static_cast<int>(ElementKind::Border): return &border;
    default: return nullptr;
    }
}

const StyleElement* LabelStyle::element(int kind) const {
    // Casting const away is harmless here, since the other overload only picks an address and
    // changes nothing.
    return const_cast<LabelStyle*>(this)->element(kind);
}

QString StyleHex(int colour) {
    // The unsigned cast writes a negative value as its 32-bit pattern, without a minus sign: -1
    // becomes "FFFFFFFF", which ParseStyleHex turns back into -1.
    return QString::number(static_cast<quint32>(colour), 16).toUpper();
}

bool ParseStyleHex(const QString& text, int& colour) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 8)
        return false;
    for (QChar ch : t) {
        // Signs and prefixes such as "0x" are refused, since each character must be a hex digit.
        // Characters beyond ASCII are swapped for 'x', which is no hex digit and stays in the
        // range isxdigit accepts.
        if (!isxdigit(ch.unicode() < 0x80 ? ch.toLatin1() : 'x'))
            return false;
    }
    bool ok = false;
    const quint32 v = t.toUInt(&ok, 16);
    if (!ok)
        return false;
    colour = static_cast<int>(v);
    return true;
}

QString StyleNumber(float value) {
    // Whole values take this path because six significant digits would spoil larger ones: 1234567
    // would come out as "1.23457e+06". The limit keeps the cast to qint64 well within range.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e9f)
        return QString::number(static_cast<qint64>(value));
    // Picks the fewest digits, from six up, that read back as the same float, so 0.1f is stored as
    // "0.1". Nine digits are enough for every finite float.
    for (int precision = 6; precision < 9; ++precision) {
        const QString s = QString::number(value, 'g', precision);
        if (s.toFloat() == value)
            return s;
    }
    return QString::number(value, 'g', 9);
}

bool ParseStyleInteger(const QString& text, qint64& value) {
    const QString t = text.trimmed();
    bool ok = false;
    // Plain integers are tried first because a double holds whole numbers exactly only up to 2^53.
    const qint64 whole = t.toLongLong(&ok, 10);
    if (ok) {
        value = whole;
        return true;
    }
    // "2.0", "150,0": converted as the forms runtime converts a number to a whole one.
    QString d = t;
    // A comma is a decimal point, never a thousands separator: "1,500" becomes 1.5 and is then
    // rounded to 2.
    d.replace(u',', u'.');
    const double v = d.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    const double r = RoundHalfToEven(v);
    // The bounds lie just inside the range of qint64, about 9.22e18, since casting a double beyond
    // it is undefined.
    if (r < -9.2e18 || r > 9.2e18)
        return false;
    value = static_cast<qint64>(r);
    return true;
}

bool ParseStyleFloat(const QString& text, float& value) {
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const float v = t.toFloat(&ok);
    // The text "inf" or "nan" converts without an error, so finiteness is tested separately.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString FormatFontLine(const LabelStyle& s) {
    return QStringList{s.fontName,
                       StyleNumber(s.fontSize),
                       FlagText(s.fontBold),
                       FlagText(s.fontItalic),
                       FlagText(s.fontUnderline),
                       QString::number(s.fontCharset)}
        .join(u'|');
}

QString FormatTextLine(const LabelStyle& s) {
    return elementHead(s.text) + u'|' + elementTail(s.text);
}

QString FormatShadowLine(const LabelStyle& s) {
    // The offsets sit between head and tail, as fields 5 and 6, which is why the shadow's tail
    // starts at field 7.
    return elementHead(s.shadow) + u'|' + StyleNumber(s.shadowOffsetX) + u'|' +
           StyleNumber(s.shadowOffsetY) + u'|' + elementTail(s.shadow);
}

QString FormatBorderLine(const LabelStyle& s) {
    // The default border gives "1|0|FFFF80|DefBrd.png|255|6|1|0|100|100|0|0".
    return elementHead(s.border) + u'|' + StyleNumber(s.borderWidth) + u'|' +
           FlagText(s.borderUnderText) + u'|' + elementTail(s.border);
}

QString FormatEffectsLine(const LabelStyle& s) {
    return QStringList{QString::number(s.overallTransparency), QString::number(s.smoothCorners),
                       QString::number(s.lineAlignment), QString::number(s.alignment)}
        .join(u'|');
}

bool ParseFontLine(const QString& line, LabelStyle& style) {
    const QStringList f = line.split(u'|');
    // Fields beyond the sixth are ignored; too few make the line malformed.
    if (f.size() < 6)
        return false;
    LabelStyle s = style;
    s.fontName = f[0];
    if (!parseFloat(f[1], s.fontSize) || !parseFlag(f[2], s.fontBold) ||
        !parseFlag(f[3], s.fontItalic) || !parseFlag(f[4], s.fontUnderline) ||
        !parseIntOf(f[5], s.fontCharset))
        return false;
    style = s;
    return true;
}

bool ParseTextLine(const QString& line, LabelStyle& style) {
    QStringList f = line.split(u'|');
    // Exactly five fields mark the older form that ends with alpha; the tail brings it to ten. Six
    // to nine fields match neither form and are refused.
    if (f.size() == 5)
        f = (line + kAdjustTail).split(u'|');
    if (f.size() < 10)
        return false;
    // Starting from the current element keeps its textureData, which the line does not carry.
    StyleElement e = style.text;
    if (!parseElementHead(f, e) || !parseElementTail(f, 5, e))
        return false;
    style.text = e;
    return true;
}

bool ParseShadowLine(const QString& line, LabelStyle& style) {
    QStringList f = line.split(u'|');
    // The older shadow line ends after the offsets: 7 fields plus the 5 of the tail make 12.
    if (f.size() == 7)
        f = (line + kAdjustTail).split(u'|');
    if (f.size() < 12)
        return false;
    StyleElement e = style.shadow;
    float x = 0, y = 0;
    if (!parseElementHead(f, e) || !parseFloat(f[5], x) || !parseFloat(f[6], y) ||
        !parseElementTail(f, 7, e))
        return false;
    style.shadow = e;
    style.shadowOffsetX = x;
    style.shadowOffsetY = y;
    return true;
}

bool ParseBorderLine(const QString& line, LabelStyle& style) {
    QString l = line;
    QStringList f = l.split(u'|');
    // Two older forms exist. One with 6 fields lacks the under-text flag, which is taken as 1, and
    // the tail; one with 7 lacks only the tail. `f` still holds the original count in the second
    // test, so a line of 6 gets both additions and reaches 12.
    if (f.size() == 6)
        l += QStringLiteral("|1");
    if (f.size() == 6 || f.size() == 7)
        l += kAdjustTail;
    f = l.split(u'|');
    if (f.size() < 12)
        return false;
    StyleElement e = style.border;
    float width = 0;
    bool under = false;
    if (!parseElementHead(f, e) || !parseFloat(f[5], width) || !parseFlag(f[6], under) ||
        !parseElementTail(f, 7, e))
        return false;
    style.border = e;
    style.borderWidth = width;
    style.borderUnderText = under;
    return true;
}

bool ParseEffectsLine(const QString& line, LabelStyle& style) {
    QStringList f = line.split(u'|');
    // Missing fields are filled by position, so "0|1" becomes "0|1|0|2". An empty line still
    // splits into one empty field, which fails as a number below and makes the line malformed.
    if (f.size() < 4) {
        static const char* const pad[] = {"0", "0", "0", "2"};
        for (qsizetype i = f.size(); i < 4; ++i)
            f << QString::fromLatin1(pad[i]);
    }
    LabelStyle s = style;
    if (!parseIntOf(f[0], s.overallTransparency) || !parseIntOf(f[1], s.smoothCorners) ||
        !parseIntOf(f[2], s.lineAlignment) || !parseIntOf(f[3], s.alignment))
        return false;
    style = s;
    return true;
}

void LoadLabelStyle(LabelStyle& style, const QStringList& textureFolders) {
    // A malformed line leaves its fields at the defaults rather than half applied.
    auto load = [&](const QString& key, const QString& fallback,
                    bool (*parse)(const QString&, LabelStyle&)) {
        if (!parse(ReadVidValue(key, fallback), style))
            parse(fallback, style);
    };
    load(QStringLiteral("Fnt"), kDefaultFont, ParseFontLine);
    load(QStringLiteral("Txt"), kDefaultText, ParseTextLine);
    load(QStringLiteral("Shd"), kDefaultShadow, ParseShadowLine);
    load(QStringLiteral("Brd"), kDefaultBorder, ParseBorderLine);
    load(QStringLiteral("Eff"), kDefaultEffects, ParseEffectsLine);
    // A hand-edited or foreign file may hold values the editor cannot show or set. The fill
    // modes are among them, so the textures are loaded after.
    ClampToEditorRanges(style);
    for (ElementKind kind : {ElementKind::Text, ElementKind::Shadow, ElementKind::Border})
        LoadTextureData(style, kind, textureFolders);
}

bool SaveLabelStyle(const LabelStyle& style) {
    // Every line is written even after a failure, so that a passing fault loses the least.
    bool ok = WriteVidValue(QStringLiteral("Fnt"), FormatFontLine(style));
    // `&=` evaluates its right side even when `ok` is already false; `ok = ok && ...` would skip
    // the remaining writes.
    ok &= WriteVidValue(QStringLiteral("Txt"), FormatTextLine(style));
    ok &= WriteVidValue(QStringLiteral("Brd"), FormatBorderLine(style));
    ok &= WriteVidValue(QStringLiteral("Shd"), FormatShadowLine(style));
    ok &= WriteVidValue(QStringLiteral("Eff"), FormatEffectsLine(style));
    return ok;
}

bool IsSafeTextureName(const QString& name) {
    return IsPlainTextureName(name);
}

void LoadTextureData(LabelStyle& style, int kind, const QStringList& textureFolders) {
    StyleElement* e = style.element(kind);
    if (!e)
        return;
    // Emptied first, so that each early return below leaves the element without bytes rather than
    // with those of an earlier texture.
    e->textureData.clear();
    if (e->fillMode != FillMode::Texture || !IsSafeTextureName(e->textureFile))
        return;
    // By the bytes of its name on disk, which need not be UTF-8 (core/texturenames.h).
    const QByteArray path = FindTextureFileNative(textureFolders, e->textureFile);
    if (path.isEmpty())
        return;
    const TextureFileState state = CheckTextureFileAt(path, false);
    // A file that is too large is reported and then dropped by the next test with the other
    // unusable ones. The decoded name serves the report only; the file itself is read by its
    // native bytes.
    if (state == TextureFileState::TooLarge)
        ReportTooLargeTexture(QFile::decodeName(path));
    if (state != TextureFileState::Usable)
        return;
    e->textureData = ReadTextureFileAt(path);
}
