#pragma once

#include "station/readingsource.h"
#include "station/stationconfig.h"
#include "station/stationcore.h"

#include <memory>

class QNetworkAccessManager;

// The one place where a configuration becomes a source.

/// A fixed value, a file and the simulation are read on each poll (`polled`); the services,
/// the broker and the command report by themselves (`reporting`). A configuration without a
/// source has neither.
struct StationSource {
    TemperatureSource polled;
    std::unique_ptr<ReadingSource> reporting;
    QString description;
};

/// The source `config` names. Nothing (both members empty) with `error` set when it cannot be
/// made: a parameter is missing, a file named by it cannot be read, or the kind is not built in.
StationSource MakeStationSource(const StationConfig& config, QNetworkAccessManager* network,
                                QString* error);
