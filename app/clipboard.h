#pragma once

#include <QString>

// The clipboard as the template exchange and the menu see it: text only. The program uses the
// desktop's clipboard; tests use a fake that is a plain string.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// Whether the clipboard holds text.
    virtual bool hasText() const = 0;
    /// The text on the clipboard, empty when there is none.
    virtual QString text() const = 0;
    /// Empties the clipboard and puts `text` on it.
    virtual void setText(const QString& text) = 0;
};

/// The desktop's clipboard; needs a QGuiApplication.
Clipboard& systemClipboard();
