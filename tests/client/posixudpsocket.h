#pragma once

#include "client/clientsocket.h"

// A plain POSIX UDP socket behind the client's socket interface, for loopback tests: instead of
// an event loop the test calls pump() to deliver what has arrived.
class PosixUdpSocket final : public ClientSocket {
public:
    ~PosixUdpSocket() override;

    RaisedError SetProtocol(int protocol) override;
    int Protocol() const override { return m_protocol; }
    RaisedError SetRemoteHost(const QString& host) override;
    QString RemoteHost() const override { return m_remoteHost; }
    RaisedError SetRemotePort(int port) override;
    int RemotePort() const override { return m_remotePort; }
    int LocalPort() const override { return m_boundPort; }
    QString RemoteHostIP() const override { return m_remoteHostIP; }
    RaisedError Bind() override;
    RaisedError SendData(const QString& text) override;
    RaisedError GetData(QString& text) override;
    void CloseSck() override;

    /// Waits up to `timeoutMs` for a datagram and raises DataArrival for it; an unread datagram
    /// is dropped afterwards. Answers whether one came.
    bool pump(int timeoutMs);

private:
    int m_fd = -1;
    int m_protocol = 0;
    QString m_remoteHost;
    int m_remotePort = 0;
    int m_boundPort = 0;
    QString m_remoteHostIP;
    bool m_read = false;
};
