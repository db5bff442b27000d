#include "platform/cp1251.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The program looks for its settings beside its executable, so each run gets a private copy.
QString installCopy(const TempFolder& dir) {
    const QString exe = dir.file("quillon");
    QFile::copy(QStringLiteral(QUILLON_EXE), exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return exe;
}

// True once the process has installed its own handler for `signalNumber` (bit in SigCgt).
bool catchesSignal(qint64 pid, int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (mask >> (signalNumber - 1)) & 1;
        }
    }
    return false;
}

bool waitUntilCatching(qint64 pid, int signalNumber) {
    for (int waited = 0; waited < 10000; waited += 20) {
        if (catchesSignal(pid, signalNumber))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

class ProgramProcess : public ::testing::TestWithParam<int> {};

TEST_P(ProgramProcess, SignalEndsTheProgramThroughTheOrderlyShutDown) {
    TempFolder dir;
    dir.write("Quillon.ini", "[General]\r\nWinTop=0\r\n");
    QDir(dir.path())
        .mkdir(QStringLiteral("ScrShots")); // as installed; else start-up writes "ScrShot"
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    program.setProcessEnvironment(env);
    program.start(installCopy(dir), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(waitUntilCatching(program.processId(), GetParam()));
    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString ini = fromCp1251(dir.read("Quillon.ini"));
    // Only the shut-down writes these two, with the window at its start-up place.
    EXPECT_EQ(ini, "[General]\r\nWinTop=0\r\nPosMain=0|0\r\nInd=2|1|2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramProcess, ::testing::Values(SIGTERM, SIGINT, SIGHUP));
