#include "platform/cp1251.h"
#include "tests/support/processcheck.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program looks for its settings beside its executable, so each run gets a private copy.
QString installCopy(const TempFolder& dir) {
    const QString exe = dir.file("quillon");
    QFile::copy(QStringLiteral(QUILLON_EXE), exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return exe;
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
