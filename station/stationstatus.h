#pragma once

#include "station/readingsource.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What a running station tells `quillon-station --status`: it keeps a small JSON file in
// ${XDG_STATE_HOME:-~/.local/state}/Quillon/, one for each port, rewritten when its reading or
// its error changes.

struct StationStatus {
    qint64 pid = 0;
    QDateTime started; ///< UTC
    QString bind;      ///< "127.0.0.1:25002" as bound
    QString source;    ///< the source's description; empty when none is configured
    std::optional<StationReading> last;
    QString lastError;
    QDateTime lastErrorAt; ///< UTC
    QString advice;        ///< what to run when the station serves nothing
};

/// The state file of a station configured to listen on `port`.
QString StationStatusPath(int port);

bool WriteStationStatus(const QString& path, const StationStatus& status);
/// The file's status, or nothing when there is none (or it is unreadable).
std::optional<StationStatus> ReadStationStatus(const QString& path);
/// Whether the process that wrote `status` still runs.
bool StationStatusIsLive(const StationStatus& status);

/// The text --status prints for `status` (nothing: no station has run) at `now`.
QString FormatStationStatus(const std::optional<StationStatus>& status, bool live,
                            const QDateTime& now);

/// "3 min", "2 h 5 min", "4 days"
QString FormatAge(qint64 seconds);

/// What to run to give a station without a source something to read.
QString NoSourceAdvice();
