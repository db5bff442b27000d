#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QSqlError;

// Every reading the client accepts, kept in an SQLite file of the user's, so that the day's curve
// and the weeks before it can be drawn. The label never waits for it: a file that cannot be
// opened or written costs the row, a line in the log once a run, and nothing else.

/// One reading as the client accepted it.
struct StoredReading {
    qint64 time = 0;  ///< the server's reading time, seconds since the epoch
    double raw = 0;   ///< the value as received
    double shown = 0; ///< the value shown, after the correction
    QString server;   ///< the display name of the server entry it came from
    bool operator==(const StoredReading&) const = default;
};

/// A value at a moment.
struct ReadingPoint {
    qint64 time = 0;
    double value = 0;
    bool operator==(const ReadingPoint&) const = default;
};

/// The shown values of one hour of readings.
struct HourBucket {
    qint64 start = 0; ///< first second of the hour
    double mean = 0;
    double min = 0;
    double max = 0;
    int count = 0;
    bool operator==(const HourBucket&) const = default;
};

/// Readings older than this are removed.
inline constexpr qint64 kReadingsKeptSeconds = 400LL * 86400;
/// The longest a write waits for another program that holds the file.
inline constexpr int kReadingsBusyWaitMs = 100;

class ReadingsStore {
public:
    /// Seconds since the epoch now; injectable so that retention runs on a test's clock.
    using Clock = std::function<qint64()>;
    /// Where the store's one-line notices go (the program's log by default).
    using Log = std::function<void(const QString&)>;

    /// Nothing is opened yet: the file is opened by the first write or query.
    explicit ReadingsStore(QString file, Clock now = {}, Log log = {});
    ~ReadingsStore();
    ReadingsStore(const ReadingsStore&) = delete;
    ReadingsStore& operator=(const ReadingsStore&) = delete;

    enum class WriteResult {
        Written,   ///< a new row
        Unchanged, ///< the same time and value as the last row: nothing to add
        Skipped,   ///< the file could not take it (told in the log)
    };
    /// Adds the reading unless it repeats the last one kept; removes the old rows once a day.
    WriteResult record(const StoredReading& reading);

    /// The shown values with `from` <= time < `to`, in time order.
    std::vector<ReadingPoint> points(qint64 from, qint64 to);
    /// Hours of local time (`utcOffset` seconds east of UTC) that have readings within
    /// [from, to), in time order, aggregated by the database.
    std::vector<HourBucket> hours(qint64 from, qint64 to, int utcOffset);
    /// The lowest and the highest shown value within [from, to), each at its earliest time.
    std::optional<ReadingPoint> minimum(qint64 from, qint64 to);
    std::optional<ReadingPoint> maximum(qint64 from, qint64 to);
    /// Whole rows within [from, to), in time order (the export).
    std::vector<StoredReading> rows(qint64 from, qint64 to);
    /// The newest row.
    std::optional<StoredReading> latest();

    /// Gives back the memory the connection holds for pages read (after the popup has gone).
    void releaseMemory();

    QString file() const { return m_file; }
    bool isOpen() const { return m_open; }

private:
    enum class OpenResult { Open, Failed };
    OpenResult ensureOpen();
    bool openConnection();
    /// Checks the file is a readings file (or empty) before anything is written to it, so that
    /// another program's file is set aside exactly as it was.
    bool prepareSchema();
    bool useWriteAheadLog();
    bool createSchema();
    void dropConnection();
    WriteResult writeOnce(const StoredReading& reading);
    /// Marks the file to be set aside once the statements that found it damaged have gone.
    void setAside(const QString& why);
    /// Sets a file marked damaged aside under a dated name, so that a new one is begun.
    void settle();
    /// Settles when a query is done, after its statements have gone.
    struct SettleAfter {
        ReadingsStore& store;
        ~SettleAfter() { store.settle(); }
    };
    void purgeIfDue();
    void loadLast();
    /// Notes a failed statement: a damaged file is set aside, anything else told once a run.
    void failed(const QSqlError& error, const char* what);
    /// Runs a read forward only with its values bound in order; false, and the failure noted,
    /// when it could not.
    bool runRead(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values);
    /// The lowest ("ASC") or highest ("DESC") reading of the range, the earliest of equals.
    std::optional<ReadingPoint> extreme(const char* order, qint64 from, qint64 to);
    qint64 now() const;
    void tell(const QString& line);

    QString m_file;
    Clock m_now;
    Log m_log;
    QString m_connection;
    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_insert; // the prepared write, while the connection lasts
    bool m_open = false;
    std::optional<QString> m_pendingAside; // why the file is to be set aside
    bool m_toldUnwritable = false;
    std::optional<qint64> m_lastPurge;
    std::optional<StoredReading> m_last;
};
