#pragma once

#include <QPoint>

#include <functional>

class QWidget;

// Moving a frameless or caption-less window with the left button held over a part of it that is
// not a control (the label's glyphs, the editor's empty parts).
//
// A move starts only once the pointer has gone a couple of pixels with the button held, follows
// only motion with the button held, and ends at every release: a quick click (press and release
// at once, or a release the window never hears of) never leaves the window following the
// pointer. On X the window follows the pointer itself: window managers differ in whether they
// move such windows, and one that takes the pointer for an interactive move after the button
// went up keeps the window stuck to it until the next click. Elsewhere the window system's own
// interactive move is asked for, and cancelled on the release.
class WindowDrag {
public:
    /// What a move does to the window.
    struct Hooks {
        /// Puts the window's top-left corner (its frame's, for a framed window) at a point.
        std::function<void(QPoint)> moveTo;
        /// Asks the window system to move the window interactively; false where it will not.
        std::function<bool()> startSystemMove;
        /// Ends such a move that the window system may still be waiting to begin.
        std::function<void()> cancelSystemMove;
    };

    explicit WindowDrag(Hooks hooks);
    /// The hooks for `window` (a top-level widget): its own move, and the window system's move
    /// only where there is no X server.
    static Hooks hooksFor(QWidget& window);

    /// The pointer must go this far (Manhattan length) with the button held before a move starts.
    static constexpr int kStartDistance = 2;

    /// The left button went down at `global`, `offset` from the window's top-left corner.
    void press(QPoint global, QPoint offset);
    /// The pointer moved to `global`; `leftHeld` whether the left button is down.
    void motion(QPoint global, bool leftHeld);
    /// The left button went up, or anything else that ends a move (another button, a menu).
    void end();

    /// Whether the window follows the pointer now (by itself or by the window system).
    bool moving() const { return m_following || m_systemMove; }

private:
    Hooks m_hooks;
    bool m_armed = false;
    bool m_following = false;
    bool m_systemMove = false;
    QPoint m_pressAt;
    QPoint m_offset;
};
