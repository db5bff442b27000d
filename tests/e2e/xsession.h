#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class XDisplaySockets;

// A private X session for the real-window tests: a virtual X server on a free display number,
// a coloured root window, a compositor (so windows get per-pixel alpha) and a tray host. Every
// process it starts is ended when it goes away.
class XSession {
public:
    /// The root colour the label is seen against.
    static constexpr QRgb kRootColour = 0xFF3A6EA5;

    /// What runs besides the X server.
    struct Options {
        /// A window manager to start first ("openbox", "xfwm4"); none when empty.
        QString windowManager;
        /// Whether a compositing manager gives windows per-pixel alpha.
        bool compositor = true;
        /// The size of the virtual screen.
        QSize screen{1024, 600};
        /// A Wayland compositor whose XWayland is the X server ("kwin_wayland", "mutter"),
        /// instead of Xvfb; it is its own window manager and compositor.
        QString waylandCompositor = {};
    };

    XSession() : XSession(Options{}) {}
    explicit XSession(const Options& options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    /// Empty when the session runs, else what went wrong.
    const QString& error() const { return m_error; }
    QString display() const { return QStringLiteral(":%1").arg(m_display); }
    /// The Wayland display of a session run by a Wayland compositor, else empty.
    const QString& waylandDisplay() const { return m_waylandDisplay; }

    /// The environment for programs that should run in this session.
    QProcessEnvironment environment() const;

    /// Runs a tool of the session to its end (at most `timeoutMs`); its standard output.
    QString run(const QString& program, const QStringList& args, int timeoutMs = 10000,
                bool* ok = nullptr) const;
    /// Starts a long-running process in the session; it is ended with the session.
    QProcess* start(const QString& program, const QStringList& args, const QString& workDir = {},
                    const QProcessEnvironment& extra = {});
    /// Ends a process started with `start` (politely, then for sure).
    static void stop(QProcess* process, int graceMs = 3000);

    /// A picture of the whole screen.
    QImage screenshot() const;
    /// Window ids whose _NET_WM_PID is `pid` and that are mapped.
    QStringList windowsOf(qint64 pid) const;
    /// Geometry of a window in root coordinates.
    QRect geometry(const QString& windowId) const;
    /// The window tree under `windowId` as xwininfo prints it.
    QString tree(const QString& windowId) const;
    /// A window property as xprop prints it ("NAME(TYPE) = value"), empty when unset.
    QString property(const QString& windowId, const QString& name) const;

    /// Starts the compositing manager and waits until it owns its selection.
    bool startCompositor();
    /// Ends it and waits until the selection has no owner.
    bool stopCompositor();
    /// Whether a compositing manager owns its selection.
    bool compositorRunning() const;

private:
    // The programs' own registry and autostart files stay inside the test.
    QTemporaryDir m_configHome;
    bool waitForServer(int timeoutMs) const;

    bool startWindowManager(const QString& name);
    // A private session bus in the session's folder: its address, empty when it did not start.
    QString startSessionBus();
    // Starts the Wayland compositor and its XWayland on a free display number (in
    // compositorsession.cpp).
    bool startWaylandCompositor(const Options& options, int display);
    // The Wayland display of the session's compositor, when it has one.
    QString m_waylandDisplay;
    QString m_runtimeDir;
    std::unique_ptr<XDisplaySockets> m_sockets;
    QString m_xauthority;
    // Displays a compositor may leave behind, and their removal once it has ended.
    std::vector<int> m_staleDisplays;
    void removeStaleDisplays();
    // What a screenshot is under XWayland, which has no root window to read: the X windows'
    // own pictures, stacked as the window manager says (in compositorsession.cpp).
    QImage stackedWindows() const;
    QSize m_screenSize;

    int m_display = -1;
    QProcess* m_compositor = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QString m_error;
};

/// Polls `condition` every 50 ms for at most `timeoutMs`; whether it held.
template <typename F>
bool waitFor(F condition, int timeoutMs);

#include <QElapsedTimer>
#include <QThread>

template <typename F>
bool waitFor(F condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (true) {
        if (condition())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
}
