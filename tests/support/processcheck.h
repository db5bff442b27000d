#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

// What the tests that run a real program ask of it from outside: whether it has set up its
// signal handling yet, and whether they may run a program as another user.

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/// Whether the process has installed a handler for the signal, from /proc: until then the
/// signal would simply end it.
inline bool catchesSignal(qint64 pid, int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    return false;
}

/// Waits up to ten seconds for the process to catch the signal.
inline bool waitUntilCatching(qint64 pid, int signalNumber) {
    using namespace std::chrono_literals;
    for (int waited = 0; waited < 10000; waited += 5) {
        if (catchesSignal(pid, signalNumber))
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

/// Whether a program can be run as nobody: only root may, and only where setpriv is at hand.
inline bool setprivWorks() {
    return ::geteuid() == 0 &&
           QProcess::execute(QStringLiteral("setpriv"),
                             {QStringLiteral("--reuid=%1").arg(kNobody),
                              QStringLiteral("--regid=%1").arg(kNogroup),
                              QStringLiteral("--clear-groups"), QStringLiteral("true")}) == 0;
}
