#include "tests/e2e/xsession.h"

#include "tests/e2e/compositorsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

XSession::XSession(const Options& options) {
    for (const char* tool :
         {"Xvfb", "xcompmgr", "trayer", "xdotool", "import", "xdpyinfo", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_error = QStringLiteral("missing tool %1 (scripts/install-test-deps.sh installs it)")
                          .arg(tool);
            return;
        }
    }
    // A display number nobody uses: neither a lock file nor a socket, and a server that stays up
    // (another session starting at the same moment makes ours exit at once).
    int first = 140 + static_cast<int>(QCoreApplication::applicationPid() % 200);
    int count = 40;
    // Runs beside one another on one machine may each be given a range of their own ("280-299").
    const QStringList range = qEnvironmentVariable("QUILLON_E2E_DISPLAYS").split(u'-');
    if (range.size() == 2 && range[0].toInt() > 0 && range[1].toInt() >= range[0].toInt()) {
        first = range[0].toInt();
        count = range[1].toInt() - first + 1;
    }
    for (int n = first; n < first + count && m_display < 0; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        if (!options.waylandCompositor.isEmpty()) {
            if (!startWaylandCompositor(options, n))
                return;
            continue;
        }
        m_display = n;
        QProcess* server = start(
            QStringLiteral("Xvfb"),
            {display(), QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height()),
             // Without it the server resets whenever its last client
             // leaves, and the root colour painted by a client that has
             // left is gone before the compositor connects.
             QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
             QStringLiteral("+extension"), QStringLiteral("Composite")});
        const bool up = waitForServer(10000);
        QThread::msleep(200);
        if (!up || server->state() != QProcess::Running) {
            stop(server);
            m_display = -1;
        }
    }
    if (m_display < 0) {
        m_error = QStringLiteral("no virtual X server could be started");
        return;
    }
    // XWayland has no root window to be seen, and its compositor composites.
    if (!options.waylandCompositor.isEmpty())
        return;
    bool painted = false;
    run(QStringLiteral(QUILLON_ROOTCOLOUR), {QStringLiteral("3A6EA5")}, 5000, &painted);
    if (!painted) {
        m_error = QStringLiteral("could not colour the root window");
        return;
    }
    if (!options.windowManager.isEmpty() && !startWindowManager(options.windowManager))
        return;
    if (options.compositor && !startCompositor()) {
        m_error = QStringLiteral("the compositor did not start");
        return;
    }
    start(QStringLiteral("trayer"),
          {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
           QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
           QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
           QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    // The compositor owns its selection and the tray its own once they are ready.
    const bool ready = waitFor(
        [this] {
            const QString out =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                QStringLiteral("trayer")});
            return !out.trimmed().isEmpty();
        },
        10000);
    if (!ready)
        m_error = QStringLiteral("trayer did not start");
    // A moment for the compositor to paint the tray.
    QThread::msleep(300);
}

bool XSession::startWindowManager(const QString& name) {
    if (QStandardPaths::findExecutable(name).isEmpty()) {
        m_error =
            QStringLiteral("missing window manager %1 (scripts/install-test-deps.sh)").arg(name);
        return false;
    }
    QStringList args;
    QProcessEnvironment extra;
    if (name == QLatin1String("xfwm4") || name == QLatin1String("kwin_x11")) {
        // xfwm4 composites by itself unless told not to; the session's compositor is xcompmgr.
        // KWin composites by itself, and is the session's compositor.
        if (name == QLatin1String("xfwm4"))
            args << QStringLiteral("--compositor=off");
        else
            prepareKWin(m_configHome.path(), extra);
        // They read their settings over a session bus and end without one: a private bus that
        // ends with the session (the program under test keeps running without any).
        const QString bus = startSessionBus();
        if (bus.isEmpty()) {
            m_error = QStringLiteral("no session bus for %1").arg(name);
            return false;
        }
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        extra.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    }
    start(name, args, {}, extra);
    // A window manager announces itself on the root window once it manages the screen.
    const bool up = waitFor(
        [this] {
            return property(QStringLiteral("root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"))
                .contains(u'#');
        },
        15000);
    if (!up)
        m_error = QStringLiteral("window manager %1 did not start").arg(name);
    QThread::msleep(300);
    return up;
}

QString XSession::startSessionBus() {
    const QString bus = QStringLiteral("unix:path=%1/bus").arg(m_configHome.path());
    start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                          QStringLiteral("--address=") + bus});
    if (!waitFor([&] { return QFile::exists(m_configHome.path() + QStringLiteral("/bus")); }, 5000))
        return {};
    return bus;
}

bool XSession::compositorRunning() const {
    bool owned = false;
    // The helper answers through its exit code. One that cannot start, or takes longer than 5
    // seconds, counts as no compositor.
    run(QStringLiteral(QUILLON_XHELPER), {QStringLiteral("compositor")}, 5000, &owned);
    return owned;
}

bool XSession::startCompositor() {
    // A compositor that still runs is kept, and the call only waits for the selection. After
    // stopCompositor() the pointer is not null but its process has ended, so a new one is started;
    // the old object stays in m_processes.
    if (!m_compositor || m_compositor->state() != QProcess::Running)
        m_compositor = start(QStringLiteral("xcompmgr"), {});
    // Owning the selection is the compositor's word that it has redirected the screen.
    const bool up = waitFor([this] { return compositorRunning(); }, 10000);
    QThread::msleep(200);
    return up;
}

bool XSession::stopCompositor() {
    stop(m_compositor);
    return waitFor([this] { return !compositorRunning(); }, 10000);
}

XSession::~XSession() {
    // Last started first: tray, compositor, then the server.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        stop(it->get());
    removeStaleDisplays();
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No session bus: the tray icon goes through the X tray protocol to trayer.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configHome.path());
    // The program speaks the session's language; the tests read its Russian texts whatever the
    // machine's is. A test of another language passes its own in `extra`.
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
    // A Wayland session's programs know its compositor, as in a desktop session; the label
    // still goes through XWayland by QT_QPA_PLATFORM.
    if (!m_waylandDisplay.isEmpty()) {
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
        if (!m_xauthority.isEmpty())
            env.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    }
    return env;
}

QString XSession::run(const QString& program, const QStringList& args, int timeoutMs,
                      bool* ok) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    // The start may take 5 seconds on top of timeoutMs. After a timeout the process is killed, and
    // what it printed until then is still returned, so only ok tells a failure from an empty
    // answer.
    bool finished = p.waitForStarted(5000) && p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(1000);
    }
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QProcess* XSession::start(const QString& program, const QStringList& args, const QString& workDir,
                          const QProcessEnvironment& extra) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    if (!workDir.isEmpty())
        p->setWorkingDirectory(workDir);
    p->start(program, args);
    p->waitForStarted(5000);
    // The vector may move its unique_ptrs when it grows, but the QProcess objects stay where they
    // are, so pointers returned earlier remain valid until the session ends.
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
}

void XSession::stop(QProcess* p, int graceMs) {
    // Lets the destructor go over every process, including those that ended earlier.
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(graceMs)) {
        p->kill();
        p->waitForFinished(2000);
    }
}

// A successful xdpyinfo proves that the server accepts connections. waitFor looks at the clock
// only between probes, so a slow last probe can run past timeoutMs.
bool XSession::waitForServer(int timeoutMs) const {
    return waitFor(
        [this] {
            bool ok = false;
            run(QStringLiteral("xdpyinfo"), {}, 2000, &ok);
            return ok;
        },
        timeoutMs);
}

QImage XSession::screenshot() const {
    if (!m_waylandDisplay.isEmpty())
        return stackedWindows();
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!p.waitForFinished(10000))
        p.kill();
    QImage img;
    img.loadFromData(p.readAllStandardOutput(), "PNG");
    return img.convertToFormat(QImage::Format_RGB32);
}

QStringList XSession::windowsOf(qint64 pid) const {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(pid)})
        .split(u'\n', Qt::SkipEmptyParts);
}

QRect XSession::geometry(const QString& windowId) const {
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    auto field = [&](const char* name) {
        // "Width: 120" gives 120. The minus sign is needed for windows that reach past the left or
        // top edge; a label that is not found gives 0, so an unknown window has an empty
        // rectangle.
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return re.match(out).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

QString XSession::property(const QString& windowId, const QString& name) const {
    const QStringList target = windowId == QLatin1String("root")
                                   ? QStringList{QStringLiteral("-root")}
                                   : QStringList{QStringLiteral("-id"), windowId};
    const QString out = run(QStringLiteral("xprop"), target + QStringList{name}).trimmed();
    return out.contains(QLatin1String("not found")) || out.contains(QLatin1String("no such"))
               ? QString()
               : out;
}

QString XSession::tree(const QString& windowId) const {
    return run(QStringLiteral("xwininfo"),
               {QStringLiteral("-tree"), QStringLiteral("-id"), windowId});
}
