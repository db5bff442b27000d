#pragma once

#include <QDateTime>

// When a weather source asks again. Kept apart from the source so that the back-off after every
// kind of failure is a table of cases, without waiting for minutes to pass.

struct FetchOutcome {
    enum class Kind {
        Reading,     ///< a good reading
        NotModified, ///< 304: the reading we have is still the service's latest
        TooMany,     ///< 429
        ServerError, ///< 5xx
        Failed,      ///< anything else: no answer, a bad answer, a 4xx
    };
    Kind kind = Kind::Failed;
    qint64 retryAfterSeconds = -1; ///< Retry-After of a 429 or 503, -1 when none
    QDateTime expires;             ///< Expires of the answer, invalid when none
};

/// Milliseconds from `now` until the next request, after `outcome` and `failuresInARow` failed
/// requests before it (0 when the last one succeeded).
qint64 NextFetchDelayMs(const FetchOutcome& outcome, int failuresInARow, int everyMinutes,
                        const QDateTime& now);

/// The first retry after a failure; the delay doubles from here up to the reading interval.
inline constexpr qint64 FirstRetryMs = 60 * 1000;
/// A Retry-After is honoured up to this long; a service that asks for more is asked again then.
inline constexpr qint64 LongestRetryAfterMs = 6 * 3600 * 1000LL;
