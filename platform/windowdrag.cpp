#include "platform/windowdrag.h"

#include "platform/x11window.h"

#include <QWidget>
#include <QWindow>

WindowDrag::WindowDrag(Hooks hooks) : m_hooks(std::move(hooks)) {}

WindowDrag::Hooks WindowDrag::hooksFor(QWidget& window) {
    Hooks hooks;
    hooks.moveTo = [&window](QPoint topLeft) { window.move(topLeft); };
    hooks.startSystemMove = [&window] {
        QWindow* w = window.windowHandle();
        return w && !X11Window::available() && w->startSystemMove();
    };
    hooks.cancelSystemMove = [&window] { X11Window::cancelSystemMove(window.windowHandle()); };
    return hooks;
}

void WindowDrag::press(QPoint global, QPoint offset) {
    end();
    m_armed = true;
    m_pressAt = global;
    m_offset = offset;
}

void WindowDrag::motion(QPoint global, bool leftHeld) {
    // Motion without the button means the release was missed: whatever was going on ends.
    if (!leftHeld) {
        end();
        return;
    }
    if (m_armed && (global - m_pressAt).manhattanLength() >= kStartDistance) {
        m_armed = false;
        if (m_hooks.startSystemMove && m_hooks.startSystemMove()) {
            m_systemMove = true;
            return;
        }
        m_following = true;
    }
    if (m_following && m_hooks.moveTo)
        m_hooks.moveTo(global - m_offset);
}

void WindowDrag::end() {
    // The button went up before the window system took the pointer: it must not wait for it.
    if (m_systemMove && m_hooks.cancelSystemMove)
        m_hooks.cancelSystemMove();
    m_systemMove = false;
    m_armed = false;
    m_following = false;
}
