#pragma once

#include "station/httpfetch.h"
#include "station/weatheranswers.h"

#include <QObject>

// A place found by its name through Open-Meteo's geocoding search, once, when the user asks
// for it (quillon-station --city NAME).
class PlaceSearch : public QObject {
    Q_OBJECT
public:
    PlaceSearch(QNetworkAccessManager* manager, const QString& baseUrl, HttpLimits limits,
                QObject* parent = nullptr);

    /// Trusts the certificates of a PEM file as well; see HttpFetch::addCaFile.
    bool addCaFile(const QString& path, QString* error) { return m_fetch.addCaFile(path, error); }
    /// Looks `name` up; `done` gets the candidates (at most five) or one line saying why there
    /// are none.
    void find(const QString& name,
              std::function<void(const QList<PlaceCandidate>&, const QString& error)> done);

private:
    HttpFetch m_fetch;
    QString m_baseUrl;
};
