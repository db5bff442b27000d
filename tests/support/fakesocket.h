#pragma once

#include "client/clientsocket.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

#include <optional>
#include <vector>

// A socket that keeps what is sent and delivers what a test hands it, with the rules of the
// real control that the client relies on.
/// Whether `host` is this machine: 127.0.0.0/8, ::1 or localhost.
inline bool IsLoopbackHost(const QString& host) {
    return host.startsWith(QStringLiteral("127.")) || host == QStringLiteral("::1") ||
           host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

class FakeSocket final : public ClientSocket {
public:
    struct Sent {
        QString host;
        int port = 0;
        QString text;
    };

    RaisedError SetProtocol(int protocol) override {
        if (open)
            return RaisedError{40020, QStringLiteral("Invalid operation at current state"),
                               QStringLiteral("CSocketEngine.Protocol")};
        m_protocol = protocol;
        return {};
    }
    int Protocol() const override { return m_protocol; }
    RaisedError SetRemoteHost(const QString& host) override {
        m_remoteHost = host;
        return {};
    }
    QString RemoteHost() const override { return m_remoteHost; }
    RaisedError SetRemotePort(int port) override {
        m_remotePort = port;
        return {};
    }
    int RemotePort() const override { return m_remotePort; }
    int LocalPort() const override { return open ? 40001 + binds : 0; }
    QString RemoteHostIP() const override { return m_remoteHostIP; }

    RaisedError Bind() override {
        ++binds;
        if (bindFailure)
            return bindFailure;
        if (!createSocket())
            return {}; // reported through the Error event, as the control does
        open = true;
        return {};
    }
    RaisedError SendData(const QString& text) override {
        if (!open && !createSocket())
            return {};
        if (!open)
            open = true; // a send binds implicitly
        // The built-in entries name private-range and public hosts. The fake has no network
        // path, but a test or fuzzer that would send there through a real socket is wrong all
        // the same: it ends at the send, whichever suite it is in.
        if (!IsLoopbackHost(m_remoteHost)) {
            std::fprintf(stderr,
                         "FakeSocket: a send to %s; tests send only to loopback "
                         "(override the entry's addresses)\n",
                         qPrintable(m_remoteHost));
            std::abort();
        }
        sent.push_back({m_remoteHost, m_remotePort, text});
        return {};
    }
    RaisedError GetData(QString& text) override {
        if (m_pending) {
            text = m_pending->text;
            m_remoteHostIP = m_pending->host;
            m_remotePort = m_pending->port;
            m_pending.reset();
        }
        return {};
    }
    void CloseSck() override {
        open = false;
        ++closes;
    }

    /// A datagram from `ip`:`port`; the client's handler runs at once.
    void deliver(const QString& text, const QString& ip = QStringLiteral("127.0.0.1"),
                 int port = 25002) {
        m_pending = Sent{ip, port, text};
        if (DataArrival)
            DataArrival(static_cast<int>(text.size()));
        m_pending.reset(); // an unread datagram is dropped
    }
    /// An asynchronous socket error; answers whether the display was cancelled.
    bool raiseError(int number) {
        ErrorEvent e{number, QStringLiteral("boom"), QStringLiteral("CSocketEngine.PostSocket")};
        if (Error)
            Error(e);
        return e.cancelDisplay;
    }
    /// Replies go to the port of the last request.
    int lastPort() const { return sent.empty() ? 0 : sent.back().port; }

    std::vector<Sent> sent;
    /// A number the system refuses every new socket with (0: sockets are created).
    int creationFailure = 0;
    /// Error events raised by failed creations.
    int creationReports = 0;
    bool open = false;
    int binds = 0;
    int closes = 0;
    RaisedError bindFailure;

private:
    bool createSocket() {
        if (!creationFailure)
            return true;
        ++creationReports;
        if (creationReports > 100)
            return false; // the handler keeps binding: stop before the stack runs out
        ErrorEvent e{creationFailure, QStringLiteral("refused"),
                     QStringLiteral("CSocketEngine.SocketExists")};
        if (Error)
            Error(e);
        return false;
    }

    int m_protocol = 0;
    QString m_remoteHost;
    int m_remotePort = 0;
    QString m_remoteHostIP;
    std::optional<Sent> m_pending;
};
