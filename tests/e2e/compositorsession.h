#pragma once

#include <QProcessEnvironment>
#include <QString>

// The parts of the real-window harness that run KWin and mutter: the settings a fresh KWin
// needs for the tests, and (as members of XSession) a Wayland compositor whose XWayland is the
// session's X server.

/// Writes KWin's settings into `configHome` (two virtual desktops, no animations) and points
/// `env` at data and cache folders of its own there, so that nothing of the user's is read or
/// written.
void prepareKWin(const QString& configHome, QProcessEnvironment& env);

/// Listening sockets of X display `number` (the file and the abstract one) and its lock file,
/// made by the harness so that an XWayland started by the compositor takes the number the
/// tests were given. Everything is removed again with the object.
class XDisplaySockets {
public:
    explicit XDisplaySockets(int number);
    ~XDisplaySockets();
    XDisplaySockets(const XDisplaySockets&) = delete;
    XDisplaySockets& operator=(const XDisplaySockets&) = delete;

    bool ok() const { return m_file >= 0 && m_abstract >= 0; }
    int fileSocket() const { return m_file; }
    int abstractSocket() const { return m_abstract; }

private:
    int m_number;
    int m_file = -1, m_abstract = -1;
    bool m_locked = false;
};
