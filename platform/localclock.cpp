#include "platform/localclock.h"

#include "platform/zonewatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <time.h>

#include <cstdlib>

namespace {

QPointer<ZoneFileWatch> watch;
QPointer<QCoreApplication> watchedFor;

// With TZ unset the C library takes the zone from /etc/localtime, and reads it again on a
// tzset() when the file changed: the watch says when that may be. With TZ set it reads the zone
// once and never again, which localtime_r alone does as well.
bool zoneReadAgainIfChanged() {
    if (std::getenv("TZ"))
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    if (!watch && watchedFor != app) {
        watchedFor = app;
        watch = new ZoneFileWatch(QStringLiteral("/etc/localtime"), app);
    }
    if (!watch || !watch->working())
        return false;
    if (watch->takeChange())
        ::tzset();
    return true;
}

} // namespace

QDateTime LocalNow() {
    if (!zoneReadAgainIfChanged())
        return QDateTime::currentDateTime();
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    // A leap second has no QTime.
    if (!::localtime_r(&now.tv_sec, &local) || local.tm_sec > 59)
        return QDateTime::currentDateTime();
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000)),
                     Qt::OffsetFromUTC, int(local.tm_gmtoff));
}

void ResetLocalClockForTesting() {
    delete watch.data();
    watchedFor = nullptr;
}
