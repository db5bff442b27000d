#pragma once

#include "station/readingsource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The weather services' documented answers, read into a reading or into one line saying what
// is wrong with them. Nothing here touches the network, so that every bad answer is a case of
// a table.

/// A reading, or why the answer gave none.
struct AnswerReading {
    std::optional<StationReading> reading;
    QString error;
};

/// Open-Meteo's /v1/forecast?...&current=temperature_2m&timeformat=unixtime answer.
AnswerReading ReadOpenMeteoAnswer(const QByteArray& body);
/// The interval Open-Meteo gives its current values (current.interval, seconds), or 0.
int OpenMeteoInterval(const QByteArray& body);
/// MET Norway's locationforecast/2.0/compact answer: the first timeseries entry.
AnswerReading ReadMetNorwayAnswer(const QByteArray& body);

/// A place that the geocoding search found.
struct PlaceCandidate {
    QString name;
    QString country;
    QString region; ///< admin1
    double latitude = 0;
    double longitude = 0;

    /// "Novosibirsk, Novosibirsk Oblast, Russia"
    QString label() const;
};

/// Open-Meteo's /v1/search answer; an empty list with `error` empty when nothing was found.
QList<PlaceCandidate> ReadGeocodingAnswer(const QByteArray& body, QString* error);

/// The reason a service gives with an error status ({"error":true,"reason":"..."}, or a
/// short plain text), for the log line.
QString ServiceErrorReason(const QByteArray& body);

/// The addresses the sources ask.
QUrl OpenMeteoForecastUrl(const QString& base, double latitude, double longitude);
QUrl MetNorwayForecastUrl(const QString& base, double latitude, double longitude);
QUrl GeocodingSearchUrl(const QString& base, const QString& name);
