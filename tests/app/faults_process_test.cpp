// What the running program does when what it stands on fails: killed while it writes its
// settings, a full disk, a settings file it may not write or read, a folder it may not write,
// its folder removed. Each case runs the built program (or a small writer on the same settings
// layer) as a separate process; the permission cases run it as the unprivileged user "nobody",
// since root ignores file modes.
#include "platform/atomicfile.h"
#include "platform/profilefile.h"
#include "tests/support/processcheck.h"
#include "tests/support/programenvironment.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Where every thread of a program that never got to catching SIGTERM stands, for the failure
// message: a start-up that waits on itself shows there.
// A program run as another user is attached to as that user: without CAP_SYS_PTRACE (a
// container's root) only a process's own user may trace it. What each thread waits in comes
// first, from /proc, which needs no tracing at all.
QString threadsOf(qint64 pid) {
    QString out;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        auto read = [&](const char* name) {
            QFile f(tasks + u'/' + tid + u'/' + QLatin1String(name));
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed()
                                               : QString();
        };
        out += tid + u' ' + read("comm") + QStringLiteral(" waits in ") + read("wchan") + u'\n';
    }
    QStringList command;
    struct stat owner {};
    if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &owner) == 0 &&
        owner.st_uid != ::getuid())
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(owner.st_uid)
                << QStringLiteral("--regid=%1").arg(owner.st_gid)
                << QStringLiteral("--clear-groups");
    command << QStringLiteral("timeout") << QStringLiteral("20") << QStringLiteral("gdb")
            << QStringLiteral("-p") << QString::number(pid) << QStringLiteral("-batch")
            << QStringLiteral("-ex") << QStringLiteral("thread apply all bt 25");
    QProcess gdb;
    gdb.start(command.takeFirst(), command);
    if (!gdb.waitForFinished(30000))
        gdb.kill();
    const QString trace = QString::fromLocal8Bit(gdb.readAllStandardOutput());
    return out + (trace.isEmpty() ? QStringLiteral("(no backtrace: gdb missing or refused: ") +
                                        QString::fromLocal8Bit(gdb.readAllStandardError()) + u')'
                                  : trace);
}

// The files of a folder, less the history of readings: a copy whose settings file cannot be read
// asks its built-in servers, and a station on this computer may answer and be recorded.
QStringList filesIn(const QString& folder) {
    QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    files.removeIf([](const QString& name) { return name.startsWith(u"readings.sqlite"); });
    return files;
}

// The temporary name a writer killed between naming and renaming left in `folder`, if any.
QString leftoverIn(const QString& folder) {
    for (const QString& name : filesIn(folder))
        if (IsAtomicWriteTemporaryName(folder + QStringLiteral("Quillon.ini"), name))
            return name;
    return {};
}

// The program as a portable copy: its executable and its settings in one folder.
struct ProgramCopy {
    TempFolder root;
    QString folder() const { return root.path(); }
    QString ini() const { return root.file("Quillon.ini"); }

    ProgramCopy() {
        QFile::copy(QStringLiteral(QUILLON_EXE), root.file("quillon"));
        QFile::setPermissions(root.file("quillon"), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther);
        // As installed: without the folder the start-up itself writes "ScrShot".
        QDir(folder()).mkdir(QStringLiteral("ScrShots"));
        QDir(folder()).mkdir(QStringLiteral("home"));
    }

    // Starts the program; `asNobody` drops to the unprivileged user first.
    void start(QProcess& p, bool asNobody = false) const {
        p.setProcessEnvironment(ProgramEnvironment(root.file("home")));
        if (asNobody) {
            p.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(kNobody),
                     QStringLiteral("--regid=%1").arg(kNogroup), QStringLiteral("--clear-groups"),
                     root.file("quillon")});
        } else {
            p.start(root.file("quillon"), {});
        }
    }
};

// The program's exit write after SIGTERM: "PosMain" and "Ind" are written, one after the other.
const QByteArray kBeforeExit = "[General]\r\nWinTop=0\r\nVerChk=0\r\nProvIP0=127.0.0.1:9\r\n"
                               "PosMain=0|0|9\r\nInd=2|1|2|9\r\n";
const QByteArray kAfterPosMain = "[General]\r\nWinTop=0\r\nVerChk=0\r\nProvIP0=127.0.0.1:9\r\n"
                                 "PosMain=0|0\r\nInd=2|1|2|9\r\n";
const QByteArray kAfterExit = "[General]\r\nWinTop=0\r\nVerChk=0\r\nProvIP0=127.0.0.1:9\r\n"
                              "PosMain=0|0\r\nInd=2|1|2\r\n";

qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

// Runs the program until it is told to end and has ended: its exit status and what it printed.
struct RunResult {
    int exitCode = -1;
    bool normalExit = false;
    QString errors;
    qint64 residentKb = -1; // just before it was told to end
};

RunResult runAndEnd(const ProgramCopy& copy, bool asNobody,
                    const std::function<void()>& whileRunning = {}) {
    QProcess p;
    copy.start(p, asNobody);
    RunResult r;
    if (!p.waitForStarted(5000))
        return r;
    if (!waitUntilCatching(p.processId(), SIGTERM)) {
        // Said in the failures of the caller's checks: what the program wrote, and whether it
        // was still starting or had already ended.
        // QProcess hears of an end only in a wait: a program that ended meanwhile is reaped
        // here, its code and its stderr read.
        const bool running = !p.waitForFinished(500);
        const int earlyCode = running ? 0 : p.exitCode();
        const bool crashed = !running && p.exitStatus() == QProcess::CrashExit;
        const QString threads = running ? threadsOf(p.processId()) : QString();
        p.kill();
        p.waitForFinished();
        r.errors = QString::fromLocal8Bit(p.readAllStandardError()) +
                   (running ? QStringLiteral("\n(still running, SIGTERM not caught after 10 s)\n") +
                                  threads
                            : QStringLiteral("\n(ended before catching SIGTERM, code %1%2)")
                                  .arg(earlyCode)
                                  .arg(crashed ? QStringLiteral(", crashed") : QString()));
        return r;
    }
    std::this_thread::sleep_for(800ms); // past the start-up, into the event loop
    if (whileRunning)
        whileRunning();
    r.residentKb = residentKb(p.processId());
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

int failureLines(const QString& errors) {
    return int(errors.count(QStringLiteral("could not be written")));
}

// Gives a folder and the files in it to "nobody", so that only the modes decide.
void giveToNobody(const QString& path) {
    ::chown(QFile::encodeName(path).constData(), kNobody, kNogroup);
    for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        ::chown(QFile::encodeName(path + name).constData(), kNobody, kNogroup);
    ::chown(QFile::encodeName(path + "home").constData(), kNobody, kNogroup);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(SettingsFaults, KilledDuringTheExitWriteLeavesAWholeFileAndNoTemporaryFile) {
    // A random moment of the shut-down after SIGTERM, eighty times. The moments are spread over
    // as long as a whole shut-down takes on this machine (the longest of three, timed first),
    // so that they fall before, within and after the write however fast the machine is.
    ProgramCopy copy;
    // On failure the message says where the program's threads stood.
    auto startCatching = [&](QProcess& p) -> ::testing::AssertionResult {
        copy.root.write("Quillon.ini", kBeforeExit);
        copy.start(p);
        if (!p.waitForStarted(5000))
            return ::testing::AssertionFailure() << "did not start";
        if (waitUntilCatching(p.processId(), SIGTERM))
            return ::testing::AssertionSuccess();
        if (p.waitForFinished(500))
            return ::testing::AssertionFailure()
                   << "ended before catching SIGTERM, code " << p.exitCode()
                   << (p.exitStatus() == QProcess::CrashExit ? " (crashed)" : "") << ":\n"
                   << p.readAllStandardError().toStdString();
        return ::testing::AssertionFailure() << "SIGTERM not caught after 10 s; threads:\n"
                                             << threadsOf(p.processId()).toStdString();
    };
    qint64 shutDownUs = 0;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        ASSERT_TRUE(startCatching(p));
        std::this_thread::sleep_for(250ms);
        const auto began = std::chrono::steady_clock::now();
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(5000));
        shutDownUs =
            std::max<qint64>(shutDownUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - began)
                                             .count());
    }
    int seen[3] = {0, 0, 0};
    int named = 0;
    for (int run = 0; run < 80; ++run) {
        QProcess p;
        ASSERT_TRUE(startCatching(p));
        std::this_thread::sleep_for(250ms);
        const auto pid = static_cast<pid_t>(p.processId());
        ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::microseconds(
            QRandomGenerator::global()->bounded(std::max<qint64>(shutDownUs, 1000))));
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(p.waitForFinished(5000));
        const QByteArray after = copy.root.read("Quillon.ini");
        const int which = after == kBeforeExit     ? 0
                          : after == kAfterPosMain ? 1
                          : after == kAfterExit    ? 2
                                                   : -1;
        ASSERT_NE(which, -1) << "run " << run << ":\n" << after.toStdString();
        ++seen[which];
        // Killed between naming the new contents and the rename, the program leaves them whole
        // under a temporary name; its next start clears them away.
        if (const QString leftover = leftoverIn(copy.folder()); !leftover.isEmpty()) {
            ++named;
            const QByteArray left = copy.root.read(leftover);
            EXPECT_TRUE(left == kAfterPosMain || left == kAfterExit) << left.toStdString();
            const RunResult next = runAndEnd(copy, false);
            EXPECT_EQ(next.exitCode, 0);
        }
        ASSERT_EQ(filesIn(copy.folder()), QStringList({"Quillon.ini", "quillon"})) << "run " << run;
    }
    std::printf("killed 80 times within %lld us after SIGTERM: %d before the write, %d between "
                "its two keys, %d after; %d left the temporary name until the next start\n",
                static_cast<long long>(shutDownUs), seen[0], seen[1], seen[2], named);
    // The moments fell before, within and after the write.
    RecordProperty("old", seen[0]);
    RecordProperty("between", seen[1]);
    RecordProperty("new", seen[2]);
    EXPECT_GT(seen[0] + seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST(SettingsFaults, KilledDuringSettingChangesLeavesAWholeFileAndNoTemporaryFile) {
    // The settings layer writing one key as fast as it can, killed at a random moment, 200
    // times: every other key is as it was, the one written holds one of its values.
    TempFolder dir;
    QByteArray base = "[General]\r\n";
    for (int k = 0; k < 30; ++k)
        base += QStringLiteral("Key%1=value %1 %2\r\n").arg(k).arg(QString(k, u'v')).toLatin1();
    base += "[Vid]\r\nFnt=Liberation Sans|110|0\r\n";
    const QRegularExpression counter(QStringLiteral("^Counter=(\\d+)(x*)$"));
    int changed = 0;
    int named = 0;
    for (int run = 0; run < 200; ++run) {
        dir.write("Quillon.ini", base);
        QProcess p;
        p.start(QStringLiteral(QUILLON_SETTINGS_WRITER), {dir.file("Quillon.ini")});
        ASSERT_TRUE(p.waitForStarted(5000));
        // From the first write on, whatever the machine's load.
        for (int waited = 0; waited < 4000 && dir.read("Quillon.ini") == base; ++waited)
            std::this_thread::sleep_for(500us);
        std::this_thread::sleep_for(
            std::chrono::microseconds(QRandomGenerator::global()->bounded(20000)));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(5000));

        const QByteArray after = dir.read("Quillon.ini");
        QList<QByteArray> lines = after.split('\n');
        ASSERT_TRUE(after.endsWith("\r\n")) << "run " << run;
        QByteArray rest;
        bool sawCounter = false;
        for (const QByteArray& raw : lines) {
            const QByteArray line = raw.chopped(raw.endsWith('\r') ? 1 : 0);
            const auto m = counter.match(QString::fromLatin1(line));
            if (m.hasMatch()) {
                const qint64 n = m.captured(1).toLongLong();
                ASSERT_EQ(m.captured(2).size(), n % 2 ? 40 : 0) << "run " << run;
                sawCounter = true;
                continue;
            }
            if (!raw.isEmpty())
                rest += raw + '\n';
        }
        ASSERT_EQ(rest, base) << "run " << run << ":\n" << after.toStdString();
        changed += sawCounter;
        // Killed in the moment between naming the new contents and the rename, the writer leaves
        // them, whole, under a temporary name, and the next write clears it away.
        if (const QString leftover = leftoverIn(dir.path()); !leftover.isEmpty()) {
            ++named;
            const QByteArray left = dir.read(leftover);
            EXPECT_TRUE(left.startsWith(base.left(base.indexOf("[Vid]")))) << "run " << run;
            EXPECT_TRUE(left.endsWith("Fnt=Liberation Sans|110|0\r\n")) << "run " << run;
            ASSERT_TRUE(WriteProfileString(dir.file("Quillon.ini"), "General", "Probe", "1"));
        }
        ASSERT_EQ(filesIn(dir.path()), QStringList{"Quillon.ini"}) << "run " << run;
    }
    EXPECT_EQ(changed, 200); // every kill fell while writing
    RecordProperty("leftTheTemporaryName", named);
    std::printf("killed 200 times while writing: %d left the temporary name until the next "
                "write\n",
                named);
}

TEST(SettingsFaults, FullDiskKeepsTheOldFileAndTheProgramEndsInOrder) {
    // The settings of an installed copy on a small file system that is full.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    TempFolder root;
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    QDir(root.path()).mkpath(QStringLiteral("share/quillon/Texture"));
    QDir(root.path()).mkpath(QStringLiteral("home/config"));
    QDir(root.path()).mkpath(QStringLiteral("home/Pictures/Quillon"));
    QFile::copy(QStringLiteral(QUILLON_EXE), root.file("bin/quillon"));
    QFile::setPermissions(root.file("bin/quillon"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray config = QFile::encodeName(root.file("home/config"));
    if (::mount("tmpfs", config.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "no tmpfs here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{config};
    QDir(root.path()).mkpath(QStringLiteral("home/config/Quillon"));
    const QString ini = root.file("home/config/Quillon/Quillon.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kBeforeExit);
    }
    {
        // Fill what is left.
        QFile filler(root.file("home/config/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(root.file("home"));
    env.insert("XDG_DATA_HOME", root.file("home/data"));
    p.setProcessEnvironment(env);
    p.start(root.file("bin/quillon"), {});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(waitUntilCatching(p.processId(), SIGTERM));
    std::this_thread::sleep_for(800ms);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kBeforeExit);
    EXPECT_EQ(filesIn(root.file("home/config/Quillon")), QStringList{"Quillon.ini"});
    // Two writes failed; it is said once.
    EXPECT_EQ(failureLines(QString::fromLocal8Bit(p.readAllStandardError())), 1);
}

TEST(SettingsFaults, FilesAndFoldersThatMayNotBeWritten) {
    if (!setprivWorks())
        GTEST_SKIP() << "needs root and setpriv to run as nobody";
    struct Case {
        const char* what;
        mode_t file;
        mode_t folder;
        QByteArray expected;
        int failureLines;
    };
    const Case cases[] = {
        // The user's read-only mark holds, although the folder would allow a replacement.
        {"read-only settings file", 0444, 0755, kBeforeExit, 1},
        // Unreadable: a write must not replace it with a file holding one key.
        {"unreadable settings file", 0000, 0755, kBeforeExit, 1},
        // The temporary file cannot be made; the file is written in place.
        {"folder not writable", 0644, 0555, kAfterExit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramCopy copy;
        copy.root.write("Quillon.ini", kBeforeExit);
        giveToNobody(copy.folder());
        ::chmod(QFile::encodeName(copy.ini()).constData(), c.file);
        ::chmod(QFile::encodeName(copy.folder()).constData(), c.folder);
        const RunResult r = runAndEnd(copy, true);
        ::chmod(QFile::encodeName(copy.folder()).constData(), 0700);
        EXPECT_TRUE(r.normalExit);
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_EQ(failureLines(r.errors), c.failureLines) << r.errors.toStdString();
        EXPECT_EQ(copy.root.read("Quillon.ini"), c.expected);
        EXPECT_EQ(modeOf(copy.ini()), c.file);
        EXPECT_EQ(filesIn(copy.folder()), QStringList({"Quillon.ini", "quillon"}));
    }
}

TEST(SettingsFaults, FolderRemovedWhileRunning) {
    // The whole program folder, settings and snapshot folder with it, goes while the program
    // runs; it ends in order and saves what it keeps at exit.
    ProgramCopy copy;
    copy.root.write("Quillon.ini", kBeforeExit);
    const RunResult r = runAndEnd(copy, false, [&] {
        QDir(copy.folder() + "ScrShots").removeRecursively();
        QFile::remove(copy.ini());
        QFile::remove(copy.root.file("quillon"));
    });
    EXPECT_TRUE(r.normalExit);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(copy.root.read("Quillon.ini"), "[General]\r\nPosMain=0|0\r\nInd=2|1|2\r\n");
}

TEST(SettingsFaults, XServerGoingAwayEndsTheProgramInOrder) {
    // An X server of its own, which goes away under the running program.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // The server picks a free display itself and names it once it listens: a number chosen
    // here could be taken by a test running beside this one before the server is up, and the
    // program would then lose someone else's server, or none.
    QProcess x;
    x.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
             QStringLiteral("tcp")});
    ASSERT_TRUE(x.waitForStarted(5000));
    QByteArray named;
    for (int i = 0; i < 100 && !named.contains('\n'); ++i) {
        x.waitForReadyRead(100);
        named += x.readAllStandardOutput();
    }
    ASSERT_TRUE(named.contains('\n')) << "Xvfb named no display";
    const QString display = u':' + QString::fromLatin1(named.trimmed());

    ProgramCopy copy;
    copy.root.write("Quillon.ini", kBeforeExit);
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(copy.root.file("home"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(copy.root.file("quillon"), {});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(waitUntilCatching(p.processId(), SIGTERM));
    std::this_thread::sleep_for(1500ms);
    x.kill();
    x.waitForFinished(5000);
    ASSERT_TRUE(p.waitForFinished(10000));
    // No signal (no abort, no core dump), a failure exit code, and what is kept at exit saved.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(copy.root.read("Quillon.ini"), kAfterExit);
}

TEST(SettingsFaults, TwoWritersOfOneFileKeepEachOthersKeys) {
    // Two programs sharing one folder, each writing keys of its own as fast as it can: every
    // write that said it succeeded is in the file, whatever order the two took turns in.
    TempFolder dir;
    dir.write("Quillon.ini", "[General]\r\nKeep=1\r\n");
    constexpr int kKeys = 150;
    QProcess a;
    QProcess b;
    a.start(QStringLiteral(QUILLON_SETTINGS_WRITER),
            {dir.file("Quillon.ini"), QStringLiteral("A"), QString::number(kKeys)});
    b.start(QStringLiteral(QUILLON_SETTINGS_WRITER),
            {dir.file("Quillon.ini"), QStringLiteral("B"), QString::number(kKeys)});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);
    const QStringList failedA =
        QString::fromLatin1(a.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList failedB =
        QString::fromLatin1(b.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(failedA, QStringList());
    EXPECT_EQ(failedB, QStringList());
    const QString ini = dir.file("Quillon.ini");
    int missing = 0;
    for (const char* prefix : {"A", "B"})
        for (int i = 0; i < kKeys; ++i) {
            const QString key = QLatin1String(prefix) + QString::number(i);
            if (failedA.contains(key) || failedB.contains(key))
                continue;
            if (ReadProfileString(ini, "General", key, "<lost>", 255) != QString::number(i))
                ++missing;
        }
    EXPECT_EQ(missing, 0) << dir.read("Quillon.ini").toStdString();
    EXPECT_EQ(ReadProfileString(ini, "General", "Keep", "<lost>", 255), "1");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Quillon.ini"});
}

TEST(SettingsFaults, ASpecialFileInPlaceOfASettingsFileNeitherHangsNorRunsAway) {
    // A FIFO would block the start in its open until a writer came, with SIGTERM not yet
    // caught; /dev/zero would be read until memory ran out. The program starts on defaults,
    // ends in order on SIGTERM, and leaves the special file where it was.
    struct Case {
        const char* what;
        const char* file; // in the program's folder
        bool fifo;        // else a link to /dev/zero
    };
    const Case cases[] = {
        {"settings file a FIFO", "Quillon.ini", true},
        {"settings file a link to /dev/zero", "Quillon.ini", false},
        {"registry a FIFO", "home/config/Quillon/registry.ini", true},
        {"registry a link to /dev/zero", "home/config/Quillon/registry.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramCopy copy;
        QDir(copy.folder()).mkpath(QStringLiteral("home/config/Quillon"));
        if (QByteArray(c.file) != "Quillon.ini")
            copy.root.write("Quillon.ini", kBeforeExit);
        const QString path = copy.root.file(QLatin1String(c.file));
        if (c.fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        const auto began = std::chrono::steady_clock::now();
        const RunResult r = runAndEnd(copy, false);
        // The program itself takes some tens of megabytes; reading /dev/zero took gigabytes.
        EXPECT_GT(r.residentKb, 0);
        EXPECT_LT(r.residentKb, 400 * 1024);
        EXPECT_TRUE(r.normalExit) << r.errors.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
        EXPECT_TRUE(r.errors.contains(QStringLiteral("is not an ordinary file")))
            << r.errors.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }
}

// Threads of one program writing keys of their own into one file: every key written is there.
TEST(SettingsFaults, ThreadsWritingOneFileKeepEachOthersKeys) {
    // Here rather than with the profile file's tests: the threads would change the heap that
    // the heap policy's tests there look at.
    TempFolder dir;
    const QString ini = dir.file("Quillon.ini");
    constexpr int kThreads = 4;
    constexpr int kKeys = 40;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k)
                if (!WriteProfileString(ini, "General", QStringLiteral("T%1K%2").arg(t).arg(k),
                                        QString::number(k)))
                    ++failures;
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(ReadProfileString(ini, "General", QStringLiteral("T%1K%2").arg(t).arg(k),
                                        "<lost>", 255),
                      QString::number(k));
}
