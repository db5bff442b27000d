/*
 * Carries text to and from the desktop's clipboard through QGuiApplication, behind one shared
 * object.
 */
#include "app/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class SystemClipboard final : public Clipboard {
public:
    bool hasText() const override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // mimeData() can be null, which counts as no text.
        return data && data->hasText();
    }
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString& text) override {
        QClipboard* c = QGuiApplication::clipboard();
        c->clear();
        c->setText(text);
    }
};

} // namespace

Clipboard& systemClipboard() {
    // Made on the first call and shared by all callers, who must not delete it.
    static SystemClipboard clipboard;
    return clipboard;
}
