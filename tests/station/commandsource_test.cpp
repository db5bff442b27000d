/*
 * Runs real shell commands through the source and checks what comes back: the first number
 * printed, or a single line saying why the read failed. The tests attach a recorder before start()
 * where they need results, then process events until a report arrives. Others look at the
 * processes themselves, to show that children end with their run and that runs do not overlap. The
 * commands rely on a POSIX shell, and the process checks on /proc.
 */
#include "station/commandsource.h"

#include "sourcerecorder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// One command and its expected outcome. An empty celsius selects the failure branch, where `said`
// has to occur in the reported line.
struct CommandCase {
    QString command;
    std::optional<double> celsius; ///< the reading, or nothing for a failed read
    const char* said = "";         ///< a part of the failure line
    int timeoutMs = 10000;
};

TEST(CommandSource, FirstNumberOfTheOutputOrAFailedRead) {
    sourceTestApp();
    // The first number wins wherever it stands, so "sensor 2 offline" gives 2 although 7 follows.
    // A bad exit status outweighs a printed number, and 1e999 is more than a double can hold. $$
    // is the shell's own pid, so that command kills itself.
    const CommandCase cases[] = {
        {QStringLiteral("echo 21.5"), 21.5},
        {QStringLiteral("printf 'temp: -3.25 C'"), -3.25},
        {QStringLiteral("printf 'sensor 2 offline\\n'; echo 7"), 2},
        {QStringLiteral("echo .5e1"), 5},
        {QStringLiteral("exit 3"), {}, "exited with status 3"},
        {QStringLiteral("echo 20; echo 'no sensor' >&2; exit 1"), {}, "status 1: no sensor"},
        {QStringLiteral("/nonexistent/reader"), {}, "status 127"},
        {QStringLiteral("echo none"), {}, "printed no number: \"none\""},
        {QStringLiteral("true"), {}, "printed no number"},
        {QStringLiteral("echo 85000"), {}, "not a temperature"},
        {QStringLiteral("echo 1e999"), {}, "not a temperature"},
        {QStringLiteral("kill -9 $$"), {}, "ended by a signal"},
        {QStringLiteral("sleep 30"), {}, "did not finish within 0.3 s", 300},
        {QStringLiteral("yes | head -c 200000"), {}, "more than 65536 bytes"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(qPrintable(c.command));
        CommandSource source({c.command, 15, c.timeoutMs});
        // Attached before start(), because a failure can be reported from within that call.
        SourceRecorder recorder(source);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QElapsedTimer took;
        took.start();
        source.start();
        ASSERT_TRUE(recorder.waitForNext());
        // Far below the 30 seconds of the hanging command, so its case passes only if the time
        // limit really cuts the run short.
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_FALSE(source.isRunning());
        if (c.celsius) {
            // value(0) gives an empty string when there is no failure, so the message can be built
            // in either case.
            ASSERT_EQ(recorder.readings.size(), 1) << qPrintable(recorder.failures.value(0));
            EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, *c.celsius);
            EXPECT_GE(recorder.readings[0].observed, before);
            EXPECT_LE(recorder.readings[0].observed, QDateTime::currentDateTimeUtc());
        } else {
            ASSERT_EQ(recorder.failures.size(), 1);
            EXPECT_TRUE(recorder.failures[0].contains(QLatin1String(c.said)))
                << qPrintable(recorder.failures[0]);
            EXPECT_FALSE(recorder.failures[0].contains(u'\n'));
        }
    }
}

// The reading must be stamped at least 300 ms after the start, which a time taken when the command
// was launched would miss.
TEST(CommandSource, ObservationTimeIsWhenTheCommandFinished) {
    sourceTestApp();
    CommandSource source({QStringLiteral("sleep 0.3; echo 1.5")});
    SourceRecorder recorder(source);
    const QDateTime started = QDateTime::currentDateTimeUtc();
    source.start();
    ASSERT_TRUE(recorder.waitForNext());
    ASSERT_EQ(recorder.readings.size(), 1) << qPrintable(recorder.failures.value(0));
    EXPECT_GE(recorder.readings[0].observed, started.addMSecs(300));
}

/// Whether the process `pid` has ended (a zombie waiting for its new parent counts as ended).
bool HasEnded(qint64 pid) {
    // No such entry means the process is gone and has been collected by its parent.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    // The state letter stands two characters after the bracket closing the process name, as in
    // "123 (sleep) S". The last bracket is searched for because the name may contain brackets
    // itself.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

/// The pid a command wrote into `file`, once it has.
qint64 PidIn(const QString& file) {
    qint64 pid = 0;
    // The file can be absent or still empty at first; both read as 0, and polling goes on. If no
    // pid turns up before the wait ends, 0 is returned and the callers' ASSERT stops the test.
    ProcessUntil([&] {
        QFile f(file);
        pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        return pid > 0;
    });
    return pid;
}

TEST(CommandSource, NothingTheCommandStartedOutlivesIt) {
    sourceTestApp();
    QTemporaryDir dir;
    struct ChildCase {
        const char* what;
        QString command;
        int timeoutMs;
        bool reads;
    };
    const QString pidFile = dir.filePath(QStringLiteral("child"));
    const ChildCase cases[] = {
        // The shell waits for its child past the time limit: both go.
        {"hung child", QStringLiteral("sleep 100 & echo $! > '%1'; wait").arg(pidFile), 300, false},
        // The shell ends at once, its child keeps the output open: the reading does not wait
        // for the child, and the child goes.
        {"leftover child", QStringLiteral("sleep 100 & echo $! > '%1'; echo 4").arg(pidFile), 10000,
         true},
    };
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A file left from the case before would hand PidIn() a pid that has already ended, and
        // the check would pass without testing anything.
        QFile::remove(pidFile);
        CommandSource source({c.command, 15, c.timeoutMs});
        SourceRecorder recorder(source);
        source.start();
        ASSERT_TRUE(recorder.waitForNext());
        EXPECT_EQ(recorder.readings.size(), c.reads ? 1 : 0);
        const qint64 child = PidIn(pidFile);
        ASSERT_GT(child, 0);
        // The child would sleep for 100 seconds by itself, so an end within two must come from the
        // source.
        EXPECT_TRUE(ProcessUntil([&] { return HasEnded(child); }, 2000)) << "sleep " << child;
    }
}

TEST(CommandSource, EndingTheSourceEndsItsRun) {
    sourceTestApp();
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("child"));
    // Held by pointer so that the source can be destroyed in the middle of its run. Waiting for
    // the pid first makes sure that the child exists by then.
    auto source = std::make_unique<CommandSource>(
        CommandSettings{QStringLiteral("sleep 100 & echo $! > '%1'; wait").arg(pidFile)});
    source->start();
    const qint64 child = PidIn(pidFile);
    ASSERT_GT(child, 0);
    source.reset();
    EXPECT_TRUE(ProcessUntil([&] { return HasEnded(child); }, 2000)) << "sleep " << child;
}

TEST(CommandSource, RunsOnScheduleButNeverTwoAtOnce) {
    sourceTestApp();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("runs"));
    // Each run takes longer than the interval; a second run beside it would interleave the log.
    CommandSource source(
        {QStringLiteral("echo start >> '%1'; sleep 0.25; echo end >> '%1'; echo 9").arg(log)});
    source.setInterval(40ms);
    SourceRecorder recorder(source);
    source.start();
    ASSERT_TRUE(ProcessUntil([&] { return recorder.readings.size() >= 3; }));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 6);
    // Start and end must alternate. A fourth run may have begun by now; its lone "start" at the
    // end still fits, which is why the count above is only a minimum.
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], i % 2 == 0 ? "start" : "end") << "line " << i;
    EXPECT_TRUE(recorder.failures.isEmpty()) << qPrintable(recorder.failures.value(0));
}

TEST(CommandSource, NumbersAreWrittenWithADecimalPoint) {
    sourceTestApp();
    // A Russian user's printf would write "21,25", read as 21: the command gets numbers in the
    // C form and keeps the language of its messages.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    CommandSource source({QStringLiteral(
        R"(test "$LC_NUMERIC" = C && test -z "$LC_ALL" && test "$LANG" = ru_RU.UTF-8 && echo 21.25)")});
    SourceRecorder recorder(source);
    source.start();
    // Kept in a variable so that the environment is restored before an ASSERT can leave the test.
    const bool reported = recorder.waitForNext();
    // A null value means the variable was not set at all, which differs from set but empty.
    saved.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", saved);
    ASSERT_TRUE(reported);
    ASSERT_EQ(recorder.readings.size(), 1) << qPrintable(recorder.failures.value(0));
    EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, 21.25);
}

TEST(CommandSource, NoCommandIsSaidAtStart) {
    sourceTestApp();
    // Blanks alone count as no command. The failure is there as soon as start() returns, so the
    // test does not wait for it.
    CommandSource source({QStringLiteral("  ")});
    SourceRecorder recorder(source);
    source.start();
    ASSERT_EQ(recorder.failures.size(), 1);
    EXPECT_TRUE(recorder.failures[0].contains(QLatin1String("no command")));
    EXPECT_FALSE(source.isRunning());
}

} // namespace
