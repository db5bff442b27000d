#pragma once

#include "station/stationconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The station's command line. Flags are read before the configuration file (the file is one of
// them) and laid over it afterwards, so that a flag wins over what the file says.

struct StationFlags {
    bool configGiven = false; ///< --config, with or without a file
    QString configPath;       ///< --config FILE; empty: the default file
    bool help = false;
    bool printConfig = false;
    bool status = false;
    bool save = false;
    QString city; ///< --city NAME: look the place up, then read Open-Meteo there
    int pick = 0; ///< --pick N (1-based); 0: the first candidate
    long count = -1;
    QByteArray version = "2.4";
    QByteArray message;
    bool sourceGiven = false; ///< a flag named a source (or --city did)
    /// The changes the flags make to the configuration, in the order given.
    QList<std::function<void(StationConfig&)>> changes;
};

/// Reads `args` (without the program's name). Nothing, with `error` set to one line naming the
/// flag and what is wrong with it, when they make no sense.
std::optional<StationFlags> ParseStationFlags(const QStringList& args, QString* error);

/// Lays the flags over `config`.
void ApplyStationFlags(const StationFlags& flags, StationConfig* config);

/// What is missing for the configured source to start ("met-norway needs --contact ..."), or
/// an empty text.
QString CheckSourceConfig(const StationConfig& config);

/// The text of --help.
QString StationUsage();
