#pragma once

#include <QString>

// Qt ends a program whose display cannot be opened with abort(), a core dump and several lines
// of advice about reinstalling the application. For a desktop program started from a terminal
// or a service without a display that is a crash report for an ordinary mistake. While a guard
// lives (around the making of the application object) the platform's failure prints one line
// and ends the process with status 1; the messages held meanwhile are passed on when the
// platform started.
class PlatformStartGuard {
public:
    explicit PlatformStartGuard(const QString& programName);
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

    /// The line printed when no display could be opened, for the display named in `display`
    /// ($DISPLAY, empty when unset).
    static QString NoDisplayLine(const QString& programName, const QString& display);
};
