#pragma once

#include <QString>

#include <functional>

// Modal message boxes as the non-widget libraries see them. The program installs a presenter
// that shows a real dialog (events keep being dispatched while it is open); tests install one
// that records what would have been shown.

enum class MessageIcon { None, Error, Exclamation, Information };

struct MessageBoxRequest {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
};

using MessageBoxPresenter = std::function<void(const MessageBoxRequest&)>;

/// Shows a modal message box with an OK button through the installed presenter.
void ShowMessageBox(const QString& text, const QString& title, MessageIcon icon);

/// Replaces the presenter; returns the previous one. Without a presenter the text goes to stderr.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);
