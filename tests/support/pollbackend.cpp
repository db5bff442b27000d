/*
 * Connects the socket router to a poll() call made by the test. The router registers descriptors
 * and their interests here, and each pump turns the results into `SocketReady` calls, or into
 * lookup deliveries when the wake descriptor was signalled. PollNetwork installs the backend
 * factory and resolver, so it must exist before the router starts.
 */
#include "tests/support/pollbackend.h"

#include "net/winsockerrors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

PollBackend::PollBackend() = default;

PollBackend::~PollBackend() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

int PollBackend::start() {
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return m_wakeFd < 0 ? modSocketRouter::WinsockErrorFromErrno(errno) : 0;
}

bool PollBackend::watch(int fd) {
    // A new descriptor starts with no interest, so it is left out of the poll until `setInterest`
    // asks for something.
    m_interest[fd] = Interest{};
    return true;
}

void PollBackend::unwatch(int fd) {
    m_interest.erase(fd);
}

void PollBackend::setInterest(int fd, bool read, bool write) {
    auto it = m_interest.find(fd);
    if (it != m_interest.end())
        it->second = {read, write};
}

void PollBackend::wake() {
    // An eventfd takes an 8-byte number and adds it to its counter, so several wakes before a pump
    // merge into one readable event.
    quint64 one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

bool PollBackend::pumpOnce(int timeoutMs) {
    std::vector<pollfd> fds;
    // The wake descriptor always takes slot 0, which is why the socket loop below starts at 1.
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (auto& [fd, in] : m_interest) {
        if (!in.read && !in.write)
            continue; // poll would report hang-ups even with no events asked for
        short events = 0;
        if (in.read)
            events |= POLLIN;
        if (in.write)
            events |= POLLOUT;
        fds.push_back({fd, events, 0});
    }
    int n = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    // A timeout and a failed poll, such as one interrupted by a signal, both count as nothing
    // dispatched.
    if (n <= 0)
        return false;
    bool any = false;
    if (fds[0].revents & POLLIN) {
        // Reading resets the counter to zero. It comes before the delivery, so a wake that arrives
        // meanwhile leaves the descriptor readable for the next pump.
        quint64 count;
        (void)!::read(m_wakeFd, &count, sizeof count);
        modSocketRouter::DeliverLookupCompletions();
        any = true;
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        short r = fds[i].revents;
        if (!r)
            continue;
        // Interests may have changed while an earlier descriptor was handled; the router
        // checks them again.
        auto it = m_interest.find(fds[i].fd);
        if (it == m_interest.end())
            continue;
        // Errors and hang-ups count as readiness for whichever direction is still wanted, so the
        // router gets to see the failure through its own socket calls.
        bool writable = it->second.write && (r & (POLLOUT | POLLERR | POLLHUP));
        bool readable = it->second.read && (r & (POLLIN | POLLERR | POLLHUP));
        if (writable || readable) {
            modSocketRouter::SocketReady(fds[i].fd, readable, writable);
            any = true;
        }
    }
    return any;
}

modSocketRouter::HostLookupResult ResolveOnlyLocalhost(const QString& name) {
    // The address is in network byte order. The comparison is case-sensitive, so "LOCALHOST" gets
    // the error.
    if (name == QLatin1String("localhost"))
        return {0, htonl(INADDR_LOOPBACK)};
    return {11001, 0};
}

PollNetwork::PollNetwork()
    : m_previousFactory(
          modSocketRouter::SetBackendFactory([] { return std::make_unique<PollBackend>(); })),
      m_previousResolver(modSocketRouter::SetHostResolver(&ResolveOnlyLocalhost)) {}

PollNetwork::~PollNetwork() {
    modSocketRouter::SetBackendFactory(m_previousFactory);
    modSocketRouter::SetHostResolver(m_previousResolver);
}

PollBackend* PollNetwork::pump() {
    // The cast is valid only if the current backend came from the factory installed by
    // PollNetwork.
    return static_cast<PollBackend*>(modSocketRouter::CurrentBackend());
}

bool PollNetwork::pumpOnce(int timeoutMs) {
    PollBackend* backend = pump();
    return backend && backend->pumpOnce(timeoutMs);
}
