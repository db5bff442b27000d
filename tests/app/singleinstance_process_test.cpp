#include "platform/cp1251.h"
#include "platform/singleinstance.h"
#include "tests/support/tempfolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Real starts of the built program on the offscreen platform, each portable copy in a folder of
// its own, with a runtime folder of the test's so that the locks and sockets are its own.
class SingleInstanceProcess : public ::testing::Test {
protected:
    SingleInstanceProcess() {
        QDir().mkpath(m_root.file("run"));
        // As the session makes it; Qt takes no runtime folder others could enter.
        QFile::setPermissions(m_root.file("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~SingleInstanceProcess() override {
        for (auto& p : m_started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // A copy of the program in `name`/ with the settings text `ini`; its settings file path.
    QString makeCopy(const QString& name, const QByteArray& ini) {
        const QString folder = m_root.file(name);
        QDir().mkpath(folder + QStringLiteral("/ScrShots"));
        QFile::copy(QStringLiteral(QUILLON_EXE), folder + QStringLiteral("/quillon"));
        QFile::setPermissions(folder + QStringLiteral("/quillon"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_root.write(name + QStringLiteral("/Quillon.ini"), ini);
        return folder + QStringLiteral("/Quillon.ini");
    }

    QProcess& start(const QString& name) {
        m_started.push_back(std::make_unique<QProcess>());
        QProcess& p = *m_started.back();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_root.file("run"));
        env.insert("XDG_CONFIG_HOME", m_root.file(name + QStringLiteral("/config")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(m_root.file(name + QStringLiteral("/quillon")), {});
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }

    QString runFolder() const { return m_root.file("run"); }

    static bool waitFor(const std::function<bool()>& done, int ms = 10000) {
        const QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    QString settingsText(const QString& name) const {
        return fromCp1251(m_root.read(name + QStringLiteral("/Quillon.ini")));
    }

    TempFolder m_root;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

// True once the copy with `settings` listens for later starts.
bool listening(const QString& runFolder, const QString& settings) {
    return QFile::exists(runFolder + u'/' + SingleInstance::KeyFor(settings) +
                         QStringLiteral(".socket"));
}

// True once a copy takes connections on `socket` (a file left by a killed copy refuses them).
bool answers(const QString& socket) {
    QLocalSocket probe;
    probe.connectToServer(socket);
    return probe.waitForConnected(200);
}

void endOrderly(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    EXPECT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace

TEST_F(SingleInstanceProcess, ASecondStartShowsTheRunningLabelAndEndsAnotherCopyRunsBeside) {
    const QString a = makeCopy("a", "[General]\r\nShow=0\r\nWinTop=0\r\n");
    const QString b = makeCopy("b", "[General]\r\nWinTop=0\r\n");
    QProcess& first = start("a");
    ASSERT_TRUE(waitFor([&] { return listening(runFolder(), a); }));

    QProcess& second = start("a");
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The running copy showed its hidden label, as "Показать" does, and writes it so.
    EXPECT_TRUE(waitFor([&] { return settingsText("a").contains("Show=1"); }, 5000))
        << settingsText("a").toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    // A label on show stays on show when asked again.
    QProcess& third = start("a");
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    QThread::msleep(300);
    EXPECT_TRUE(settingsText("a").contains("Show=1"));

    // Another settings file is another program.
    QProcess& other = start("b");
    ASSERT_TRUE(waitFor([&] { return listening(runFolder(), b); }));
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_EQ(first.state(), QProcess::Running);
    endOrderly(other);
    endOrderly(first);
}

TEST_F(SingleInstanceProcess, TheLockOfACopyThatWasKilledIsTakenOver) {
    const QString a = makeCopy("a", "[General]\r\nWinTop=0\r\n");
    QProcess& crashed = start("a");
    ASSERT_TRUE(waitFor([&] { return listening(runFolder(), a); }));
    crashed.kill(); // SIGKILL: the lock file and the socket file stay behind
    ASSERT_TRUE(crashed.waitForFinished(5000));
    const QString lock = runFolder() + u'/' + SingleInstance::KeyFor(a) + QStringLiteral(".lock");
    ASSERT_TRUE(QFile::exists(lock));

    QProcess& next = start("a");
    // It runs, and it is the one a later start reaches.
    const QString socket =
        runFolder() + u'/' + SingleInstance::KeyFor(a) + QStringLiteral(".socket");
    ASSERT_TRUE(waitFor([&] { return answers(socket) || next.state() != QProcess::Running; }));
    ASSERT_EQ(next.state(), QProcess::Running) << "exit code " << next.exitCode();
    QProcess& later = start("a");
    ASSERT_TRUE(later.waitForFinished(10000));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
    endOrderly(next);
}

TEST(SingleInstanceKey, OneSettingsFileHasOneNameHoweverItIsReached) {
    TempFolder root;
    QDir().mkpath(root.file("copy"));
    ASSERT_TRUE(QFile::link(root.file("copy"), root.file("link")));
    const QString key = SingleInstance::KeyFor(root.file("copy/Quillon.ini"));
    // Before the file exists and after, through a link to its folder and through "..".
    EXPECT_EQ(SingleInstance::KeyFor(root.file("link/Quillon.ini")), key);
    root.write("copy/Quillon.ini", "[General]\r\n");
    EXPECT_EQ(SingleInstance::KeyFor(root.file("copy/Quillon.ini")), key);
    EXPECT_EQ(SingleInstance::KeyFor(root.file("link/../copy/Quillon.ini")), key);
    EXPECT_NE(SingleInstance::KeyFor(root.file("other/Quillon.ini")), key);
    EXPECT_TRUE(key.startsWith(QStringLiteral("quillon-")));
}

// Without a display the program says so in one line and ends with status 1, not with abort().
TEST(NoDisplay, OneLineAndStatusOne) {
    struct Case {
        const char* display; // nullptr: unset
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "quillon: no display to show the label on: DISPLAY is not set\n"},
        // A name no X library can parse: nothing is looked up or connected to.
        {":no-such-display", "quillon: cannot open the display \":no-such-display\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempFolder dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.display)
            env.insert("DISPLAY", c.display);
        env.insert("XDG_CONFIG_HOME", dir.file("config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_EXE), {});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()), QString::fromUtf8(c.line));
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}
