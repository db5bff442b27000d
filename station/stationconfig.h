#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The station's configuration: where it listens and what it reads. It lives in
// ${XDG_CONFIG_HOME:-~/.config}/Quillon/station.ini, the station's own file (not one of the
// client's), and flags on the command line are laid over it.

enum class SourceKind { None, Fixed, File, Simulated, OpenMeteo, MetNorway, Mqtt, Command };

/// The word a source kind has in the configuration file ("open-meteo").
QString SourceKindName(SourceKind kind);
/// The kind named `name`, or nothing for an unknown word.
std::optional<SourceKind> SourceKindFromName(const QString& name);

struct StationConfig {
    QString bindHost = QStringLiteral("127.0.0.1");
    int bindPort = 25002;

    SourceKind source = SourceKind::None;
    double fixedCelsius = 0;           ///< Fixed
    QString sensorFile;                ///< File
    std::optional<double> sensorScale; ///< File; unset: 0.001 for a w1_slave file, else 1
    double latitude = 0;               ///< OpenMeteo, MetNorway
    double longitude = 0;              ///< OpenMeteo, MetNorway
    QString place;                     ///< the place's name, when it was found by name
    QString contact;                   ///< MetNorway: who the service may write to
    int everyMinutes = 15;             ///< OpenMeteo, MetNorway, Command
    QString apiUrl;                    ///< empty: the service's public address
    QString geocodingUrl;              ///< empty: Open-Meteo's public geocoding address
    QString caFile;                    ///< more certificates to trust, PEM
    QString mqttHost;                  ///< Mqtt
    int mqttPort = 1883;               ///< Mqtt
    QString mqttTopic;                 ///< Mqtt
    QString mqttField = QStringLiteral("temperature"); ///< Mqtt: dotted path in a JSON payload
    QString mqttUser;                                  ///< Mqtt; from the file only
    QString mqttPassword;                              ///< Mqtt; from the file only
    QString command;                                   ///< Command: run through /bin/sh -c

    bool operator==(const StationConfig&) const = default;
};

/// The bounds of `everyMinutes`.
inline constexpr int MinEveryMinutes = 5;
inline constexpr int MaxEveryMinutes = 180;

/// Public service addresses, used when the configuration names none.
QString DefaultOpenMeteoUrl();
QString DefaultMetNorwayUrl();
QString DefaultGeocodingUrl();

/// ${XDG_CONFIG_HOME:-~/.config}/Quillon/station.ini
QString DefaultStationConfigPath();

/// Reads `path` over `config` (keys that are absent keep their value). False with `error` set
/// when the file exists but cannot be read or holds a value that makes no sense; `config` then
/// holds what could be read.
bool LoadStationConfig(const QString& path, StationConfig* config, QString* error);
/// Writes `config` to `path`; false with `error` set when it cannot.
bool SaveStationConfig(const QString& path, const StationConfig& config, QString* error);

/// The lines that --print-config shows: the configuration in effect, the password hidden.
QString FormatStationConfig(const StationConfig& config);

/// One line naming the source and its parameters ("Open-Meteo 55.0300,82.9200 every 15 min").
QString DescribeSource(const StationConfig& config);
