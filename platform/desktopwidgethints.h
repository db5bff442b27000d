#pragma once

#include <QStringView>

// What the label asks of an X window manager to be a desktop widget: window managers differ in
// what each window type earns. Openbox and xfwm4 keep a splash window undecorated at the place
// it asks for, in the layer its states ask for, through "show desktop" and out of the window
// switcher. KWin places a splash window in the middle of the screen, refuses to move it, keeps
// it in the normal layer whatever its "above" state says and on one desktop only: there the
// label keeps the utility type Qt gives a tool window, which KWin leaves out of the task
// manager and Alt+Tab by its skip states and lets the label place, raise and stick itself.
// The manager is known by the name it publishes on its _NET_SUPPORTING_WM_CHECK window.

struct DesktopWidgetHints {
    /// The splash type goes ahead of the types Qt wrote.
    bool splashType = true;
    /// The source indication of the messages that ask the manager for states and desktops:
    /// 1 says an application sends them, 2 a pager. KWin takes "on every desktop" from a pager
    /// alone.
    unsigned messageSource = 1;
    /// The hints are asked for again by messages once the manager has taken the window on:
    /// KWin reads no desktop from the properties of a window it maps.
    bool askAgainWhenTakenOn = false;
};

/// The hints for the window manager named `name` (as it publishes it; empty: none runs).
DesktopWidgetHints DesktopWidgetHintsFor(QStringView name);
