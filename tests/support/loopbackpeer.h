#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain UDP socket on 127.0.0.1, on a port the system picks, standing in for the temperature
// server: it sends to a port, takes the next datagram and answers whoever sent that one.
class LoopbackPeer {
public:
    LoopbackPeer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        timeval tv{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LoopbackPeer() { ::close(m_fd); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    /// How long receive waits for a datagram; two seconds unless set.
    void setReceiveTimeout(int ms) {
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    int port() const { return m_port; }

    void sendTo(int port, const QByteArray& bytes) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(quint16(port));
        ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr*>(&sa),
                 sizeof sa);
    }
    /// The next datagram (empty when none came in time) and the port it came from; its sender is
    /// the one `answer` sends to.
    QByteArray receive(int* fromPort = nullptr) {
        char buf[2048];
        socklen_t len = sizeof m_sender;
        ssize_t n =
            ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&m_sender), &len);
        if (fromPort)
            *fromPort = ntohs(m_sender.sin_port);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }
    /// Sends `bytes` `times` times to the sender of the datagram received last.
    void answer(const QByteArray& bytes, int times = 1) {
        for (int i = 0; i < times; ++i)
            ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0,
                     reinterpret_cast<sockaddr*>(&m_sender), sizeof m_sender);
    }

private:
    int m_fd = -1;
    int m_port = 0;
    sockaddr_in m_sender{};
};
