#include "client/netclientsocket.h"

#include "net/socket.h"

namespace {

Raised raised(const NetError& e) {
    if (!e)
        return std::nullopt;
    return RaisedError{e.number, e.description, e.source};
}

} // namespace

NetClientSocket::NetClientSocket() : m_ws(std::make_unique<Socket>()) {
    m_ws->events.DataArrival = [this](int bytesTotal) {
        if (DataArrival)
            DataArrival(bytesTotal);
    };
    m_ws->events.Error = [this](short number, QString& description, int, const QString& source,
                                const QString&, int, bool& cancelDisplay) {
        ErrorEvent e{number, description, source, cancelDisplay};
        if (Error)
            Error(e);
        description = e.description;
        cancelDisplay = e.cancelDisplay;
    };
}

NetClientSocket::~NetClientSocket() {
    m_ws->events = SocketEvents{};
}

Raised NetClientSocket::SetProtocol(int protocol) {
    return raised(m_ws->SetProtocol(protocol));
}

int NetClientSocket::Protocol() const {
    return m_ws->Protocol();
}

Raised NetClientSocket::SetRemoteHost(const QString& host) {
    return raised(m_ws->SetRemoteHost(host));
}

QString NetClientSocket::RemoteHost() const {
    return m_ws->RemoteHost();
}

Raised NetClientSocket::SetRemotePort(int port) {
    return raised(m_ws->SetRemotePort(port));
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

Raised NetClientSocket::Bind() {
    return raised(m_ws->Bind());
}

Raised NetClientSocket::SendData(const QString& text) {
    return raised(m_ws->SendData(SocketValue(text)));
}

Raised NetClientSocket::GetData(QString& text) {
    return raised(m_ws->GetData(text));
}

void NetClientSocket::CloseSck() {
    m_ws->CloseSck();
}
