#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// A source of outdoor readings for the station: a weather service, a home sensor on an MQTT
// broker, a command. Each reports a reading with the time it was observed (not the time it was
// asked for), or why a read failed; the station keeps serving the last good reading meanwhile.

/// One observation: degrees Celsius at the time the source says it was taken.
struct StationReading {
    double celsius = 0;
    QDateTime observed; ///< UTC
};

/// Whether `celsius` is a plausible outdoor temperature (−90..+60 °C, finite).
inline bool IsPlausibleOutdoorTemperature(double celsius) {
    return celsius >= -90.0 && celsius <= 60.0; // false for NaN as well
}

/// Base of every asynchronous source; runs in the station's event loop.
class ReadingSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ReadingSource() override = default;

    /// Starts reading (connecting, fetching, scheduling); reports come as signals.
    virtual void start() = 0;
    /// A line naming the source and its parameters for the log and `--status`
    /// ("Open-Meteo 55.0300,82.9200 every 15 min").
    virtual QString describe() const = 0;

signals:
    /// A good reading (already checked with IsPlausibleOutdoorTemperature).
    void readingArrived(const StationReading& reading);
    /// A read failed; `reason` is one line for the log.
    void readFailed(const QString& reason);
};
