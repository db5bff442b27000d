#pragma once

#include "platform/messagebox.h"

#include <vector>

// Collects the message boxes the code under test would have shown, for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder()
        : m_previous(
              SetMessageBoxPresenter([this](const MessageBoxRequest& r) { shown.push_back(r); })) {}
    ~MessageRecorder() { SetMessageBoxPresenter(m_previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<MessageBoxRequest> shown;

private:
    MessageBoxPresenter m_previous;
};
