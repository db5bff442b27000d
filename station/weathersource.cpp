/*
 * Polls one weather service in a chain: a request goes out, its answer is reported as a reading or
 * a failure, and the outcome sets a single-shot timer for the next request. Call prepare() first
 * and start() only if it succeeded, since start() makes a request at once. Between rounds the
 * object remembers the run of failures, which feeds the next wait, and the service's Last-Modified
 * value, which makes the next request conditional.
 */
#include "station/weathersource.h"

#include "station/weatheranswers.h"

#include <QCoreApplication>

// m_fetch is built from m_settings.limits, so m_settings must stay declared before it in the
// class; members are initialised in that order.
WeatherSource::WeatherSource(WeatherSettings settings, QNetworkAccessManager* manager,
                             QObject* parent)
    : ReadingSource(parent), m_settings(std::move(settings)),
      m_fetch(manager, m_settings.limits, this) {
    // Single-shot, because the next wait is known only once the answer is in. A repeating timer
    // could send a request while one is still under way.
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &WeatherSource::fetch);
}

bool WeatherSource::prepare(QString* error) {
    if (m_settings.service == WeatherSettings::Service::MetNorway &&
        m_settings.contact.trimmed().isEmpty()) {
        *error = QStringLiteral("MET Norway refuses programs that do not say who runs them: give "
                                "--contact with an e-mail address or web page");
        return false;
    }
    // addCaFile writes its own reason into `error`; the option's name is put in front so that the
    // user sees which argument to correct.
    if (!m_settings.caFile.isEmpty() && !m_fetch.addCaFile(m_settings.caFile, error)) {
        *error = QStringLiteral("--ca-file ") + *error;
        return false;
    }
    return true;
}

void WeatherSource::start() {
    fetch();
}

QString WeatherSource::serviceName() const {
    return m_settings.service == WeatherSettings::Service::OpenMeteo ? QStringLiteral("Open-Meteo")
                                                                     : QStringLiteral("MET Norway");
}

QString WeatherSource::describe() const {
    return QStringLiteral("%1 %2,%3 every %4 min")
        .arg(serviceName())
        .arg(m_settings.latitude, 0, 'f', 4)
        .arg(m_settings.longitude, 0, 'f', 4)
        .arg(m_settings.everyMinutes);
}

QByteArray WeatherSource::userAgent() const {
    QByteArray agent = "quillon-station/" + QCoreApplication::applicationVersion().toLatin1();
    // The text still ends in a slash when the application has set no version, and the built-in
    // version then fills the gap.
    if (agent.endsWith('/'))
        agent += QUILLON_VERSION;
    if (!m_settings.contact.isEmpty())
        agent += " (" + m_settings.contact.toUtf8() + ')';
    return agent;
}

void WeatherSource::fetch() {
    const bool met = m_settings.service == WeatherSettings::Service::MetNorway;
    const QUrl url =
        met ? MetNorwayForecastUrl(m_settings.apiUrl, m_settings.latitude, m_settings.longitude)
            : OpenMeteoForecastUrl(m_settings.apiUrl, m_settings.latitude, m_settings.longitude);
    QList<std::pair<QByteArray, QByteArray>> headers{{"User-Agent", userAgent()},
                                                     {"Accept", "application/json"}};
    // A 304 answer has no body, so the request is made conditional only after a reading has been
    // reported that such an answer can confirm.
    if (m_haveReading && !m_lastModified.isEmpty())
        headers.append({"If-Modified-Since", m_lastModified});
    m_fetch.get(url, headers, [this](const HttpAnswer& answer) { handle(answer); });
}

void WeatherSource::handle(const HttpAnswer& answer) {
    const QString name = serviceName();
    FetchOutcome outcome;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Read before the cases are told apart. The 304 and good-reading branches keep it, while the
    // branches for a refused status or a bad answer clear it, so that an expiry sent with a
    // useless answer does not count.
    outcome.expires = ParseHttpDate(answer.header("Expires"));
    if (!answer.error.isEmpty()) {
        emit readFailed(QStringLiteral("%1: %2").arg(name, answer.error));
    } else if (answer.status == 304) {
        // Nothing is emitted: the reading reported earlier still holds. The outcome counts as good
        // and ends a run of failures.
        outcome.kind = FetchOutcome::Kind::NotModified;
    } else if (answer.status == 429 || answer.status >= 500) {
        outcome.kind =
            answer.status == 429 ? FetchOutcome::Kind::TooMany : FetchOutcome::Kind::ServerError;
        // The header may hold seconds or a date, hence `now`. A negative result stands for no
        // usable value and is left out of the message.
        outcome.retryAfterSeconds = RetryAfterSeconds(answer.header("Retry-After"), now);
        outcome.expires = {};
        const QString reason = ServiceErrorReason(answer.body);
        emit readFailed(
            QStringLiteral("%1: HTTP %2%3%4")
                .arg(name)
                .arg(answer.status)
                .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)
                .arg(outcome.retryAfterSeconds >= 0
                         ? QStringLiteral(" (Retry-After %1 s)").arg(outcome.retryAfterSeconds)
                         : QString()));
    } else if (answer.status != 200) {
        outcome.expires = {};
        const QString reason = ServiceErrorReason(answer.body);
        emit readFailed(QStringLiteral("%1: HTTP %2%3")
                            .arg(name)
                            .arg(answer.status)
                            .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    } else {
        const AnswerReading r = m_settings.service == WeatherSettings::Service::MetNorway
                                    ? ReadMetNorwayAnswer(answer.body)
                                    : ReadOpenMeteoAnswer(answer.body);
        if (r.reading) {
            outcome.kind = FetchOutcome::Kind::Reading;
            m_haveReading = true;
            // Replaced even when the header is absent, so that an older date is not sent along
            // with a newer reading; an empty value makes the next request unconditional.
            m_lastModified = answer.header("Last-Modified");
            emit readingArrived(*r.reading);
        } else {
            // m_lastModified is left alone here, so it still belongs to the last answer that gave
            // a reading.
            outcome.expires = {};
            emit readFailed(QStringLiteral("%1: bad answer: %2").arg(name, r.error));
        }
    }
    // Every branch comes through here. A path that returned earlier would leave the timer unset
    // and end the polling for good.
    scheduleAfter(outcome);
}

void WeatherSource::scheduleAfter(const FetchOutcome& outcome) {
    const bool good = outcome.kind == FetchOutcome::Kind::Reading ||
                      outcome.kind == FetchOutcome::Kind::NotModified;
    // The count passed on is of the failures before this one: 0 for the first in a row, 2 for the
    // third. It must therefore be raised after this call, not before.
    const qint64 delay = NextFetchDelayMs(outcome, good ? 0 : m_failures, m_settings.everyMinutes,
                                          QDateTime::currentDateTimeUtc());
    m_failures = good ? 0 : m_failures + 1;
    m_next.start(static_cast<int>(std::max<double>(0, delay * m_settings.waitFactor)));
}
