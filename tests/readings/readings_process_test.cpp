// The readings file under other processes: a writer killed with SIGKILL at random moments, and
// two writers on one file at once, as two copies of the program with one data folder.
#include "readings/readingsstore.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <QElapsedTimer>
#include <QFile>

#include <csignal>

#include <sys/mount.h>
#include <unistd.h>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "readings_process_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// What SQLite itself says of the file, through a connection of its own.
struct FileCheck {
    QString integrity;
    qint64 rows = 0;
    bool timesRise = true;
};

FileCheck Check(const QString& file) {
    FileCheck c;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                c.integrity = q.value(0).toString();
            if (q.exec(QStringLiteral("SELECT time FROM readings ORDER BY rowid"))) {
                qint64 last = -1;
                while (q.next()) {
                    const qint64 t = q.value(0).toLongLong();
                    c.timesRise = c.timesRise && t > last;
                    last = t;
                    ++c.rows;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return c;
}

QStringList SetAside(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
}

TEST(ReadingsProcess, KilledAtAnyMomentLeavesAFileSQLiteOpens) {
    app();
    TempFolder folder;
    const QString file = folder.file("readings.sqlite");
    qint64 rowsBefore = 0;
    auto* random = QRandomGenerator::global();
    // Ten kills, each at a random moment within the first 150 ms of writing (the first start
    // creates the file, so some kills fall into its creation).
    for (int round = 0; round < 10; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(QUILLON_READINGS_WRITER),
                     {file, QStringLiteral("1000000"), QStringLiteral("Интернет")});
        ASSERT_TRUE(writer.waitForStarted(5000));
        if (round % 2 == 1) {
            ASSERT_TRUE(writer.waitForReadyRead(5000)) << "the writer wrote no row";
        }
        QThread::msleep(random->bounded(5, 150));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(5000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);

        const FileCheck c = Check(file);
        EXPECT_EQ(c.integrity, QStringLiteral("ok")) << "round " << round;
        EXPECT_TRUE(c.timesRise) << "round " << round;
        EXPECT_GE(c.rows, rowsBefore) << "round " << round << ": rows committed were lost";
        rowsBefore = c.rows;
    }
    // The store takes the file as it is, and nothing is set aside.
    QStringList log;
    ReadingsStore store(file, {}, [&log](const QString& line) { log << line; });
    EXPECT_EQ(store.record({QDateTime::currentSecsSinceEpoch() + 86400, 1, 1, QStringLiteral("x")}),
              ReadingsStore::WriteResult::Written);
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(SetAside(folder.path()).isEmpty());
    EXPECT_GT(rowsBefore, 0);
}

TEST(ReadingsProcess, TwoWritersOnOneFileCorruptNothing) {
    app();
    TempFolder folder;
    const QString file = folder.file("readings.sqlite");
    // The file is made before, so that both meet a readings file rather than race to create it.
    ReadingsStore(file).record(
        {QDateTime::currentSecsSinceEpoch() - 2 * 86400, 1, 1, QStringLiteral("first")});
    QProcess a;
    QProcess b;
    a.start(QStringLiteral(QUILLON_READINGS_WRITER),
            {file, QStringLiteral("400"), QStringLiteral("a")});
    b.start(QStringLiteral(QUILLON_READINGS_WRITER),
            {file, QStringLiteral("400"), QStringLiteral("bbb")});
    ASSERT_TRUE(a.waitForFinished(30000));
    ASSERT_TRUE(b.waitForFinished(30000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);
    long written = 0;
    for (QProcess* p : {&a, &b}) {
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("written "));
        ASSERT_GE(at, 0) << out.toStdString();
        const QStringList words = out.mid(at).split(u' ');
        const long w = words[1].toLong();
        const long s = words[3].trimmed().toLong();
        EXPECT_EQ(w + s, 400);
        EXPECT_GT(w, 0);
        written += w;
    }
    const FileCheck c = Check(file);
    EXPECT_EQ(c.integrity, QStringLiteral("ok"));
    // Every row a writer counted as written is there; a skipped one is not.
    EXPECT_EQ(c.rows, written + 1);
    EXPECT_TRUE(SetAside(folder.path()).isEmpty());
}

TEST(ReadingsProcess, AFullDiskSkipsTheRowsTellsOnceAndKeepsWhatWasWritten) {
    app();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    TempFolder root;
    const QByteArray folder = QFile::encodeName(root.file("data"));
    QDir().mkpath(root.file("data"));
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=160k,mode=0755") != 0)
        GTEST_SKIP() << "no tmpfs here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{folder};
    const QString file = root.file("data/readings.sqlite");
    QStringList log;
    qint64 written = 0;
    qint64 skipped = 0;
    {
        ReadingsStore store(file, {}, [&log](const QString& line) { log << line; });
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Far more than the file system holds; each write after it is full comes back at once.
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 6000; ++i) {
            const auto r =
                store.record({now - 6000 + i, double(i % 300) / 10, 0, QStringLiteral("x")});
            written += r == ReadingsStore::WriteResult::Written;
            skipped += r == ReadingsStore::WriteResult::Skipped;
        }
        EXPECT_LT(timer.elapsed(), 20000);
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(skipped, 0) << "the file system never filled";
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("not kept"))) << log[0].toStdString();
    // Everything written before the disk filled is there, and the file is sound.
    const FileCheck c = Check(file);
    EXPECT_EQ(c.integrity, QStringLiteral("ok"));
    EXPECT_EQ(c.rows, written);
    EXPECT_TRUE(SetAside(root.file("data")).isEmpty());
}

} // namespace
