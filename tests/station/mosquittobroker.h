#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real mosquitto broker for the tests, listening on a free port of 127.0.0.1 only.

class MosquittoBroker {
public:
    /// The broker's program, or an empty string when it is not installed.
    static QString Program();

    /// Anonymous clients are let in unless `user` is given; then only `user` with `password`.
    explicit MosquittoBroker(QString user = {}, QString password = {});
    ~MosquittoBroker();

    /// Starts the broker and waits until it accepts connections. The first start picks a free
    /// port; later starts reuse it, as a broker restarted by its service manager does.
    bool start(QString* why);
    /// Ends the broker; its clients see their connection drop. Retained messages are kept for
    /// the next start.
    void stop();
    int port() const { return m_port; }

    /// Publishes `payload` on `topic` (QoS 1, so it has reached the broker when this returns),
    /// as the broker's user when it has one.
    bool publish(const QString& topic, const QByteArray& payload, bool retain, QString* why);

private:
    bool writeConfig(QString* why);

    QString m_user;
    QString m_password;
    QTemporaryDir m_dir;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};
