#include "station/mqttsource.h"

#include "station/mqttpayload.h"
#include "station/sigpipeguard.h"

#include <mosquitto.h>

#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

// libmosquitto runs in the station's own event loop: its socket is watched by QSocketNotifiers
// and its keep-alive work by a timer, so readings and failures are plain signals on the station's
// thread, with no lock and no thread to stop at exit. The two calls of libmosquitto that could
// block the loop are kept out of its way: the host name is resolved by QHostInfo (in Qt's own
// worker) and libmosquitto is handed the address, so its connect is a non-blocking one that
// completes under the write notifier; a deadline ends an attempt the network never answers.

namespace {

constexpr int kKeepAliveSeconds = 60;
/// Topics whose last payload is remembered; a wildcard topic may match many.
constexpr qsizetype kTopicsKept = 256;

/// One line for a libmosquitto error; `savedErrno` is errno right after the failing call.
QString DescribeError(int rc, int savedErrno) {
    switch (rc) {
    case MOSQ_ERR_ERRNO: return QString::fromLocal8Bit(std::strerror(savedErrno));
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN: return QStringLiteral("the connection was lost");
    case MOSQ_ERR_KEEPALIVE: return QStringLiteral("the broker stopped answering");
    default: return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

} // namespace

void MqttSource::MosquittoDeleter::operator()(mosquitto* handle) const {
    mosquitto_destroy(handle);
}

MqttSource::MqttSource(MqttSettings settings, QObject* parent)
    : ReadingSource(parent), m_settings(std::move(settings)),
      m_backoff(std::chrono::seconds(1), std::chrono::seconds(60)), m_misc(new QTimer(this)),
      m_retry(new QTimer(this)), m_connectDeadline(new QTimer(this)) {
    [[maybe_unused]] static const int initialised = mosquitto_lib_init();
    if (m_settings.field.isEmpty())
        m_settings.field = QStringLiteral("temperature");
    // PINGREQ and the keep-alive check are due in seconds, never sooner.
    m_misc->setInterval(std::chrono::seconds(1));
    connect(m_misc, &QTimer::timeout, this, [this] {
        if (m_client)
            runIo([this] { return mosquitto_loop_misc(m_client.get()); });
    });
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &MqttSource::resolve);
    m_connectDeadline->setSingleShot(true);
    connect(m_connectDeadline, &QTimer::timeout, this, [this] {
        dropConnection(QStringLiteral("%1 did not accept the connection within %2 s")
                           .arg(where())
                           .arg(m_connectTimeout.count() / 1000.0));
    });
}

MqttSource::~MqttSource() {
    if (m_client) {
        SigpipeGuard guard;
        mosquitto_disconnect(m_client.get()); // a courtesy to the broker's log; never waited for
    }
    dropNotifiers();
    m_client.reset();
}

void MqttSource::setReconnectDelays(std::chrono::milliseconds first,
                                    std::chrono::milliseconds max) {
    m_backoff = ReconnectBackoff(first, max);
}

void MqttSource::setConnectTimeout(std::chrono::milliseconds timeout) {
    m_connectTimeout = timeout;
}

QString MqttSource::describe() const {
    QString line = QStringLiteral("MQTT %1:%2 topic %3 field %4")
                       .arg(m_settings.host)
                       .arg(m_settings.port)
                       .arg(m_settings.topic, m_settings.field);
    if (!m_settings.user.isEmpty())
        line += QStringLiteral(" as %1").arg(m_settings.user);
    return line;
}

void MqttSource::start() {
    if (m_started)
        return;
    // Settings that cannot work are said once; retrying them would only repeat the line.
    if (m_settings.host.isEmpty()) {
        emit readFailed(QStringLiteral("MQTT: no broker host is set"));
        return;
    }
    if (m_settings.port < 1 || m_settings.port > 65535) {
        emit readFailed(
            QStringLiteral("MQTT: the port %1 is not between 1 and 65535").arg(m_settings.port));
        return;
    }
    const QByteArray topic = m_settings.topic.toUtf8();
    if (topic.isEmpty() || mosquitto_sub_topic_check(topic.constData()) != MOSQ_ERR_SUCCESS) {
        emit readFailed(QStringLiteral("MQTT: \"%1\" is not a topic one can subscribe to")
                            .arg(m_settings.topic));
        return;
    }
    m_started = true;
    resolve();
}

QString MqttSource::where() const {
    return QStringLiteral("MQTT broker %1:%2").arg(m_settings.host).arg(m_settings.port);
}

void MqttSource::resolve() {
    QHostInfo::lookupHost(m_settings.host, this, [this](const QHostInfo& info) {
        m_addresses = info.addresses();
        if (info.error() != QHostInfo::NoError || m_addresses.isEmpty()) {
            dropConnection(QStringLiteral("MQTT: cannot find the broker host %1: %2")
                               .arg(m_settings.host, info.errorString()));
            return;
        }
        connectToNext();
    });
}

void MqttSource::connectToNext() {
    m_address = m_addresses.takeFirst();
    m_failure.clear();
    m_client.reset(mosquitto_new(nullptr, true, this));
    if (!m_client) {
        dropConnection(QStringLiteral("MQTT: cannot make a client: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    mosquitto_connect_callback_set(m_client.get(), &MqttSource::onConnect);
    mosquitto_disconnect_callback_set(m_client.get(), &MqttSource::onDisconnect);
    mosquitto_subscribe_callback_set(m_client.get(), &MqttSource::onSubscribe);
    mosquitto_message_callback_set(m_client.get(), &MqttSource::onMessage);
    if (!m_settings.user.isEmpty())
        mosquitto_username_pw_set(
            m_client.get(), m_settings.user.toUtf8().constData(),
            m_settings.password.isEmpty() ? nullptr : m_settings.password.toUtf8().constData());
    int rc = MOSQ_ERR_SUCCESS;
    int savedErrno = 0;
    {
        SigpipeGuard guard;
        rc = mosquitto_connect_async(m_client.get(), m_address.toString().toUtf8().constData(),
                                     m_settings.port, kKeepAliveSeconds);
        savedErrno = errno;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        dropConnection(QStringLiteral("%1: %2").arg(where(), DescribeError(rc, savedErrno)));
        return;
    }
    m_connectDeadline->start(m_connectTimeout);
    m_misc->start();
    syncNotifiers();
}

void MqttSource::runIo(const std::function<int()>& call) {
    int rc = MOSQ_ERR_SUCCESS;
    int savedErrno = 0;
    {
        SigpipeGuard guard;
        rc = call();
        savedErrno = errno;
    }
    afterIo(rc, savedErrno);
}

void MqttSource::afterIo(int rc, int savedErrno) {
    if (!m_failure.isEmpty())
        dropConnection(std::exchange(m_failure, QString()));
    else if (rc != MOSQ_ERR_SUCCESS)
        dropConnection(QStringLiteral("%1: %2").arg(where(), DescribeError(rc, savedErrno)));
    else
        syncNotifiers();
}

void MqttSource::syncNotifiers() {
    const int socket = mosquitto_socket(m_client.get());
    if (socket < 0) {
        // libmosquitto closes the socket itself when the keep-alive check gives up.
        dropConnection(QStringLiteral("%1: %2").arg(where(), DescribeError(MOSQ_ERR_CONN_LOST, 0)));
        return;
    }
    if (socket != m_socket) {
        dropNotifiers();
        m_socket = socket;
        m_readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, [this] {
            if (m_client)
                runIo([this] { return mosquitto_loop_read(m_client.get(), 1); });
        });
        m_writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
            if (m_client)
                runIo([this] { return mosquitto_loop_write(m_client.get(), 1); });
        });
    }
    m_writeNotifier->setEnabled(mosquitto_want_write(m_client.get()));
}

void MqttSource::dropNotifiers() {
    // Disabled at once, before libmosquitto closes the socket under them; deleted later, as one
    // of them may be the notifier whose signal is being handled.
    for (QSocketNotifier* notifier : {m_readNotifier.data(), m_writeNotifier.data()}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_socket = -1;
}

void MqttSource::dropConnection(const QString& reason) {
    dropNotifiers();
    m_client.reset();
    m_misc->stop();
    m_connectDeadline->stop();
    if (!m_addresses.isEmpty()) {
        connectToNext(); // the host has another address (IPv4 beside IPv6): try it first
        return;
    }
    const auto delay = m_backoff.next();
    emit readFailed(
        QStringLiteral("%1; trying again in %2 s").arg(reason).arg(delay.count() / 1000.0));
    m_retry->start(delay);
}

void MqttSource::onConnect(mosquitto*, void* self, int rc) {
    auto* source = static_cast<MqttSource*>(self);
    if (rc != 0) {
        QString reason = QStringLiteral("%1 refused the connection: %2")
                             .arg(source->where(), QString::fromUtf8(mosquitto_connack_string(rc)));
        if (rc == 4 || rc == 5) // bad user name or password; not authorised
            reason +=
                QStringLiteral(" (see the user and password in the station's configuration file)");
        source->m_failure = reason;
        return;
    }
    // Connected: a later loss starts again from the host name, which may have moved.
    source->m_addresses.clear();
    source->m_connectDeadline->stop();
    const int subscribed = mosquitto_subscribe(source->m_client.get(), nullptr,
                                               source->m_settings.topic.toUtf8().constData(), 0);
    if (subscribed != MOSQ_ERR_SUCCESS)
        source->m_failure =
            QStringLiteral("%1: cannot subscribe to %2: %3")
                .arg(source->where(), source->m_settings.topic, DescribeError(subscribed, errno));
}

void MqttSource::onDisconnect(mosquitto*, void* self, int rc) {
    auto* source = static_cast<MqttSource*>(self);
    if (source->m_failure.isEmpty())
        source->m_failure = QStringLiteral("%1: %2").arg(source->where(), DescribeError(rc, errno));
}

void MqttSource::onSubscribe(mosquitto*, void* self, int, int count, const int* granted) {
    auto* source = static_cast<MqttSource*>(self);
    if (count < 1 || granted[0] > 2) { // 0x80: the broker's ACL refused the topic
        source->m_failure = QStringLiteral("%1 refused the subscription to %2")
                                .arg(source->where(), source->m_settings.topic);
        return;
    }
    // Only now does the connection count as working: a broker that accepts the station and then
    // refuses its topic must not be retried every second.
    source->m_backoff.reset();
    emit source->subscribed();
}

void MqttSource::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* source = static_cast<MqttSource*>(self);
    const QDateTime arrived = QDateTime::currentDateTimeUtc();
    const QByteArray payload(static_cast<const char*>(message->payload),
                             message->payloadlen > 0 ? message->payloadlen : 0);
    const QString topic = QString::fromUtf8(message->topic);
    // A broker hands its retained message to every new subscription, so after a reconnect the
    // message already read before the loss comes again. It is no new observation: taking it for
    // one would make a sensor that went quiet look fresh every time the connection drops.
    auto last = source->m_lastPayloads.find(topic);
    if (message->retain && last != source->m_lastPayloads.end() && *last == payload)
        return;
    if (payload.size() <= kMaxMqttPayload) {
        if (last == source->m_lastPayloads.end() && source->m_lastPayloads.size() >= kTopicsKept)
            source->m_lastPayloads.clear(); // a wildcard over a whole house of sensors
        source->m_lastPayloads.insert(topic, payload);
    }
    QString why;
    if (const auto celsius = ParseMqttPayload(payload, source->m_settings.field, &why))
        emit source->readingArrived(StationReading{*celsius, arrived});
    else
        emit source->readFailed(QStringLiteral("MQTT topic %1: %2").arg(topic, why));
}
