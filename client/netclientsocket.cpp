/*
 * Adapts the program's socket control to the ClientSocket interface: calls go straight to the
 * owned Socket, and its data and error events come back through the DataArrival and Error
 * handlers.
 */
#include "client/netclientsocket.h"

#include "net/socket.h"

NetClientSocket::NetClientSocket() : m_ws(std::make_unique<Socket>()) {
    m_ws->events.DataArrival = [this](int bytesTotal) {
        // Tested when the event comes, so the handler can be set or replaced after construction.
        if (DataArrival)
            DataArrival(bytesTotal);
    };
    m_ws->events.Error = [this](short number, QString& description, int, const QString& source,
                                const QString&, int, bool& cancelDisplay) {
        ErrorEvent e{number, description, source, cancelDisplay};
        if (Error)
            Error(e);
        // The handler may have changed both fields, so they are copied back into the control's
        // arguments.
        description = e.description;
        cancelDisplay = e.cancelDisplay;
    };
}

NetClientSocket::~NetClientSocket() {
    // Both lambdas capture this, and m_ws is destroyed only after this body; clearing the events
    // keeps a late one from reaching a half-destroyed adapter.
    m_ws->events = SocketEvents{};
}

RaisedError NetClientSocket::SetProtocol(int protocol) {
    return m_ws->SetProtocol(protocol);
}

int NetClientSocket::Protocol() const {
    return m_ws->Protocol();
}

RaisedError NetClientSocket::SetRemoteHost(const QString& host) {
    return m_ws->SetRemoteHost(host);
}

QString NetClientSocket::RemoteHost() const {
    return m_ws->RemoteHost();
}

RaisedError NetClientSocket::SetRemotePort(int port) {
    return m_ws->SetRemotePort(port);
}

int NetClientSocket::RemotePort() const {
    return m_ws->RemotePort();
}

int NetClientSocket::LocalPort() const {
    return m_ws->LocalPort();
}

QString NetClientSocket::RemoteHostIP() const {
    return m_ws->RemoteHostIP();
}

RaisedError NetClientSocket::Bind() {
    return m_ws->Bind();
}

RaisedError NetClientSocket::SendData(const QString& text) {
    return m_ws->SendData(SocketValue(text));
}

RaisedError NetClientSocket::GetData(QString& text) {
    return m_ws->GetData(text);
}

void NetClientSocket::CloseSck() {
    m_ws->CloseSck();
}
