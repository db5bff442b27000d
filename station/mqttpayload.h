#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What home sensors publish: ESPHome a plain number on a state topic, Zigbee2MQTT a JSON object
// ({"temperature":21.5,"humidity":40}), Tasmota a nested one ({"DS18B20":{"Temperature":21.5}}).

/// Payloads larger than this are refused unread: no sensor's message comes near it.
inline constexpr qsizetype kMaxMqttPayload = 64 * 1024;

/// The temperature in `payload`: a plain number, or the number at the dotted `field` path of a
/// JSON object ("DS18B20.Temperature"; a numeric step indexes an array). Only a plausible outdoor
/// temperature is returned; otherwise `why` (when given) gets one line saying what was wrong.
std::optional<double> ParseMqttPayload(const QByteArray& payload, const QString& field,
                                       QString* why);
