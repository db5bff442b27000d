// Arbitrary bytes as a pasted template, in both forms (Base64 and plain), through the template
// parser and, when it is accepted, applied the way the paste command applies it: the appearance
// replaced, the request code made, the appearance saved and read back.
#include "app/templates.h"
#include "core/settings.h"
#include "fuzz/styleinvariants.h"
#include "platform/cp1251.h"
#include "tests/support/fakeclipboard.h"
#include "tests/support/messagerecorder.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Harness {
    Harness() { SetSettingsFile(folder.filePath(QStringLiteral("Quillon.ini"))); }
    QTemporaryDir folder;
    MessageRecorder messages;
    FakeClipboard clipboard;
};

bool sameFields(const LabelStyle& a, const LabelStyle& b) {
    LabelStyle x = a, y = b;
    x.text.textureData = y.text.textureData = {};
    x.shadow.textureData = y.shadow.textureData = {};
    x.border.textureData = y.border.textureData = {};
    return x == y;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    const QString text =
        fromCp1251(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const int modifiers : {0, kPlainTemplateModifiers}) {
        const auto parsed = ParseTemplate(text, LabelStyle{}, modifiers);
        if (!parsed)
            continue;
        CheckStyle(*parsed);
        // What a copy makes of it reads back to the same appearance.
        LabelStyle again;
        if (!ApplyTemplateFieldText(TemplateFieldText(*parsed), again) ||
            !sameFields(again, *parsed))
            std::abort();
    }
    h.clipboard.setText(text);
    LabelStyle style;
    int modifiers = size > 0 && (data[0] & 1) ? kPlainTemplateModifiers : 0;
    if (PasteTemplate(style, modifiers, h.clipboard, {h.folder.path() + u'/'}, {})) {
        CheckStyle(style);
        LabelStyle stored;
        LoadLabelStyle(stored, {h.folder.path() + u'/'});
        CheckStyle(stored);
    }
    h.messages.shown.clear();
    return 0;
}
