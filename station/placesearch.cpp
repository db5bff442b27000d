/*
 * Turns one geocoding request into either a non-empty list of places or a single error line,
 * handed to the caller's callback when the answer is in.
 */
#include "station/placesearch.h"

PlaceSearch::PlaceSearch(QNetworkAccessManager* manager, const QString& baseUrl, HttpLimits limits,
                         QObject* parent)
    : QObject(parent), m_fetch(manager, limits, this), m_baseUrl(baseUrl) {}

void PlaceSearch::find(const QString& name,
                       std::function<void(const QList<PlaceCandidate>&, const QString&)> done) {
    // `name` and `done` are captured by value, because the answer may come after find() has
    // returned and its reference parameters are gone.
    m_fetch.get(GeocodingSearchUrl(m_baseUrl, name), {{"Accept", "application/json"}},
                [name, done](const HttpAnswer& answer) {
                    if (!answer.error.isEmpty())
                        return done({}, QStringLiteral("place search: ") + answer.error);
                    if (answer.status != 200)
                        return done({}, QStringLiteral("place search: HTTP %1: %2")
                                            .arg(answer.status)
                                            .arg(ServiceErrorReason(answer.body)));
                    QString error;
                    const QList<PlaceCandidate> places = ReadGeocodingAnswer(answer.body, &error);
                    if (!error.isEmpty())
                        return done({}, QStringLiteral("place search: bad answer: ") + error);
                    // An empty list becomes an error too, so a caller who gets no error has at
                    // least one candidate to choose from.
                    if (places.isEmpty())
                        return done({},
                                    QStringLiteral("no place called \"%1\" was found").arg(name));
                    done(places, {});
                });
}
