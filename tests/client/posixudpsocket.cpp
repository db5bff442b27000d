/*
 * Carries CP1251 text over a loopback UDP socket built on raw POSIX calls. A descriptor of -1
 * means closed: Bind opens it, SendData binds on demand, and CloseSck returns it to that state.
 * Incoming data goes through pump, which peeks at one queued datagram and calls DataArrival with
 * its size, leaving the handler to fetch it with GetData. GetData sets m_read so that pump knows
 * whether it must still discard the datagram.
 */
#include "tests/client/posixudpsocket.h"

#include "platform/cp1251.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
RaisedError invalid(const char* source) {
    return {40020, QStringLiteral("Invalid operation at current state"),
            QString::fromLatin1(source)};
}
} // namespace

PosixUdpSocket::~PosixUdpSocket() {
    CloseSck();
}

RaisedError PosixUdpSocket::SetProtocol(int protocol) {
    if (m_fd >= 0)
        return invalid("PosixUdpSocket.Protocol");
    m_protocol = protocol;
    return {};
}

RaisedError PosixUdpSocket::SetRemoteHost(const QString& host) {
    m_remoteHost = host;
    return {};
}

RaisedError PosixUdpSocket::SetRemotePort(int port) {
    if (port < 0 || port > 65535)
        return RaisedError{40014, QStringLiteral("out of range"), QStringLiteral("RemotePort")};
    m_remotePort = port;
    return {};
}

RaisedError PosixUdpSocket::Bind() {
    if (m_fd >= 0)
        return invalid("PosixUdpSocket.Bind");
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // tests stay on loopback
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSck();
        return RaisedError{10048, QStringLiteral("bind failed"), QStringLiteral("Bind")};
    }
    // The port was left at 0, so the system picked a free one; it has to be read back for
    // LocalPort.
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_boundPort = ntohs(address.sin_port);
    return {};
}

RaisedError PosixUdpSocket::SendData(const QString& text) {
    if (m_fd < 0)
        if (RaisedError e = Bind())
            return e;
    if (text.isEmpty())
        return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_remotePort));
    if (inet_pton(AF_INET, m_remoteHost.toLatin1().constData(), &to.sin_addr) != 1 ||
        (ntohl(to.sin_addr.s_addr) >> 24) != 127) // loopback only, whatever a test configures
        return RaisedError{40014, QStringLiteral("Invalid argument"), QStringLiteral("SendData")};
    const QByteArray bytes = toCp1251(text);
    ::sendto(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0,
             reinterpret_cast<sockaddr*>(&to), sizeof to);
    return {};
}

RaisedError PosixUdpSocket::GetData(QString& text) {
    if (m_fd < 0)
        return invalid("PosixUdpSocket.GetData");
    char buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0)
        return {};
    m_read = true;
    text = fromCp1251(QByteArray(buffer, static_cast<int>(n)));
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    m_remoteHostIP = QString::fromLatin1(ip);
    // Replaces the configured port, so the next SendData goes to this sender's port, though still
    // to m_remoteHost.
    m_remotePort = ntohs(from.sin_port);
    return {};
}

void PosixUdpSocket::CloseSck() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_boundPort = 0;
    m_remoteHostIP.clear();
}

bool PosixUdpSocket::pump(int timeoutMs) {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char probe;
    // MSG_TRUNC reports the datagram's full length despite the one-byte buffer, and MSG_PEEK
    // leaves it queued for GetData.
    const ssize_t n = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0)
        return false;
    m_read = false;
    // An empty datagram raises no event but is still removed below and counts as arrived.
    if (n > 0 && DataArrival)
        DataArrival(static_cast<int>(n));
    // The handler may have closed the socket, hence the second check of m_fd.
    if (m_fd >= 0 && !m_read)
        ::recv(m_fd, &probe, 1, MSG_DONTWAIT); // drop what the handler left unread
    return true;
}
