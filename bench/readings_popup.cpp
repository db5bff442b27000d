// "График" on a year of readings: the time from opening the popup to its first frame, for each
// range, against the same popup over an empty readings file (the floor: the window, the buttons
// and the painting without the queries), in alternating rounds; then the memory the popup held
// and what is left of it once it has closed.
//
//   QT_QPA_PLATFORM=offscreen bench/readings_popup [rounds, default 7] [readings file]
//
// Without a file a year of readings every 20 seconds (1.58 million rows) is made in a temporary
// folder first; a file that is named is made once and kept for later runs.
#include "app/readingshistory.h"
#include "app/readingspopup.h"
#include "platform/heappolicy.h"
#include "platform/timesource.h"
#include "readings/readingsstore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Real time, no timers: the popup asks only for "now".
class WallTime final : public TimeSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return 0; }
    std::unique_ptr<Timer> createTimer() override { return nullptr; }
    std::unique_ptr<WallClockWatch> watchWallClock() override { return nullptr; }
};

long anonKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLong();
    return 0;
}

// A year of readings every 20 seconds ending now: a daily swing and a slow seasonal one, with a
// few outages, written in one transaction beside the store's own schema.
void makeYear(const QString& file) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 from = now - 365LL * 86400;
    ReadingsStore(file).record({from - 20, 0, 0, QStringLiteral("Интернет")});
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(
            QStringLiteral("INSERT INTO readings (time, raw, shown, server) VALUES (?, ?, ?, ?)"));
        long rows = 0;
        for (qint64 t = from; t <= now; t += 20) {
            if ((t / 86400) % 41 == 0 && (t % 86400) < 5 * 3600)
                continue; // an outage of five hours now and then
            const double day = std::sin(double(t % 86400) / 86400 * 2 * M_PI);
            const double season = std::sin(double(t - from) / (365.0 * 86400) * 2 * M_PI);
            const double v = std::round((-5 + 12 * season + 4 * day) * 10) / 10;
            q.addBindValue(t);
            q.addBindValue(v);
            q.addBindValue(v);
            q.addBindValue(QStringLiteral("Интернет"));
            q.exec();
            ++rows;
        }
        q.exec(QStringLiteral("COMMIT"));
        std::printf("made %ld readings in %s (%.0f MB)\n", rows, qPrintable(file),
                    QFileInfo(file).size() / 1e6);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

// One opening: a history on the file (the connection opened by the popup's first query, as at
// the first opening of a run), the popup with `range`, its first frame. Milliseconds.
double openOnce(const QString& file, GraphRange range, WallTime& time) {
    QElapsedTimer timer;
    timer.start();
    ReadingsHistory history(file, time);
    ReadingsPopup* popup = history.openPopup(QRect(0, 0, 300, 100), QColor(204, 64, 255));
    if (range != GraphRange::Day)
        popup->showRange(range);
    const QPixmap frame = popup->grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    popup->close();
    delete popup;
    return frame.isNull() ? -1 : ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir temp;
    const QString year =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.filePath(QStringLiteral("year.sqlite"));
    const QString empty = temp.filePath(QStringLiteral("empty.sqlite"));
    if (!QFile::exists(year))
        makeYear(year);
    WallTime time;

    // Memory first, before the rounds below have grown the heap: before, with the month open,
    // after it has closed. The program keeps its heap compact (as main() does); Qt's widget
    // machinery is made first by a popup on the empty file, since it stays for the run.
    KeepHeapCompact();
    openOnce(empty, GraphRange::Month, time);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long before = anonKb();
    long open = 0;
    {
        ReadingsHistory history(year, time);
        ReadingsPopup* popup = history.openPopup(QRect(0, 0, 300, 100), QColor(204, 64, 255));
        popup->showRange(GraphRange::Month);
        popup->grab();
        open = anonKb();
        popup->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const long after = anonKb();
    std::printf(
        "anonymous memory: %ld kB before, %ld kB with the month open, %ld kB after closing\n",
        before, open, after);

    std::printf(
        "%-8s %12s %12s %8s   (median of %d alternating rounds; target: year under 100 ms)\n",
        "range", "year ms", "empty ms", "ratio", rounds);
    for (GraphRange range : {GraphRange::Day, GraphRange::Week, GraphRange::Month}) {
        std::vector<double> onYear;
        std::vector<double> onEmpty;
        openOnce(year, range, time); // the file's pages into the system's cache
        for (int r = 0; r < rounds; ++r) {
            onYear.push_back(openOnce(year, range, time));
            onEmpty.push_back(openOnce(empty, range, time));
        }
        const char* name = range == GraphRange::Day    ? "Сутки"
                           : range == GraphRange::Week ? "Неделя"
                                                       : "Месяц";
        const double y = median(onYear);
        const double e = median(onEmpty);
        std::printf("%-14s %12.1f %12.1f %8.2f\n", name, y, e, e > 0 ? y / e : 0);
    }

    return 0;
}
