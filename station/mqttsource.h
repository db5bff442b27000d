#pragma once

#include "station/readingsource.h"
#include "station/reconnectbackoff.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

/// Where a home sensor publishes. User and password come from the station's configuration file
/// only: a command line is visible to every user of the machine.
struct MqttSettings {
    QString host;
    int port = 1883;
    QString topic;
    QString field = QStringLiteral("temperature");
    QString user;
    QString password;
};

/// A sensor's readings from an MQTT broker: each message on the topic is a reading observed when
/// it arrived (a retained one too). Reconnects by itself with a growing wait while the broker is
/// away or refuses the station.
class MqttSource : public ReadingSource {
    Q_OBJECT
public:
    explicit MqttSource(MqttSettings settings, QObject* parent = nullptr);
    ~MqttSource() override;

    void start() override;
    QString describe() const override;

    /// The waits between attempts (1 s doubling to 60 s unless changed); tests shorten them.
    void setReconnectDelays(std::chrono::milliseconds first, std::chrono::milliseconds max);
    /// How long a connection may take from the start to the broker's acceptance (10 s).
    void setConnectTimeout(std::chrono::milliseconds timeout);

signals:
    /// The broker accepted the subscription: from now on every message on the topic is seen.
    void subscribed();

private:
    struct MosquittoDeleter {
        void operator()(mosquitto* handle) const;
    };

    void resolve();
    void connectToNext();
    void runIo(const std::function<int()>& call);
    void afterIo(int rc, int savedErrno);
    void syncNotifiers();
    void dropConnection(const QString& reason);
    void dropNotifiers();
    QString where() const;

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    MqttSettings m_settings;
    ReconnectBackoff m_backoff;
    std::chrono::milliseconds m_connectTimeout{10000};
    std::unique_ptr<mosquitto, MosquittoDeleter> m_client;
    QList<QHostAddress> m_addresses; ///< what the host name resolved to, tried in turn
    QHostAddress m_address;          ///< the one of the current attempt
    int m_socket = -1;
    QPointer<QSocketNotifier> m_readNotifier;
    QPointer<QSocketNotifier> m_writeNotifier;
    QTimer* m_misc = nullptr;
    QTimer* m_retry = nullptr;
    QTimer* m_connectDeadline = nullptr;
    QHash<QString, QByteArray> m_lastPayloads; ///< by topic, to know a retained one seen before
    QString m_failure; ///< set inside libmosquitto's callbacks, acted on once the call returns
    bool m_started = false;
};
