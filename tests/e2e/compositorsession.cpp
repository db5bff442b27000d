/*
 * Starts a KWin or mutter Wayland compositor with XWayland on a chosen X display number, and reads
 * the resulting screen back from the X side. A session bus and a private runtime folder come
 * first, then the compositor's arguments, then waits until the X server and the window manager on
 * it answer. KWin is handed a lock and two listening sockets made here, while mutter makes its
 * own, which are cleared up by number afterwards. Each failed start leaves its reason in m_error.
 */
#include "tests/e2e/compositorsession.h"

#include "tests/e2e/xsession.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

// Two desktops are set up because the tests switch to the second one. The caller's environment
// must point XDG_CONFIG_HOME at the same folder, or KWin would not read the two files written
// here.
void prepareKWin(const QString& configHome, QProcessEnvironment& env) {
    QFile rc(configHome + QStringLiteral("/kwinrc"));
    if (rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        rc.write("[Desktops]\nNumber=2\nRows=1\n\n"
                 // Windows appear and desktops change at once, not through effects that
                 // show a window scaled or faded for a moment.
                 "[Plugins]\nslideEnabled=false\nkwin4_effect_fadeEnabled=false\n"
                 "kwin4_effect_scaleEnabled=false\nkwin4_effect_fadingpopupsEnabled=false\n"
                 "kwin4_effect_squashEnabled=false\nkwin4_effect_frozenappEnabled=false\n");
    QFile globals(configHome + QStringLiteral("/kdeglobals"));
    if (globals.open(QIODevice::WriteOnly | QIODevice::Truncate))
        globals.write("[KDE]\nAnimationDurationFactor=0\n");
    env.insert(QStringLiteral("XDG_DATA_HOME"), configHome + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), configHome + QStringLiteral("/cache"));
}

namespace {

// Returns a descriptor the caller must close, or -1 with nothing left open. The path, plus the
// leading zero byte of an abstract name, has to fit into sun_path.
int listeningSocket(const QByteArray& path, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0); // inherited by the compositor
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte where a file's path has its first character.
    const int offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    // The length counts exactly the bytes used, with no closing zero, since in an abstract name
    // that zero would belong to the name. On Linux, "/tmp/.X11-unix/X99" has 18 bytes after a
    // 2-byte family field: 20 for the file, 21 for the abstract name.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray socketPath(int number) {
    return "/tmp/.X11-unix/X" + QByteArray::number(number);
}

QString lockPath(int number) {
    return QStringLiteral("/tmp/.X%1-lock").arg(number);
}

} // namespace

XDisplaySockets::XDisplaySockets(int number) : m_number(number) {
    // The lock first, as X servers take a number: whoever holds it owns the display.
    QFile lock(lockPath(number));
    // NewOnly fails when the lock exists, so two processes cannot both take the number. In that
    // case m_locked stays unset and the destructor leaves the other owner's lock alone.
    if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    // The X lock format is the process id padded to ten characters and a line break: 4321 is
    // written after six spaces.
    lock.write(QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n');
    m_locked = true;
    QDir().mkpath(QStringLiteral("/tmp/.X11-unix"));
    m_file = listeningSocket(socketPath(number), false);
    m_abstract = listeningSocket(socketPath(number), true);
}

XDisplaySockets::~XDisplaySockets() {
    // The socket file is removed only if it was bound here; a failed bind may mean that it belongs
    // to another server.
    if (m_file >= 0) {
        ::close(m_file);
        ::unlink(socketPath(m_number).constData());
    }
    // An abstract name has no file to unlink and vanishes with its last open descriptor.
    if (m_abstract >= 0)
        ::close(m_abstract);
    if (m_locked)
        QFile::remove(lockPath(m_number));
}

bool XSession::startWaylandCompositor(const Options& options, int number) {
    const QString name = options.waylandCompositor;
    if (QStandardPaths::findExecutable(name).isEmpty()) {
        m_error = QStringLiteral("missing compositor %1 (scripts/install-test-deps.sh)").arg(name);
        return false;
    }
    m_screenSize = options.screen;
    m_runtimeDir = m_configHome.path() + QStringLiteral("/runtime");
    QDir().mkpath(m_runtimeDir);
    // The runtime folder must be open to its owner alone, as the XDG rules for it demand.
    QFile::setPermissions(m_runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString bus = startSessionBus();
    if (bus.isEmpty()) {
        m_error = QStringLiteral("no session bus for %1").arg(name);
        return false;
    }
    m_waylandDisplay = QStringLiteral("wayland-quillon-%1").arg(number);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables of the session the tests run in would otherwise lead the compositor to that
    // display instead of its own.
    for (const char* key : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
        env.remove(QString::fromLatin1(key));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configHome.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    QString program;
    QStringList args;
    if (name == QLatin1String("kwin_wayland")) {
        prepareKWin(m_configHome.path(), env);
        // Kept in a member because the arguments below pass bare descriptor numbers: the sockets
        // have to be open when the child process is started.
        m_sockets = std::make_unique<XDisplaySockets>(number);
        if (!m_sockets->ok()) {
            m_error = QStringLiteral("display :%1 could not be set up for XWayland").arg(number);
            return false;
        }
        // The installed binary carries a file capability that a container may refuse to run
        // ("Operation not permitted"); a copy has none. Without the capability KWin would also
        // refuse screenshots and input from other programs, unless told not to check.
        program = m_configHome.path() + QStringLiteral("/kwin_wayland");
        // QFile::copy does not overwrite, so a copy already in this configuration folder makes the
        // start fail here.
        if (!QFile::copy(QStandardPaths::findExecutable(name), program)) {
            m_error = QStringLiteral("kwin_wayland could not be copied");
            return false;
        }
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
        args = {QStringLiteral("--virtual"),
                QStringLiteral("--xwayland"),
                QStringLiteral("--width"),
                QString::number(options.screen.width()),
                QStringLiteral("--height"),
                QString::number(options.screen.height()),
                QStringLiteral("--socket"),
                m_waylandDisplay,
                QStringLiteral("--xwayland-fd"),
                QString::number(m_sockets->fileSocket()),
                QStringLiteral("--xwayland-fd"),
                QString::number(m_sockets->abstractSocket()),
                QStringLiteral("--xwayland-display"),
                QStringLiteral(":%1").arg(number)};
    } else if (name == QLatin1String("mutter")) {
        // It takes the number after its display for services of its own as well.
        if (QFile::exists(lockPath(number + 1)) ||
            QFile::exists(QString::fromLatin1(socketPath(number + 1)))) {
            m_error =
                QStringLiteral("display :%1 is taken, which mutter would need").arg(number + 1);
            return false;
        }
#ifdef QUILLON_MUTTER
        program = QStringLiteral(QUILLON_MUTTER);
        // Noted before the process starts, so that a start that fails halfway is covered by
        // removeStaleDisplays() too.
        m_staleDisplays = {number, number + 1};
        args = {QString::number(number),
                QStringLiteral("--headless"),
                QStringLiteral("--wayland"),
                QStringLiteral("--virtual-monitor"),
                QStringLiteral("%1x%2").arg(options.screen.width()).arg(options.screen.height()),
                QStringLiteral("--wayland-display"),
                m_waylandDisplay};
#else
        m_error = QStringLiteral("mutter's library was not found at build time");
        return false;
#endif
    } else {
        m_error = QStringLiteral("no way to start compositor %1 here").arg(name);
        return false;
    }
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(program, args);
    const bool started = p->waitForStarted(5000);
    // Moving the unique_ptr leaves the process object where it is, so this pointer stays good for
    // the error text below.
    QProcess* compositor = p.get();
    m_processes.push_back(std::move(p));
    m_display = number;
    // mutter guards its XWayland with an authority file of its own making.
    if (name == QLatin1String("mutter"))
        waitFor(
            [this] {
                // The name begins with a dot, so without QDir::Hidden the file would not be
                // listed.
                const QStringList auth = QDir(m_runtimeDir)
                                             .entryList({QStringLiteral(".mutter-Xwaylandauth.*")},
                                                        QDir::Files | QDir::Hidden);
                if (!auth.isEmpty())
                    m_xauthority = m_runtimeDir + u'/' + auth.first();
                return !auth.isEmpty();
            },
            15000);
    // The X server answers, and the compositor's window manager has taken it on.
    const bool up =
        started && waitForServer(20000) &&
        waitFor(
            [this] {
                // A window property that is set is printed with its id after a "#"; one that is
                // missing has no "#".
                return property(QStringLiteral("root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"))
                    .contains(u'#');
            },
            15000);
    if (!up) {
        // A compositor still running means that only its X side failed to appear; otherwise its
        // exit code tells more.
        m_error = compositor->state() == QProcess::Running
                      ? QStringLiteral("%1 started no XWayland on :%2").arg(name).arg(number)
                      : QStringLiteral("%1 cannot run here (it ended with code %2)")
                            .arg(name)
                            .arg(compositor->exitCode());
        return false;
    }
    QThread::msleep(500);
    return true;
}

// Builds a picture of the screen by drawing each viewable window at its own place over black.
// Windows missing from the window manager's list do not appear in it.
QImage XSession::stackedWindows() const {
    QImage screen(m_screenSize, QImage::Format_RGB32);
    screen.fill(Qt::black);
    const QString stacking =
        property(QStringLiteral("root"), QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    QPainter painter(&screen);
    // Bottom first, as the window manager lists them.
    const QRegularExpression idPattern(QStringLiteral("0x[0-9a-fA-F]+"));
    // From "window id # 0x1400007, 0x1600003" the part after "#" gives two ids, and the second is
    // painted over the first. Without a "#" that part is empty and the picture stays black.
    for (auto it = idPattern.globalMatch(stacking.section(u'#', 1)); it.hasNext();) {
        const QString id = it.next().captured();
        if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                 .contains(QLatin1String("IsViewable")))
            continue;
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("import"), {QStringLiteral("-window"), id, QStringLiteral("png:-")});
        if (!p.waitForFinished(10000))
            p.kill();
        QImage window;
        window.loadFromData(p.readAllStandardOutput(), "PNG");
        // A window that closed after being listed, or whose capture failed, gives no image and is
        // passed over.
        if (!window.isNull())
            painter.drawImage(geometry(id).topLeft(), window);
    }
    return screen;
}

void XSession::removeStaleDisplays() {
    // mutter leaves its displays' sockets and locks behind when it is ended: whatever no
    // running process holds any more goes.
    for (const int number : m_staleDisplays) {
        QFile lock(lockPath(number));
        // Without a readable lock nobody can be shown to have left the display, so its socket is
        // not touched either.
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lock.readAll().trimmed().toLongLong();
        lock.close();
        // Signal 0 delivers nothing and only asks whether the process exists. The test for a
        // positive id matters because text that is no number reads as 0, and kill(0, 0) asks about
        // the caller's own process group, which would make the display look held.
        if (pid > 0 && ::kill(pid_t(pid), 0) == 0)
            continue;
        ::unlink(socketPath(number).constData());
        QFile::remove(lockPath(number));
    }
}
