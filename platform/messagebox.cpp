/*
 * Sends message requests to one replaceable process-wide presenter, or prints them to stderr while
 * none is set.
 */
#include "platform/messagebox.h"

#include <cstdio>

namespace {
MessageBoxPresenter& presenter() {
    static MessageBoxPresenter p;
    return p;
}
} // namespace

void ShowMessageBox(const QString& text, const QString& title, MessageIcon icon) {
    if (presenter()) {
        presenter()({text, title, icon});
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter p) {
    // After the swap p holds the previous presenter.
    std::swap(presenter(), p);
    return p;
}
