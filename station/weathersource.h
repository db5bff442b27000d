#pragma once

#include "station/fetchschedule.h"
#include "station/httpfetch.h"
#include "station/readingsource.h"

#include <QTimer>

class QNetworkAccessManager;

// The outdoor temperature from a weather service over HTTPS: Open-Meteo (no key) or MET Norway
// (which asks every program for a contact in its User-Agent and for its caching headers to be
// honoured).

struct WeatherSettings {
    enum class Service { OpenMeteo, MetNorway };
    Service service = Service::OpenMeteo;
    double latitude = 0;
    double longitude = 0;
    int everyMinutes = 15;
    QString apiUrl;  ///< the service's base; the documented path is appended
    QString contact; ///< MetNorway: an e-mail address or web page
    QString caFile;  ///< more certificates to trust
    HttpLimits limits;
    /// The waits between requests are multiplied by this (tests shorten minutes to moments).
    double waitFactor = 1.0;
};

class WeatherSource : public ReadingSource {
    Q_OBJECT
public:
    /// `manager` is the process's one access manager; it outlives the source.
    WeatherSource(WeatherSettings settings, QNetworkAccessManager* manager,
                  QObject* parent = nullptr);

    /// Checks what can be checked before the first request (the CA file, MET Norway's contact);
    /// false with `error` set when the source cannot start.
    bool prepare(QString* error);
    void start() override;
    QString describe() const override;

    /// The User-Agent sent with every request.
    QByteArray userAgent() const;

private:
    void fetch();
    void handle(const HttpAnswer& answer);
    void scheduleAfter(const FetchOutcome& outcome);
    QString serviceName() const;

    WeatherSettings m_settings;
    HttpFetch m_fetch;
    QTimer m_next;
    int m_failures = 0;
    QByteArray m_lastModified; // the service's Last-Modified, sent back as If-Modified-Since
    bool m_haveReading = false;
};
