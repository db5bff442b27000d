#include "net/datagrambatch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The largest UDP payload over IPv4 and one byte more, so that no datagram fills a slot.
constexpr int kSlotSize = 65508;
// Room for every reply of a temperature server and the usual datagram.
constexpr int kSmallPart = 1024;
constexpr int kLargePart = kSlotSize - kSmallPart;

} // namespace

DatagramBatch::DatagramBatch() = default;
DatagramBatch::~DatagramBatch() = default;

void DatagramBatch::allocate() {
    m_small.reset(new char[size_t(kSlots) * kSmallPart]);
    // Touched now, so the compact area is resident from the first datagram on and a flood
    // that fills every slot later adds nothing.
    std::memset(m_small.get(), 0, size_t(kSlots) * kSmallPart);
    // Left untouched: only long datagrams bring its pages in.
    m_large.reset(new char[size_t(kSlots) * kLargePart]);
    for (int i = 0; i < kSlots; ++i) {
        m_iov[i][0] = iovec{m_small.get() + size_t(i) * kSmallPart, size_t(kSmallPart)};
        m_iov[i][1] = iovec{m_large.get() + size_t(i) * kLargePart, size_t(kLargePart)};
    }
}

int DatagramBatch::receive(int fd) {
    clear();
    if (!m_small)
        allocate();
    for (int i = 0; i < kSlots; ++i) {
        msghdr& h = m_headers[i].msg_hdr;
        h = msghdr{};
        h.msg_name = &m_from[i];
        h.msg_namelen = sizeof m_from[i];
        h.msg_iov = m_iov[i];
        h.msg_iovlen = 2;
        m_headers[i].msg_len = 0;
    }
    const int got = ::recvmmsg(fd, m_headers, kSlots, MSG_DONTWAIT, nullptr);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    m_count = got;
    return got;
}

QByteArray DatagramBatch::frontBytes(int n) const {
    n = std::clamp(n, 0, frontSize());
    const int first = std::min(n, kSmallPart);
    QByteArray out(static_cast<const char*>(m_iov[m_next][0].iov_base), first);
    if (n > first)
        out.append(static_cast<const char*>(m_iov[m_next][1].iov_base), n - first);
    return out;
}
