// What a snapshot meets on a disk of bad luck: a disk that fills up under the writer, a folder
// the user may not write, a FIFO and links at the next names. Each case runs the program's
// snapshot writer in a process of its own (tests/render/snapshotwriter_helper.cpp), so that the
// process can be limited as the case needs and a writer that blocks cannot block the test.
#include "tests/support/processcheck.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome {
    bool finished = false;
    QString status, path, error;
};

Outcome runWriter(const QStringList& arguments, bool asNobody = false) {
    QProcess p;
    QStringList command{QStringLiteral(QUILLON_SNAPSHOT_WRITER)};
    command << arguments;
    if (asNobody)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
                              QStringLiteral("--regid=%1").arg(kNogroup),
                              QStringLiteral("--clear-groups")} +
                  command;
    p.start(command.takeFirst(), command);
    Outcome o;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return o;
    }
    o.finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QStringList fields = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\t');
    o.status = fields.value(0);
    o.path = fields.value(1);
    o.error = fields.value(2);
    return o;
}

// Everything in a folder, hidden entries (a temporary file left behind) included.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The disk fills up while the picture is written: the limit on the file size makes the kernel
// refuse the writes past it, as a full disk does. Nothing of the picture is left, and the
// reason is the one the user is told.
TEST(SnapshotFaults, ADiskThatFillsUpLeavesNothingAndSaysWhy) {
    TempFolder dir;
    dir.write("ZqScr_.png", "the previous snapshot");
    const Outcome o = runWriter({dir.path(), QStringLiteral("ZqScr_.png"),
                                 QStringLiteral("replace"), QStringLiteral("4096")});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.status, QStringLiteral("failed"));
    EXPECT_EQ(o.path, dir.file("ZqScr_.png"));
    EXPECT_EQ(o.error, QStringLiteral("Нет места на диске."));
    // The old snapshot of the fixed name stays as it was.
    EXPECT_EQ(dir.read("ZqScr_.png"), "the previous snapshot");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"ZqScr_.png"});
}

// The same on a real file system that is full.
TEST(SnapshotFaults, AFullFileSystemLeavesNothingAndSaysWhy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    TempFolder dir;
    QDir(dir.path()).mkdir(QStringLiteral("disk"));
    const QByteArray disk = QFile::encodeName(dir.file("disk"));
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "no tmpfs here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{disk};
    {
        QFile filler(dir.file("disk/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const Outcome o =
        runWriter({dir.file("disk/"), QStringLiteral("Shot_"), QStringLiteral("counted")});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.status, QStringLiteral("failed"));
    EXPECT_EQ(o.error, QStringLiteral("Нет места на диске."));
    EXPECT_EQ(entriesOf(dir.file("disk")), QStringList{"filler"});
}

// A folder the user may not write (root ignores modes: the writer runs as "nobody").
TEST(SnapshotFaults, AFolderThatMayNotBeWrittenSaysWhy) {
    if (!setprivWorks())
        GTEST_SKIP() << "needs root and setpriv to run as nobody";
    TempFolder dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    QDir(dir.path()).mkdir(QStringLiteral("shots"));
    ::chmod(QFile::encodeName(dir.file("shots")).constData(), 0555);
    const Outcome o =
        runWriter({dir.file("shots/"), QStringLiteral("Shot_"), QStringLiteral("counted")}, true);
    ::chmod(QFile::encodeName(dir.file("shots")).constData(), 0755);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.status, QStringLiteral("failed"));
    EXPECT_EQ(o.error, QStringLiteral("Нет права записи в папку."));
    EXPECT_TRUE(entriesOf(dir.file("shots")).isEmpty());
}

// A FIFO at the next counted name froze the whole program in open(); a link there made another
// file the picture. Both are passed over, and the writer ends at once.
TEST(SnapshotFaults, AFifoOrALinkAtTheNextNameIsPassedOver) {
    TempFolder dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    dir.write("elsewhere.txt", "not a picture");
    ASSERT_EQ(::mkfifo((folder + "Shot_0001.png").constData(), 0644), 0);
    ASSERT_EQ(
        ::symlink((folder + "elsewhere.txt").constData(), (folder + "Shot_0002.png").constData()),
        0);
    const Outcome o = runWriter({dir.path(), QStringLiteral("Shot_"), QStringLiteral("counted")});
    ASSERT_TRUE(o.finished) << "the writer blocked";
    EXPECT_EQ(o.status, QStringLiteral("saved"));
    EXPECT_EQ(o.path, dir.file("Shot_0003.png"));
    EXPECT_EQ(dir.read("elsewhere.txt"), "not a picture");
    EXPECT_EQ(entriesOf(dir.path()),
              QStringList({"Shot_0001.png", "Shot_0002.png", "Shot_0003.png", "elsewhere.txt"}));
}
