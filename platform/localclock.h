#pragma once

#include <QDateTime>

// The local time now, as QDateTime::currentDateTime() gives it, for a clock that asks every
// second. Qt has the C library look at /etc/localtime again on every conversion (a stat of it,
// twice a tick); here the file is watched instead (platform/zonewatch.h), and the zone read
// again only after it changed. The time carries its offset from UTC rather than the local-time
// spec, so that nothing done with it (whole seconds, formats) asks for the zone again.
//
// Away from the application's thread, before the application object exists, or where the zone
// file cannot be watched, the answer is Qt's own.
QDateTime LocalNow();

/// Forgets the watch of the zone file, which the next LocalNow makes again.
void ResetLocalClockForTesting();
