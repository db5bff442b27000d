#pragma once

#include <QByteArray>

#include <sys/socket.h>

#include <netinet/in.h>

#include <cstdint>
#include <memory>

// Datagrams taken off a UDP socket many at a time (one recvmmsg), held until the engine has
// handed each over. One system call per datagram is what lets a flood from a single sender
// outrun the reader; a batch costs one call for dozens of datagrams.
//
// Each slot takes a datagram of any size: its first bytes land in a small part of a compact
// area that is in memory from the start, the rest of a long one in a large part whose pages
// only become resident when a long datagram fills them. A flood of short datagrams therefore
// never grows the program's memory.
class DatagramBatch {
public:
    /// Datagrams taken by one receive call.
    static constexpr int kSlots = 32;

    DatagramBatch();
    ~DatagramBatch();
    DatagramBatch(const DatagramBatch&) = delete;
    DatagramBatch& operator=(const DatagramBatch&) = delete;

    /// Takes up to kSlots waiting datagrams off the non-blocking socket `fd` into an empty
    /// batch. Answers how many, 0 when none waited, -1 on another failure (errno set).
    int receive(int fd);

    bool isEmpty() const { return m_next >= m_count; }
    // The datagram to hand over next; only while not empty.
    int frontSize() const { return int(m_headers[m_next].msg_len); }
    /// Its first `n` bytes (at most its size).
    QByteArray frontBytes(int n) const;
    std::uint32_t frontAddress() const { return m_from[m_next].sin_addr.s_addr; }
    int frontPort() const { return ntohs(m_from[m_next].sin_port); }
    void pop() { ++m_next; }
    /// Forgets what is left (the socket was closed).
    void clear() { m_next = m_count = 0; }

private:
    void allocate();

    std::unique_ptr<char[]> m_small; // kSlots parts of kSmallPart bytes
    std::unique_ptr<char[]> m_large; // kSlots parts of the rest of a largest datagram
    mmsghdr m_headers[kSlots] = {};
    iovec m_iov[kSlots][2] = {};
    sockaddr_in m_from[kSlots] = {};
    int m_count = 0;
    int m_next = 0;
};
