#pragma once

#include "client/clientsocket.h"

#include <memory>

class Socket;

/// The client's socket on the program's socket control `Socket` (net/socket.h).
class NetClientSocket final : public ClientSocket {
public:
    NetClientSocket();
    ~NetClientSocket() override;

    RaisedError SetProtocol(int protocol) override;
    int Protocol() const override;
    RaisedError SetRemoteHost(const QString& host) override;
    QString RemoteHost() const override;
    RaisedError SetRemotePort(int port) override;
    int RemotePort() const override;
    int LocalPort() const override;
    QString RemoteHostIP() const override;
    RaisedError Bind() override;
    RaisedError SendData(const QString& text) override;
    RaisedError GetData(QString& text) override;
    void CloseSck() override;

    /// The control itself, for code that needs more of it.
    Socket& control() { return *m_ws; }

private:
    std::unique_ptr<Socket> m_ws;
};
