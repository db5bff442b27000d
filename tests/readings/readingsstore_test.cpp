/*
 * Exercises ReadingsStore on real SQLite files in a temporary folder: which readings become rows,
 * how long rows stay, how hours and extremes are computed, and what happens when the file is
 * damaged, locked, newer or cannot be made. The fixture hands the store a clock and a log that the
 * test owns, so time moves only when a test sets it and messages can be counted. Calling open()
 * again on the same path plays a restart of the program. A second SQLite connection looks at the
 * file from outside, changes it or holds its lock. Failures are expected to come back as a result
 * of record(), with the log told once.
 */
#include "readings/readingsstore.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include <pwd.h>
#include <unistd.h>

namespace {

// Qt finds its SQL drivers through the application object.
QCoreApplication& app() {
    // The application object refers to these for as long as it lives, so they must not be locals
    // of one call. A process may have one such object only, and all tests share it.
    static int argc = 1;
    static char name[] = "readingsstore_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

constexpr qint64 kDay = 86400;
// 2 January 2027, 06:00 UTC.
constexpr qint64 kNow = 1798869600;

// Each test gets a fresh folder, clock and log. The two functions given to the store capture the
// fixture, so a store must not outlive its test. Tests that put a file in place before the store
// runs have to make the "data" folder themselves.
struct ReadingsStoreTest : ::testing::Test {
    void SetUp() override { app(); }
    TempFolder folder;
    // Read by the store at each call of its clock, so a change here reaches a store that is
    // already open.
    qint64 now = kNow;
    QStringList log;
    QString file() const { return folder.file("data/readings.sqlite"); }
    std::unique_ptr<ReadingsStore> open() {
        return std::make_unique<ReadingsStore>(
            file(), [this] { return now; }, [this](const QString& line) { log << line; });
    }
};

// raw is the value as received and the third field the one shown, with the correction added:
// at(kNow, 2, 1.5) is received as 2 and shown as 3.5.
StoredReading at(qint64 time, double raw, double correction = 0) {
    return {time, raw, raw + correction, QStringLiteral("Интернет")};
}

// A second, independent connection to the same file, as another program would have.
struct OtherConnection {
    // The connection name is fixed, so only one of these may exist at a time; a second would
    // replace the first under Qt's rules for names.
    explicit OtherConnection(const QString& file) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(file);
        db.open();
    }
    ~OtherConnection() {
        db.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member
        // is emptied first. Queries made on db must be gone by then too.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    // Gives the first column of the first row. A statement that fails or finds nothing gives an
    // invalid QVariant, which reads as 0 or as an empty string.
    QVariant one(const QString& sql) {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    QSqlDatabase db;
};

using R = ReadingsStore::WriteResult;

struct InsertCase {
    const char* name;
    std::vector<StoredReading> readings;
    std::vector<R> results;
};

void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the clock, log and folder from the fixture and the case from the parameter interface.
class InsertRules : public ReadingsStoreTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertRules, RowOnlyWhenTimeOrValueChanged) {
    const InsertCase& c = GetParam();
    auto store = open();
    std::vector<R> results;
    std::vector<StoredReading> expectedRows;
    // Only readings reported as Written are expected in the file, so a wrong result and a wrong
    // row both show up.
    for (const StoredReading& r : c.readings) {
        results.push_back(store->record(r));
        if (results.back() == R::Written)
            expectedRows.push_back(r);
    }
    EXPECT_EQ(results, c.results);
    // rows() answers in order of time, while a case may record an older reading later. The sort is
    // stable so that two rows of the same time, such as -3.5 and then -3.4, stay in the order they
    // were recorded.
    std::stable_sort(expectedRows.begin(), expectedRows.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    EXPECT_EQ(store->rows(0, kNow * 2), expectedRows);
}

// A reading is compared with the last one recorded, not with all rows: in the fourth case the
// third reading equals the first and is still written, since an older one came between. The
// comparison uses the received value, so a new correction alone leaves the existing row as it was.
INSTANTIATE_TEST_SUITE_P(
    Store, InsertRules,
    ::testing::Values(InsertCase{"server_repeats_itself",
                                 {at(kNow, -3.5), at(kNow, -3.5), at(kNow, -3.5)},
                                 {R::Written, R::Unchanged, R::Unchanged}},
                      InsertCase{"new_time_same_value",
                                 {at(kNow, -3.5), at(kNow + 60, -3.5), at(kNow + 60, -3.5)},
                                 {R::Written, R::Written, R::Unchanged}},
                      InsertCase{"same_time_new_value",
                                 {at(kNow, -3.5), at(kNow, -3.4)},
                                 {R::Written, R::Written}},
                      InsertCase{"an_older_reading_is_a_change_too",
                                 {at(kNow, 1), at(kNow - 60, 1), at(kNow, 1)},
                                 {R::Written, R::Written, R::Written}},
                      InsertCase{"correction_alone_changes_nothing_received",
                                 {at(kNow, 2, 0), at(kNow, 2, 1.5)},
                                 {R::Written, R::Unchanged}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingsStoreTest, AValueThatIsNoNumberIsNoRowAndNoFailure) {
    auto store = open();
    // Skipped here differs from a failing file: the log stays empty, and the next reading is
    // written as usual.
    EXPECT_EQ(store->record(at(kNow, std::nan(""))), R::Skipped);
    EXPECT_EQ(store->record(at(kNow, 1)), R::Written);
    EXPECT_EQ(store->rows(0, kNow * 2).size(), 1u);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ReadingsStoreTest, NothingIsOpenedBeforeTheFirstReading) {
    auto store = open();
    // Constructing the store touches no disk; the first record() makes the file.
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(store->record(at(kNow, 1)), R::Written);
    EXPECT_TRUE(store->isOpen());
    EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(ReadingsStoreTest, FileUsesTheWriteAheadLogAndTheSchemaVersion) {
    // The temporary store is destroyed at the end of this statement, so the file is closed before
    // the other connection opens it. The journal mode can still be seen then, because SQLite keeps
    // WAL in the file itself.
    open()->record(at(kNow, 1));
    OtherConnection other(file());
    EXPECT_EQ(other.one(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(other.one(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    // The range queries the popup waits on are answered from the index alone.
    QSqlQuery plan(other.db);
    ASSERT_TRUE(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT (time + 0) / 3600 AS h, "
                                         "avg(shown) FROM readings WHERE time >= 0 AND time < 9 "
                                         "GROUP BY h")));
    // Column 3 of EXPLAIN QUERY PLAN holds the readable step. "COVERING INDEX" means that the
    // table itself is not read, so the index has to hold the shown value besides the time.
    QString detail;
    while (plan.next())
        detail += plan.value(3).toString() + u'\n';
    EXPECT_TRUE(detail.contains(QStringLiteral("COVERING INDEX readings_by_time")))
        << detail.toStdString();
}

TEST_F(ReadingsStoreTest, RowsSurviveARestartAndARepeatAfterItAddsNothing) {
    {
        auto store = open();
        store->record(at(kNow, -1.25));
        store->record(at(kNow + 60, -1.5));
    }
    auto store = open();
    // The new store has no memory of the first one, so it must take the last reading from the file
    // to see that this one is a repeat.
    EXPECT_EQ(store->record(at(kNow + 60, -1.5)), R::Unchanged);
    EXPECT_EQ(store->record(at(kNow + 120, -1.5)), R::Written);
    const auto rows = store->rows(0, kNow * 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], at(kNow, -1.25));
    EXPECT_EQ(store->latest(), at(kNow + 120, -1.5));
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
}

TEST_F(ReadingsStoreTest, ReadingsOlderThan400DaysGoOnceADay) {
    {
        // The three rows are 401, 399.75 and 399.25 days old at kNow, so only the first is past
        // the limit when the file is opened again.
        auto store = open();
        store->record(at(kNow - 401 * kDay, 1));
        store->record(at(kNow - 399 * kDay - kDay * 3 / 4, 2));
        store->record(at(kNow - 399 * kDay - kDay / 4, 3));
    }
    // Opening purges at once.
    auto store = open();
    store->record(at(kNow, 4));
    std::vector<double> values;
    for (const auto& r : store->rows(0, kNow * 2))
        values.push_back(r.raw);
    EXPECT_EQ(values, (std::vector<double>{2, 3, 4}));

    // Half a day later the 400 days have passed for the second row, but the purge waits.
    now = kNow + kDay / 2;
    // The second row is now 400.25 days old, but only half a day has passed since the purge: 2, 3,
    // 4 and 5 are all there.
    store->record(at(now, 5));
    EXPECT_EQ(store->rows(0, kNow * 2).size(), 4u);
    // A day after the last purge it runs again and takes both rows past the limit.
    now = kNow + kDay + 1;
    // At a day and a second the older two are 400.75 and 400.25 days old, and both go before the
    // rows are read back.
    store->record(at(now, 6));
    values.clear();
    for (const auto& r : store->rows(0, kNow * 2))
        values.push_back(r.raw);
    EXPECT_EQ(values, (std::vector<double>{4, 5, 6}));
}

TEST_F(ReadingsStoreTest, HoursAreAggregatedInLocalTime) {
    auto store = open();
    // Three hours east of UTC: local 09:00 is 06:00 UTC.
    const int offset = 3 * 3600;
    const std::vector<std::pair<qint64, double>> values = {
        {kNow - 60, 5}, {kNow, -1}, {kNow + 1200, -2}, {kNow + 3599, -6}, {kNow + 3600 * 2, 4}};
    for (const auto& [t, v] : values)
        store->record(at(t, v));
    // The middle bucket takes the readings at kNow, 1200 and 3599 seconds after it: mean (-1 - 2 -
    // 6) / 3 = -3. The hour from kNow + 3600 has no readings and so no bucket.
    const auto hours = store->hours(kNow - 3600, kNow + 3 * 3600, offset);
    ASSERT_EQ(hours.size(), 3u);
    EXPECT_EQ(hours[0], (HourBucket{kNow - 3600, 5, 5, 5, 1}));
    EXPECT_EQ(hours[1], (HourBucket{kNow, -3, -6, -1, 3}));
    EXPECT_EQ(hours[2], (HourBucket{kNow + 7200, 4, 4, 4, 1}));
    // A zone half an hour off puts the hours' edges at half past.
    const auto half = store->hours(kNow - 3600, kNow + 3 * 3600, 1800);
    ASSERT_EQ(half.size(), 3u);
    // With edges at half past, the first hour runs from kNow - 1800 to kNow + 1800 and takes the
    // readings at -60, 0 and 1200 seconds. The one at 3599 falls into the next.
    EXPECT_EQ(half[0].start, kNow - 1800);
    EXPECT_EQ(half[0].count, 3);
    EXPECT_EQ(half[1].start, kNow + 1800);
}

TEST_F(ReadingsStoreTest, ExtremesTakeTheirEarliestTime) {
    auto store = open();
    for (const auto& [t, v] : std::vector<std::pair<qint64, double>>{
             {kNow, 1}, {kNow + 60, -4}, {kNow + 120, 7}, {kNow + 180, -4}, {kNow + 240, 7}})
        store->record(at(t, v));
    // -4 comes at 60 and 180 seconds and 7 at 120 and 240; the earlier time wins in both. A range
    // without readings gives nullopt, not a zero.
    EXPECT_EQ(store->minimum(kNow, kNow + 300), (ReadingPoint{kNow + 60, -4}));
    EXPECT_EQ(store->maximum(kNow, kNow + 300), (ReadingPoint{kNow + 120, 7}));
    EXPECT_EQ(store->minimum(kNow + 300, kNow + 400), std::nullopt);
}

struct DamagedCase {
    const char* name;
    // Returns the bytes of the damaged file. It may use the path to build a real database there
    // first; the test then writes the returned bytes over whatever is left.
    QByteArray (*content)(const QString& file);
};

QByteArray garbage(const QString&) {
    return QByteArray("This is a plain text file, not a database.\n").repeated(200);
}

QByteArray foreignDatabase(const QString& file) {
    {
        // A sound SQLite file, but without a readings table. The inner block closes the connection
        // before the bytes are read.
        OtherConnection other(file);
        QSqlQuery(other.db).exec(QStringLiteral("CREATE TABLE contacts (name TEXT)"));
    }
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray truncatedReadings(const QString& file) {
    // A real readings file with its pages overwritten past the header.
    {
        // The block ends the store before the file is read: as SQLite's last connection closes, it
        // moves the write-ahead log into the main file. This store has a log function of its own
        // that drops its lines, so the fixture's log counts only the store under test.
        ReadingsStore store(
            file, [] { return kNow; }, [](const QString&) {});
        for (int i = 0; i < 2000; ++i)
            store.record(at(kNow - i * 20, i % 40 - 20));
    }
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    f.close();
    // A log left beside the file could be replayed over the damaged pages and mend them.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    // The first 4096 bytes, SQLite's header among them, stay whole, so the file still looks like a
    // database when opened. From there on every seventh byte is overwritten.
    for (qsizetype i = 4096; i < bytes.size(); i += 7)
        bytes[i] = char(0xA5);
    return bytes;
}

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class Damaged : public ReadingsStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(Damaged, FileIsSetAsideAndANewOneBegun) {
    QDir().mkpath(folder.file("data"));
    const QByteArray bytes = GetParam().content(file());
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    auto store = open();
    // A damaged page may only be met by a later statement; both readings must get in.
    store->record(at(kNow, 1));
    // The reading that meets the damage has to be written again into the new file, and none of the
    // old rows are carried over: exactly these three are expected.
    store->record(at(kNow + 60, 2));
    store->record(at(kNow + 120, 3));
    EXPECT_EQ(store->rows(0, kNow * 2).size(), 3u);
    EXPECT_EQ(store->latest(), at(kNow + 120, 3));
    const QString aside = file() + QStringLiteral(".damaged-2027-01-02");
    ASSERT_TRUE(QFile::exists(aside));
    QFile f(aside);
    f.open(QIODevice::ReadOnly);
    // The file set aside must be byte for byte what was found, so no attempt to write may have
    // changed it.
    EXPECT_EQ(f.readAll(), bytes);
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("set aside"))) << log[0].toStdString();
    // The file begun anew is a sound readings file.
    store.reset();
    OtherConnection other(file());
    EXPECT_EQ(other.one(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Store, Damaged,
                         ::testing::Values(DamagedCase{"text_file", garbage},
                                           DamagedCase{"another_programs_database",
                                                       foreignDatabase},
                                           DamagedCase{"overwritten_pages", truncatedReadings}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both rounds run at the same clock time and so want the same dated name; the second must get "-2"
// rather than replace the first. The store of each round is gone at the end of its statement,
// which lets the next round overwrite the file.
TEST_F(ReadingsStoreTest, ASecondDamagedFileOfTheSameDayGetsItsOwnName) {
    QDir().mkpath(folder.file("data"));
    for (int round = 0; round < 2; ++round) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(garbage(file()));
        f.close();
        EXPECT_EQ(open()->record(at(kNow, 1)), R::Written);
    }
    EXPECT_TRUE(QFile::exists(file() + QStringLiteral(".damaged-2027-01-02")));
    EXPECT_TRUE(QFile::exists(file() + QStringLiteral(".damaged-2027-01-02-2")));
}

// Runs `body` with the permissions of "nobody" when the test runs as root, who ignores them.
template <typename Body>
void AsUnprivileged(const QString& folder, Body body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The folder goes to the user the body will run as, so that the owner's permission bits are
    // the ones that count.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. The way back runs in the reverse order for the same reason. Only the effective ids
    // change, which is what allows the return to root.
    ASSERT_EQ(::setegid(nobody->pw_gid), 0);
    ASSERT_EQ(::seteuid(nobody->pw_uid), 0);
    body();
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
}

TEST_F(ReadingsStoreTest, AReadOnlyFolderSkipsTheRowsAndTellsOnce) {
    const QString data = folder.file("data");
    QDir().mkpath(data);
    QFile::setPermissions(data,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    std::vector<R> results;
    qint64 slowestMs = 0;
    // The store lives wholly inside the body, so that its attempts to make the file run without
    // root's rights.
    AsUnprivileged(data, [&] {
        auto store = open();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            results.push_back(store->record(at(kNow + i * 60, i)));
            slowestMs = std::max(slowestMs, timer.elapsed());
        }
    });
    // Gives write permission back, without which an ordinary user could not change or clear the
    // folder's contents.
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(results, std::vector<R>(5, R::Skipped));
    // A folder that cannot be written must fail at once; waiting as for a lock would hold up the
    // caller at each reading.
    EXPECT_LT(slowestMs, 1000);
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("not kept"))) << log[0].toStdString();
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(ReadingsStoreTest, AFileHeldByAnotherProgramSkipsTheRowAfterAShortWait) {
    auto store = open();
    ASSERT_EQ(store->record(at(kNow, 1)), R::Written);
    {
        OtherConnection other(file());
        // BEGIN IMMEDIATE takes SQLite's write lock right away instead of at the first write, and
        // the lock stays until the ROLLBACK.
        ASSERT_TRUE(QSqlQuery(other.db).exec(QStringLiteral("BEGIN IMMEDIATE")));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(store->record(at(kNow + 60, 2)), R::Skipped);
        const qint64 waited = timer.elapsed();
        // The wait has to be used up before the row is given up. The 10 ms below and 400 ms above
        // allow for timers and a busy machine.
        EXPECT_GE(waited, kReadingsBusyWaitMs - 10);
        EXPECT_LT(waited, kReadingsBusyWaitMs + 400);
        QSqlQuery(other.db).exec(QStringLiteral("ROLLBACK"));
    }
    // Nothing was set aside, and the next reading (the same one again) gets in.
    EXPECT_EQ(store->record(at(kNow + 60, 2)), R::Written);
    // A skipped reading must not be remembered as the last one, or its repeat would count as
    // Unchanged and the row would be missing here.
    EXPECT_EQ(store->rows(0, kNow * 2).size(), 2u);
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".damaged-2027-01-02")));
    EXPECT_EQ(log.size(), 1);
}

TEST_F(ReadingsStoreTest, AFileOfANewerVersionIsLeftAlone) {
    open()->record(at(kNow, 1));
    {
        OtherConnection other(file());
        // The store writes version 1, so 7 stands for a file made by a later program. Its rows
        // must neither be added to nor moved away, unlike those of a damaged file.
        QSqlQuery(other.db).exec(QStringLiteral("PRAGMA user_version = 7"));
    }
    auto store = open();
    EXPECT_EQ(store->record(at(kNow + 60, 2)), R::Skipped);
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".damaged-2027-01-02")));
    OtherConnection other(file());
    // One row is the one written before the version changed; the skipped reading left no trace.
    EXPECT_EQ(other.one(QStringLiteral("SELECT count(*) FROM readings")).toInt(), 1);
}

} // namespace
