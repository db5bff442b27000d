/*
 * Turns a label's style into a one-line template and back. Writing goes from TemplateFieldText
 * through BuildTemplate to GetTemplate; reading goes from PasteTemplate through ParseTemplate to
 * ApplyTemplateFieldText, where a FieldReader takes the fields one after another. The fields carry
 * no names, so writer and reader have to agree on their order. Reading works on copies, and the
 * caller's style is replaced after the whole text has been accepted.
 */
#include "app/templates.h"

#include "app/clipboard.h"
#include "core/settings.h"
#include "platform/cp1251.h"
#include "platform/messagebox.h"
#include "render/labelstyle.h"
#include "render/styleranges.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kPrefix = QStringLiteral("Zq1(");
// The closing ")" must stand at a 1-based position in this range.
constexpr qsizetype kMinClosePos = 100;
constexpr qsizetype kMaxClosePos = 500;

// Strips plain spaces alone, unlike QString::trimmed(), which would also take tabs and line
// breaks. A string of nothing but spaces gives an empty one.
QString trimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

QString adjustText(const StyleElement& e) {
    return QStringLiteral("%1:%2:%3:%4")
        .arg(e.colourAdjust[0])
        .arg(e.colourAdjust[1])
        .arg(e.colourAdjust[2])
        .arg(e.colourAdjust[3]);
}

// Field readers: each returns false when the text does not convert or does not fit its type.
class FieldReader {
public:
    // Keeps a reference to the list, which therefore has to outlive the reader.
    explicit FieldReader(const QStringList& fields) : m_f(fields) {}

    // Any finite number other than 0 counts as true, so "1", "-1" and "0.5" all switch the flag
    // on; "nan", "inf" and an empty field are refused.
    bool flag(bool& out) {
        bool ok = false;
        const double v = next().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        out = v != 0;
        return true;
    }

    template <typename T>
    bool integer(T& out) {
        return whole(next(), out);
    }

    bool real(float& out) {
        float v = 0;
        if (!ParseStyleFloat(next(), v))
            return false;
        out = v;
        return true;
    }

    bool hex(int& out) { return ParseStyleHex(next(), out); }

    bool text(QString& out) {
        // A control character has no place in a font name, and a line break would end the
        // settings line it is stored in.
        const QString& t = next();
        // Tabs count as well, since everything below U+0020 is refused.
        if (std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x20; }))
            return false;
        out = t;
        return true;
    }

    bool textureName(QString& out) {
        // An empty name passes and means that no texture file is given.
        const QString name = next();
        // A name that could leave the texture folder is refused: it would read any file.
        if (!name.isEmpty() && !IsSafeTextureName(name))
            return false;
        out = name;
        return true;
    }

    bool adjust(std::array<std::int16_t, 4>& out) {
        const QStringList parts = next().split(u':');
        // Parts after the fourth are ignored: "1:2:3:4:5" reads as 1, 2, 3, 4, while "1:2:3" is
        // refused.
        if (parts.size() < 4)
            return false;
        std::array<std::int16_t, 4> v{};
        for (int i = 0; i < 4; ++i) {
            if (!whole(parts[i], v[i]))
                return false;
        }
        out = v;
        return true;
    }

private:
    // A whole number of type T: "2", "2.0" or "150,0"; one that does not fit T is an error.
    template <typename T>
    static bool whole(const QString& text, T& out) {
        qint64 v = 0;
        // The number is read in 64 bits and compared before the cast, so that 40000 for a 16-bit
        // field is an error and does not wrap to -25536.
        if (!ParseStyleInteger(text, v) || v < std::numeric_limits<T>::min() ||
            v > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(v);
        return true;
    }

    // Moves on by one field at each call and does not check the end; ApplyTemplateFieldText makes
    // sure of the field count before the first read.
    const QString& next() { return m_f[m_i++]; }
    const QStringList& m_f;
    int m_i = 0;
};

} // namespace

QString Base64Encode(const QString& text) {
    return QString::fromLatin1(toCp1251(text).toBase64());
}

QString Base64Decode(const QString& base64) {
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Non-Latin-1 characters become '?' in toLatin1 and so fail the decoding as well.
    if (!decoded)
        return QString();
    return fromCp1251(*decoded);
}

// The order is the format: 7 fields for the text, 9 each for shadow and border, 6 for the font and
// 4 for the whole label, 35 together. A field added or moved here needs the same change in
// ApplyTemplateFieldText and in kTemplateFieldCount.
QString TemplateFieldText(const LabelStyle& s) {
    const StyleElement& t = s.text;
    const StyleElement& sh = s.shadow;
    const StyleElement& b = s.border;
    auto n = [](auto v) { return QString::number(v); };
    const QStringList f{FlagText(t.visible),
                        n(t.fillMode),
                        n(t.textureRotation),
                        StyleHex(t.colour),
                        t.textureFile,
                        n(t.alpha),
                        adjustText(t),
                        FlagText(sh.visible),
                        n(sh.fillMode),
                        n(sh.textureRotation),
                        StyleHex(sh.colour),
                        sh.textureFile,
                        n(sh.alpha),
                        StyleNumber(s.shadowOffsetX),
                        StyleNumber(s.shadowOffsetY),
                        adjustText(sh),
                        FlagText(b.visible),
                        n(b.fillMode),
                        n(b.textureRotation),
                        StyleHex(b.colour),
                        b.textureFile,
                        n(b.alpha),
                        StyleNumber(s.borderWidth),
                        FlagText(s.borderUnderText),
                        adjustText(b),
                        s.fontName,
                        StyleNumber(s.fontSize),
                        FlagText(s.fontBold),
                        FlagText(s.fontItalic),
                        FlagText(s.fontUnderline),
                        n(s.fontCharset),
                        n(s.overallTransparency),
                        n(s.smoothCorners),
                        n(s.lineAlignment),
                        n(s.alignment)};
    return f.join(u'|');
}

bool ApplyTemplateFieldText(const QString& fieldText, LabelStyle& style) {
    const QStringList fields = fieldText.split(u'|');
    if (fields.size() != kTemplateFieldCount)
        return false;
    LabelStyle c = style;
    FieldReader r(fields);
    // Reads the six fields that text, shadow and border have in common; what differs between them
    // follows in the chain below.
    auto element = [&r](StyleElement& e) {
        return r.flag(e.visible) && r.integer(e.fillMode) && r.integer(e.textureRotation) &&
               r.hex(e.colour) && r.textureName(e.textureFile) && r.integer(e.alpha);
    };
    // Each read moves the reader on, so the sequence of the calls matters. && evaluates from left
    // to right and stops at the first field that fails, leaving the half-filled copy to be
    // dropped.
    const bool ok = element(c.text) && r.adjust(c.text.colourAdjust) && element(c.shadow) &&
                    r.real(c.shadowOffsetX) && r.real(c.shadowOffsetY) &&
                    r.adjust(c.shadow.colourAdjust) && element(c.border) && r.real(c.borderWidth) &&
                    r.flag(c.borderUnderText) && r.adjust(c.border.colourAdjust) &&
                    r.text(c.fontName) && r.real(c.fontSize) && r.flag(c.fontBold) &&
                    r.flag(c.fontItalic) && r.flag(c.fontUnderline) && r.integer(c.fontCharset) &&
                    r.integer(c.overallTransparency) && r.integer(c.smoothCorners) &&
                    r.integer(c.lineAlignment) && r.integer(c.alignment);
    if (!ok)
        return false;
    // Every template the original's editor made is inside these ranges; anything else is
    // brought into them rather than drawn with a 1000-pixel border or a window of gigabytes.
    ClampToEditorRanges(c);
    style = c;
    return true;
}

// A field text of 100 characters gets 2 spaces, and its 102 bytes become 136 Base64 characters,
// which puts the ")" at position 141. One of 99 characters gets 3 spaces, not 0. The plain form
// drops this padding again.
QString BuildTemplate(const LabelStyle& style, int modifiers) {
    QString text = TemplateFieldText(style);
    // Always 1 to 3 spaces, so the Base64 form never ends in "=".
    text += QString(3 - text.size() % 3, u' ');
    const QString payload =
        modifiers == kPlainTemplateModifiers ? trimSpaces(text) : Base64Encode(text);
    return kPrefix + payload + u')';
}

std::optional<LabelStyle> ParseTemplate(const QString& text, const LabelStyle& current,
                                        int modifiers) {
    if (!text.startsWith(kPrefix))
        return std::nullopt;
    const qsizetype close = text.indexOf(u')', kPrefix.size());
    const qsizetype p = close + 1; // 1-based position of ")"
    // With the four-character prefix, these limits allow a payload of 95 to 495 characters. A
    // missing ")" gives close = -1 and is refused here too.
    if (close < 0 || p < kMinClosePos || p > kMaxClosePos)
        return std::nullopt;
    QString payload = text.mid(kPrefix.size(), p - 1 - kPrefix.size());
    // Trimming takes off the padding that BuildTemplate added. Invalid Base64 decodes to an empty
    // text, which splits into a single field and so fails the field count.
    if (modifiers != kPlainTemplateModifiers)
        payload = trimSpaces(Base64Decode(payload));
    // Starting from the current style keeps whatever a template does not carry, such as the
    // label's text.
    LabelStyle copy = current;
    if (!ApplyTemplateFieldText(payload, copy))
        return std::nullopt;
    return copy;
}

QString GetTemplate(const LabelStyle& style, int& templateModifiers, Clipboard* toClipboard) {
    const int m = templateModifiers;
    // Reset before the work, so a modifier state serves one operation; unless it is set again, the
    // next one uses the Base64 form.
    templateModifiers = 0;
    const QString t = BuildTemplate(style, m);
    if (!toClipboard)
        return t;
    toClipboard->setText(t);
    return QString();
}

bool PasteTemplate(LabelStyle& style, int& templateModifiers, const Clipboard& clipboard,
                   const QStringList& textureFolders, const PasteHooks& hooks) {
    const int m = templateModifiers;
    // Cleared even when the paste fails, so a retry does not inherit the plain form.
    templateModifiers = 0;
    const std::optional<LabelStyle> pasted = ParseTemplate(clipboard.text(), style, m);
    if (!pasted) {
        ShowMessageBox(QCoreApplication::translate("Templates", "Несоответствие данных в буфере"),
                       QCoreApplication::translate("Templates", "Ошибка формата..."),
                       MessageIcon::Error);
        return false;
    }
    // labelText and the texture bytes are not part of a template.
    style = *pasted;
    // The pasted style still holds the texture bytes of the previous look. They are loaded anew or
    // cleared before the redraw, so that the label is not drawn with a texture belonging to the
    // old style.
    for (ElementKind kind : {ElementKind::Text, ElementKind::Shadow, ElementKind::Border}) {
        if (style.element(kind).fillMode == FillMode::Texture)
            LoadTextureData(style, kind, textureFolders);
        else
            style.element(kind).textureData.clear();
    }
    // Either hook may be left empty; calling an empty std::function would throw.
    if (hooks.redrawLabel)
        hooks.redrawLabel();
    if (hooks.changeZapros)
        hooks.changeZapros();
    SaveLabelStyle(style);
    return true;
}
