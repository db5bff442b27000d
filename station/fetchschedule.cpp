#include "station/fetchschedule.h"

#include <algorithm>

qint64 NextFetchDelayMs(const FetchOutcome& outcome, int failuresInARow, int everyMinutes,
                        const QDateTime& now) {
    const qint64 every = everyMinutes * 60 * 1000LL;
    switch (outcome.kind) {
    case FetchOutcome::Kind::Reading:
    case FetchOutcome::Kind::NotModified: {
        // A service that says when its answer expires is not asked before then.
        qint64 delay = every;
        if (outcome.expires.isValid())
            delay = std::max(delay, std::min(now.msecsTo(outcome.expires), LongestRetryAfterMs));
        return delay;
    }
    case FetchOutcome::Kind::TooMany:
    case FetchOutcome::Kind::ServerError:
    case FetchOutcome::Kind::Failed: break;
    }
    // Doubling from a minute, so that a service that is down is not hammered, and never longer
    // than the interval, so that it is back in the label soon after it is back.
    const int doublings = std::clamp(failuresInARow, 0, 16);
    qint64 delay = std::min(every, FirstRetryMs << doublings);
    if (outcome.kind == FetchOutcome::Kind::TooMany)
        delay = std::max(delay, every); // asked to slow down: not sooner than the interval
    if (outcome.retryAfterSeconds >= 0)
        delay = std::max(delay, std::min(outcome.retryAfterSeconds * 1000, LongestRetryAfterMs));
    return delay;
}
