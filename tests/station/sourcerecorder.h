#pragma once

#include "station/readingsource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

// What the station's sources need from a test: an event loop, and a record of what a source said.

/// The application object of a source test, made on first use and left to the process end.
inline QCoreApplication& sourceTestApp() {
    static int argc = 1;
    static char name[] = "station_source_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

/// Runs the event loop until `done` holds or `ms` have passed; whether it holds. The loop sleeps
/// between events, so that what a source costs while idle can be seen from outside.
inline bool ProcessUntil(const std::function<bool()>& done, int ms = 5000) {
    sourceTestApp();
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

/// Every reading and failure a source reports, in order.
class SourceRecorder {
public:
    explicit SourceRecorder(ReadingSource& source) {
        QObject::connect(&source, &ReadingSource::readingArrived,
                         [this](const StationReading& r) { readings.append(r); });
        QObject::connect(&source, &ReadingSource::readFailed,
                         [this](const QString& reason) { failures.append(reason); });
    }
    /// Waits for one more report than there were at the call.
    bool waitForNext(int ms = 5000) {
        const qsizetype before = count();
        return ProcessUntil([&] { return count() > before; }, ms);
    }
    qsizetype count() const { return readings.size() + failures.size(); }
    void clear() {
        readings.clear();
        failures.clear();
    }

    QList<StationReading> readings;
    QList<QString> failures;
};
