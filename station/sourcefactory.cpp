/*
 * Checks a configuration and then builds the one source it names. Polled kinds fill `polled`,
 * while the others become an object that emits its readings as signals. A failure gives back an
 * empty result with the reason in `error`, and a configuration of kind None that passes the check
 * gives a description with no source.
 */
#include "station/sourcefactory.h"

#include "station/commandsource.h"
#include "station/mqttsource.h"
#include "station/stationflags.h"
#include "station/weathersource.h"

StationSource MakeStationSource(const StationConfig& config, QNetworkAccessManager* network,
                                QString* error) {
    StationSource made;
    made.description = DescribeSource(config);
    // Runs before the switch, so that the branches can use their parameters without checking them
    // again.
    if (const QString missing = CheckSourceConfig(config); !missing.isEmpty()) {
        *error = missing;
        return {};
    }
    switch (config.source) {
    case SourceKind::None: return made;
    case SourceKind::Fixed: made.polled = TemperatureSource::fixed(config.fixedCelsius); break;
    case SourceKind::Simulated: made.polled = TemperatureSource::simulated(); break;
    case SourceKind::File: {
        // A configured scale wins. Without one, a path ending in w1_slave gets 0.001, as the
        // kernel reports thousandths of a degree there: 21500 stands for 21.5.
        const double factor =
            config.sensorScale.value_or(config.sensorFile.endsWith(u"w1_slave") ? 0.001 : 1.0);
        made.polled = TemperatureSource::file(config.sensorFile, factor);
        break;
    }
    case SourceKind::OpenMeteo:
    case SourceKind::MetNorway: {
        WeatherSettings w;
        const bool met = config.source == SourceKind::MetNorway;
        w.service = met ? WeatherSettings::Service::MetNorway : WeatherSettings::Service::OpenMeteo;
        w.latitude = config.latitude;
        w.longitude = config.longitude;
        w.everyMinutes = config.everyMinutes;
        w.apiUrl = !config.apiUrl.isEmpty() ? config.apiUrl
                   : met                    ? DefaultMetNorwayUrl()
                                            : DefaultOpenMeteoUrl();
        w.contact = config.contact;
        w.caFile = config.caFile;
        auto source = std::make_unique<WeatherSource>(w, network);
        // prepare() gets `error` to fill in itself; on failure the half-built source is destroyed
        // here.
        if (!source->prepare(error))
            return {};
        // describe() has to come before the move, which leaves `source` null.
        made.description = source->describe();
        made.reporting = std::move(source);
        break;
    }
    case SourceKind::Mqtt:
        made.reporting = std::make_unique<MqttSource>(
            MqttSettings{config.mqttHost, config.mqttPort, config.mqttTopic, config.mqttField,
                         config.mqttUser, config.mqttPassword});
        made.description = made.reporting->describe();
        break;
    case SourceKind::Command:
        made.reporting =
            std::make_unique<CommandSource>(CommandSettings{config.command, config.everyMinutes});
        made.description = made.reporting->describe();
        break;
    }
    return made;
}
