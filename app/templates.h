#pragma once

#include <QString>

#include <functional>
#include <optional>

class Clipboard;
struct LabelStyle;

// Appearance templates: the whole look of the label (without its text and the texture bytes) as
// one line "Zq1(" + payload + ")", exchanged through the clipboard and sent to the server on
// request. The payload is Base64 of the field text in Windows-1251 bytes, or the plain field text
// when the operation was started with Ctrl+Shift (modifier state 3).

/// Number of fields of a template.
inline constexpr int kTemplateFieldCount = 35;
/// The modifier state (Shift 1 + Ctrl 2) that selects the plain form.
inline constexpr int kPlainTemplateModifiers = 3;

/// Base64 (one line) of the text's Windows-1251 bytes.
QString Base64Encode(const QString& text);
/// The text whose Windows-1251 bytes `base64` encodes; empty when it is not valid Base64.
QString Base64Decode(const QString& base64);

/// The 35 fields of `style` joined by "|".
QString TemplateFieldText(const LabelStyle& style);
/// Converts the 35 fields of `fieldText` into `style`; on any failure `style` is left as it was.
/// Whole-number fields take "2.0" or "150,0" too (rounded halves to even); the numbers are then
/// limited to the editor's ranges. Texture names that could leave the texture folder are
/// refused like any malformed field.
bool ApplyTemplateFieldText(const QString& fieldText, LabelStyle& style);

/// The template of `style` in the form `modifiers` selects.
QString BuildTemplate(const LabelStyle& style, int modifiers);
/// The appearance a clipboard text describes: a copy of `current` with the 35 fields replaced,
/// or nothing when the text is not a valid template for `modifiers`.
std::optional<LabelStyle> ParseTemplate(const QString& text, const LabelStyle& current,
                                        int modifiers);

/// `GetTemplate`: builds the template with `templateModifiers` and resets them to 0. With a
/// clipboard the template goes there and the result is empty; without, it is the result.
QString GetTemplate(const LabelStyle& style, int& templateModifiers, Clipboard* toClipboard);

/// What a successful paste must do after the appearance was replaced.
struct PasteHooks {
    std::function<void()> redrawLabel;
    std::function<void()> changeZapros;
};

/// `PasteTemplate`: applies the clipboard's template all at once (textures looked up in
/// `textureFolders`, label redrawn, request code refreshed, appearance saved) and returns true; or
/// shows "Несоответствие данных в буфере" / "Ошибка формата..." and leaves `style` unchanged.
bool PasteTemplate(LabelStyle& style, int& templateModifiers, const Clipboard& clipboard,
                   const QStringList& textureFolders, const PasteHooks& hooks);
