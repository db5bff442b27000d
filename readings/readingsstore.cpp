#include "readings/readingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cmath>

namespace {

// The schema this program writes; a file of a higher version belongs to a newer program and is
// left alone.
constexpr int kSchemaVersion = 1;
// SQLite's primary result codes that say the file itself is not a sound database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

int primaryCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

bool saysDamaged(const QSqlError& error) {
    const int code = primaryCode(error);
    return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

QString uniqueConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quillon-readings-%1").arg(counter.fetch_add(1));
}

void defaultLog(const QString& line) {
    qWarning().noquote() << line;
}

} // namespace

ReadingsStore::ReadingsStore(QString file, Clock now, Log log)
    : m_file(std::move(file)), m_now(std::move(now)), m_log(log ? std::move(log) : defaultLog),
      m_connection(uniqueConnectionName()) {}

ReadingsStore::~ReadingsStore() {
    dropConnection();
}

qint64 ReadingsStore::now() const {
    return m_now ? m_now() : QDateTime::currentSecsSinceEpoch();
}

void ReadingsStore::tell(const QString& line) {
    m_log(QStringLiteral("Quillon: ") + line);
}

void ReadingsStore::dropConnection() {
    m_open = false;
    m_insert.reset();
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

bool ReadingsStore::openConnection() {
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_file);
    if (!m_db.open()) {
        failed(m_db.lastError(), "open");
        return false;
    }
    QSqlQuery q(m_db);
    // The busy wait first: the first look at the file may have to wait for another program.
    if (!q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kReadingsBusyWaitMs))) {
        failed(q.lastError(), "open");
        return false;
    }
    return true;
}

bool ReadingsStore::prepareSchema() {
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        failed(q.lastError(), "open");
        return false;
    }
    const int version = q.value(0).toInt();
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        failed(q.lastError(), "open");
        return false;
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    q.finish();
    if (version > kSchemaVersion) {
        if (!m_toldUnwritable)
            tell(QStringLiteral("the readings file %1 was written by a newer version; readings "
                                "are not kept in this run")
                     .arg(QDir::toNativeSeparators(m_file)));
        m_toldUnwritable = true;
        return false;
    }
    if (version == kSchemaVersion) {
        if (tables.contains(QStringLiteral("readings")))
            return useWriteAheadLog();
        setAside(QStringLiteral("it lacks the readings table"));
        return false;
    }
    if (!tables.isEmpty()) {
        setAside(QStringLiteral("it holds another program's tables"));
        return false;
    }
    return useWriteAheadLog() && createSchema();
}

bool ReadingsStore::useWriteAheadLog() {
    QSqlQuery q(m_db);
    // With a write-ahead log a killed program leaves a file SQLite opens, losing at most the
    // transaction that was under way; NORMAL syncs only at checkpoints, so a reading every
    // twenty seconds costs no flush to the disk.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()) {
        failed(q.lastError(), "open");
        return false;
    }
    if (q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        failed(QSqlError(), "open");
        return false;
    }
    // The pages kept in memory between queries: enough for a write's path down the table and
    // the index, far below SQLite's 2 MB, since the label sits on the desktop all day; the
    // graph's queries read each page once and gain nothing from more.
    if (!q.exec(QStringLiteral("PRAGMA synchronous = NORMAL")) ||
        !q.exec(QStringLiteral("PRAGMA cache_size = -128"))) {
        failed(q.lastError(), "open");
        return false;
    }
    return true;
}

bool ReadingsStore::createSchema() {
    QSqlQuery q(m_db);
    // The covering index answers every range query of the graph without visiting the table.
    const QStringList create = {
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("CREATE TABLE readings (time INTEGER NOT NULL, raw REAL NOT NULL, "
                       "shown REAL NOT NULL, server TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX readings_by_time ON readings (time, shown)"),
        QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion),
        QStringLiteral("COMMIT"),
    };
    for (const QString& statement : create) {
        if (!q.exec(statement)) {
            const QSqlError error = q.lastError();
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            failed(error, "create");
            return false;
        }
    }
    return true;
}

ReadingsStore::OpenResult ReadingsStore::ensureOpen() {
    if (m_open)
        return OpenResult::Open;
    // A damaged file is set aside and a new one begun at once; the second round is for that.
    for (int round = 0; round < 2; ++round) {
        if (openConnection() && prepareSchema()) {
            m_open = true;
            loadLast();
            purgeIfDue();
            if (!m_pendingAside)
                return OpenResult::Open;
        }
        if (!m_pendingAside) {
            dropConnection();
            break;
        }
        settle();
    }
    return OpenResult::Failed;
}

void ReadingsStore::settle() {
    if (!m_pendingAside)
        return;
    const QString why = *m_pendingAside;
    m_pendingAside.reset();
    dropConnection();
    m_last.reset();
    const QString stamp =
        QDateTime::fromSecsSinceEpoch(now()).toString(QStringLiteral("yyyy-MM-dd"));
    QString target = m_file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = m_file + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(m_file, target)) {
        if (!m_toldUnwritable)
            tell(QStringLiteral("the readings file %1 is not a readings database (%2) and could "
                                "not be set aside; readings are not kept")
                     .arg(QDir::toNativeSeparators(m_file), why));
        m_toldUnwritable = true;
        return;
    }
    // The log belongs to the file set aside; the shared-memory index is rebuilt from it.
    QFile::rename(m_file + QStringLiteral("-wal"), target + QStringLiteral("-wal"));
    QFile::remove(m_file + QStringLiteral("-shm"));
    tell(QStringLiteral("the readings file %1 is not a readings database (%2): set aside as %3, "
                        "a new one begun")
             .arg(QDir::toNativeSeparators(m_file), why, QDir::toNativeSeparators(target)));
}

void ReadingsStore::setAside(const QString& why) {
    // Done once the statements that found it have gone, which still hold the connection.
    if (!m_pendingAside)
        m_pendingAside = why;
}

void ReadingsStore::failed(const QSqlError& error, const char* what) {
    if (saysDamaged(error)) {
        setAside(error.databaseText().isEmpty() ? error.text() : error.databaseText());
        return;
    }
    if (m_toldUnwritable)
        return;
    m_toldUnwritable = true;
    const QString detail = error.isValid() ? error.text() : QStringLiteral("no write-ahead log");
    tell(QStringLiteral("readings are not kept in %1 (%2: %3); the label goes on, further "
                        "failures of this run are not told")
             .arg(QDir::toNativeSeparators(m_file), QString::fromLatin1(what), detail));
}

void ReadingsStore::loadLast() {
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The newest time from the index, then the row written last at it: ordering the whole table
    // by time and row would sort a year of rows.
    if (!q.exec(QStringLiteral("SELECT time, raw, shown, server FROM readings "
                               "WHERE time = (SELECT max(time) FROM readings) "
                               "ORDER BY rowid DESC LIMIT 1"))) {
        failed(q.lastError(), "read");
        return;
    }
    m_last.reset();
    if (q.next())
        m_last = StoredReading{q.value(0).toLongLong(), q.value(1).toDouble(),
                               q.value(2).toDouble(), q.value(3).toString()};
}

void ReadingsStore::purgeIfDue() {
    const qint64 t = now();
    if (m_lastPurge && t - *m_lastPurge < 86400 && t >= *m_lastPurge)
        return;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM readings WHERE time < ?"));
    q.addBindValue(t - kReadingsKeptSeconds);
    if (!q.exec()) {
        // Busy: another copy holds the file; the purge waits for another day's try.
        failed(q.lastError(), "purge");
        return;
    }
    m_lastPurge = t;
}

ReadingsStore::WriteResult ReadingsStore::record(const StoredReading& reading) {
    // SQLite keeps no NaN (it would store a NULL the table refuses); such a value is no reading.
    if (!std::isfinite(reading.raw) || !std::isfinite(reading.shown))
        return WriteResult::Skipped;
    WriteResult result = writeOnce(reading);
    if (result == WriteResult::Skipped && m_pendingAside) {
        // The file turned out damaged under the write: the reading goes into the new one.
        settle();
        result = writeOnce(reading);
        settle();
    }
    return result;
}

ReadingsStore::WriteResult ReadingsStore::writeOnce(const StoredReading& reading) {
    if (ensureOpen() != OpenResult::Open)
        return WriteResult::Skipped;
    if (m_last && m_last->time == reading.time && m_last->raw == reading.raw)
        return WriteResult::Unchanged;
    purgeIfDue();
    if (m_pendingAside)
        return WriteResult::Skipped;
    // One statement, one transaction of its own: SQLite takes the write lock for it, waiting the
    // busy time for a second copy of the program. Prepared once per connection, so that a reading
    // every twenty seconds costs no parsing.
    if (!m_insert) {
        m_insert.emplace(m_db);
        if (!m_insert->prepare(QStringLiteral(
                "INSERT INTO readings (time, raw, shown, server) VALUES (?, ?, ?, ?)"))) {
            const QSqlError error = m_insert->lastError();
            m_insert.reset();
            failed(error, "write");
            return WriteResult::Skipped;
        }
    }
    m_insert->bindValue(0, reading.time);
    m_insert->bindValue(1, reading.raw);
    m_insert->bindValue(2, reading.shown);
    m_insert->bindValue(3, reading.server);
    const bool written = m_insert->exec();
    const QSqlError error = m_insert->lastError();
    // The statement lets go of the file between readings.
    m_insert->finish();
    if (!written) {
        if (saysDamaged(error))
            m_insert.reset(); // the connection is about to go with the file
        failed(error, "write");
        return WriteResult::Skipped;
    }
    m_last = reading;
    return WriteResult::Written;
}

bool ReadingsStore::runRead(QSqlQuery& q, const QString& sql,
                            std::initializer_list<QVariant> values) {
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (q.exec())
        return true;
    failed(q.lastError(), "read");
    return false;
}

std::vector<ReadingPoint> ReadingsStore::points(qint64 from, qint64 to) {
    const SettleAfter settleAfter(*this);
    std::vector<ReadingPoint> out;
    if (ensureOpen() != OpenResult::Open)
        return out;
    QSqlQuery q(m_db);
    if (!runRead(q,
                 QStringLiteral("SELECT time, shown FROM readings WHERE time >= ? AND time < ? "
                                "ORDER BY time"),
                 {from, to}))
        return out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toDouble()});
    return out;
}

std::vector<HourBucket> ReadingsStore::hours(qint64 from, qint64 to, int utcOffset) {
    const SettleAfter settleAfter(*this);
    std::vector<HourBucket> out;
    if (ensureOpen() != OpenResult::Open)
        return out;
    QSqlQuery q(m_db);
    // Whole hours of local time; the offset keeps zones of half and quarter hours aligned.
    if (!runRead(q,
                 QStringLiteral("SELECT (time + ?) / 3600 AS h, avg(shown), min(shown), "
                                "max(shown), count(*) FROM readings WHERE time >= ? AND time < ? "
                                "GROUP BY h ORDER BY h"),
                 {utcOffset, from, to}))
        return out;
    while (q.next())
        out.push_back({q.value(0).toLongLong() * 3600 - utcOffset, q.value(1).toDouble(),
                       q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toInt()});
    return out;
}

std::optional<ReadingPoint> ReadingsStore::extreme(const char* order, qint64 from, qint64 to) {
    if (ensureOpen() != OpenResult::Open)
        return std::nullopt;
    QSqlQuery q(m_db);
    if (!runRead(q,
                 QStringLiteral("SELECT time, shown FROM readings WHERE time >= ? AND time < ? "
                                "ORDER BY shown %1, time LIMIT 1")
                     .arg(QString::fromLatin1(order)),
                 {from, to}))
        return std::nullopt;
    if (!q.next())
        return std::nullopt;
    return ReadingPoint{q.value(0).toLongLong(), q.value(1).toDouble()};
}

std::optional<ReadingPoint> ReadingsStore::minimum(qint64 from, qint64 to) {
    const SettleAfter settleAfter(*this);
    return extreme("ASC", from, to);
}

std::optional<ReadingPoint> ReadingsStore::maximum(qint64 from, qint64 to) {
    const SettleAfter settleAfter(*this);
    return extreme("DESC", from, to);
}

std::vector<StoredReading> ReadingsStore::rows(qint64 from, qint64 to) {
    const SettleAfter settleAfter(*this);
    std::vector<StoredReading> out;
    if (ensureOpen() != OpenResult::Open)
        return out;
    QSqlQuery q(m_db);
    if (!runRead(q,
                 QStringLiteral("SELECT time, raw, shown, server FROM readings "
                                "WHERE time >= ? AND time < ? ORDER BY time, rowid"),
                 {from, to}))
        return out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                       q.value(3).toString()});
    return out;
}

std::optional<StoredReading> ReadingsStore::latest() {
    if (ensureOpen() != OpenResult::Open)
        return std::nullopt;
    return m_last;
}

void ReadingsStore::releaseMemory() {
    if (m_open)
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA shrink_memory"));
}
