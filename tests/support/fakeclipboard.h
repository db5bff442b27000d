#pragma once

#include "app/clipboard.h"

#include <QString>

// A clipboard that is a plain string: holds text once something was put on it, as the desktop's
// does after a copy (even of an empty text).
class FakeClipboard final : public Clipboard {
public:
    bool hasText() const override { return m_has; }
    QString text() const override { return m_text; }
    void setText(const QString& text) override {
        m_text = text;
        m_has = true;
    }

private:
    QString m_text;
    bool m_has = false;
};
