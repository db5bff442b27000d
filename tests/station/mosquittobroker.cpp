/*
 * Runs a real mosquitto process on a loopback port and publishes messages to it through
 * libmosquitto. start() chooses the port, has writeConfig() put the configuration into the
 * object's temporary folder, launches the program and polls the port until a connection opens;
 * stop() ends the process. Port, account and folder live as long as the object, so stop() followed
 * by start() gives a broker at the same address with its persisted messages. publish() is a client
 * of its own that connects, sends one message and leaves, so it needs a started broker.
 */
#include "mosquittobroker.h"

#include <mosquitto.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A port of 127.0.0.1 that nothing listens on right now.
int FreeLoopbackPort() {
    // Binding to port 0 lets the kernel choose an unused port, and getsockname reads the choice
    // back. The socket is closed before the return, so the number is free but not reserved. The
    // result is 0 when either call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Probes with a bare TCP connect that is closed at once. No MQTT is spoken, so success means that
// the port listens, not that a login would be accepted.
bool AcceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString MosquittoBroker::Program() {
    // Debian puts the broker in sbin, which an ordinary user's PATH may lack.
    QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // With a list of folders findExecutable looks only there and not in PATH, so this adds to the
    // first search.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("mosquitto"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

MosquittoBroker::MosquittoBroker(QString user, QString password)
    : m_user(std::move(user)), m_password(std::move(password)) {
    // A local static is initialised once per process, so several brokers share one library setup,
    // done before publish() can create a client.
    [[maybe_unused]] static const int initialised = mosquitto_lib_init();
}

MosquittoBroker::~MosquittoBroker() {
    // A QProcess destroyed while its child runs kills it; stop() asks the broker to end first.
    stop();
}

bool MosquittoBroker::writeConfig(QString* why) {
    // As root the broker would switch to the user "mosquitto", who cannot read this test's
    // private folder; naming the user it already runs as keeps it where it is.
    const passwd* me = ::getpwuid(::geteuid());
    QByteArray config = "user " + QByteArray(me ? me->pw_name : "root") + "\n";
    config += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // Kept across restarts, as a broker's service keeps its retained messages.
    config += "persistence true\npersistence_location " + m_dir.path().toUtf8() + "/\n";
    config += "log_dest stderr\n";
    if (m_user.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        // The file is written anew on each start. -b takes the password from the arguments;
        // without it the tool would prompt for one.
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        QProcess tool;
        tool.start(QStringLiteral("mosquitto_passwd"),
                   {QStringLiteral("-c"), QStringLiteral("-b"), passwords, m_user, m_password});
        // waitForFinished is false on a timeout and also when the tool could not be started.
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
            *why =
                QStringLiteral("mosquitto_passwd failed: ") +
                QString::fromLocal8Bit(tool.readAllStandardError() + tool.readAllStandardOutput());
            return false;
        }
        config += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
    }
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        *why = QStringLiteral("cannot write the broker's configuration");
        return false;
    }
    return true;
}

bool MosquittoBroker::start(QString* why) {
    // An earlier process must be gone first, since a later start binds the same port and reads the
    // same persistence folder.
    stop();
    // Taken once before the loop: the first attempt sets m_port, yet the second and third must
    // still pick a new port.
    const bool firstStart = m_port == 0;
    // A port found free can be taken by another test before the broker binds it: pick again.
    for (int attempt = 0; attempt < (firstStart ? 3 : 1); ++attempt) {
        if (firstStart)
            m_port = FreeLoopbackPort();
        if (!writeConfig(why))
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // A broker outliving a test killed by its time limit would hold the port for good.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process->start(Program(),
                         {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
        if (!m_process->waitForStarted(5000)) {
            *why = QStringLiteral("mosquitto did not start: ") + m_process->errorString();
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (m_process->state() == QProcess::Running && waited.elapsed() < 5000) {
            if (AcceptsConnections(m_port))
                return true;
            QThread::msleep(10);
        }
        // Lets QProcess take in the broker's last output, so that the message can quote it; the
        // log on stderr arrives through the merged channels.
        m_process->waitForFinished(100);
        *why = QStringLiteral("mosquitto did not listen on 127.0.0.1:%1: %2")
                   .arg(m_port)
                   .arg(QString::fromLocal8Bit(m_process->readAll()));
        stop();
    }
    return false;
}

void MosquittoBroker::stop() {
    if (!m_process)
        return;
    // SIGTERM lets mosquitto write its retained messages to disk before it exits. The kill after 3
    // s gives that up so that a test cannot hang here.
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
}

bool MosquittoBroker::publish(const QString& topic, const QByteArray& payload, bool retain,
                              QString* why) {
    // Without a client id the library makes up a random one, which it allows only with a clean
    // session.
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    bool published = false;
    mosquitto_user_data_set(client, &published);
    // For QoS 1 this callback runs when the broker's acknowledgement arrives. It is called from
    // mosquitto_loop on this thread, so a plain bool is enough.
    mosquitto_publish_callback_set(
        client, [](mosquitto*, void* flag, int) { *static_cast<bool*>(flag) = true; });
    if (!m_user.isEmpty())
        mosquitto_username_pw_set(client, m_user.toUtf8().constData(),
                                  m_password.toUtf8().constData());
    int rc = mosquitto_connect(client, "127.0.0.1", m_port, 10);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_publish(client, nullptr, topic.toUtf8().constData(),
                               static_cast<int>(payload.size()), payload.constData(), 1, retain);
    QElapsedTimer waited;
    waited.start();
    // Connecting, sending and acknowledging all advance inside mosquitto_loop, which waits up to
    // 50 ms per pass. The loop ends on the acknowledgement, on an error or after 5 s.
    while (rc == MOSQ_ERR_SUCCESS && !published && waited.elapsed() < 5000)
        rc = mosquitto_loop(client, 50, 1);
    if (!published)
        *why = QStringLiteral("publishing to %1 failed: %2")
                   .arg(topic, QString::fromUtf8(mosquitto_strerror(rc)));
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    return published;
}
