/*
 * Resolves host names to IPv4 addresses, either blocking the caller or in a detached thread per
 * lookup. Both ways use the installed resolver, or getaddrinfo when none is set. A worker puts its
 * result in a shared queue and calls the wake function; the receiver then takes results off one at
 * a time, oldest first.
 */
#include "net/hostlookup.h"

#include "net/winsockerrors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace modSocketRouter {
namespace {

// Shared with the lookup workers, which may outlive a router start-up.
struct LookupQueue {
    // Guards both the results and the wake function.
    std::mutex mutex;
    std::deque<FinishedLookup> done;
    std::function<void()> wake;
};

// Workers copy this pointer, so the queue stays alive until the last of them has finished.
std::shared_ptr<LookupQueue>& queue() {
    static std::shared_ptr<LookupQueue> q = std::make_shared<LookupQueue>();
    return q;
}

HostResolver& installedResolver() {
    static HostResolver resolver;
    return resolver;
}

HostLookupResult systemResolve(const QString& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    QByteArray host = name.toUtf8();
    int rc = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
    if (rc != 0)
        return {WinsockErrorFromLookup(rc), 0};
    // This error stands if the list holds no IPv4 entry.
    HostLookupResult r{11004, 0};
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            r = {0, reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr};
            break;
        }
    }
    ::freeaddrinfo(list);
    return r;
}

} // namespace

HostResolver SetHostResolver(HostResolver resolver) {
    std::swap(installedResolver(), resolver);
    return resolver;
}

HostLookupResult ResolveHostName(const QString& name) {
    if (installedResolver())
        return installedResolver()(name);
    return systemResolve(name);
}

bool StartLookupWorker(int handle, const QString& name) {
    // The worker gets its own copy, so replacing the resolver later does not disturb a lookup
    // already running.
    HostResolver resolver = installedResolver() ? installedResolver() : HostResolver(systemResolve);
    std::shared_ptr<LookupQueue> q = queue();
    try {
        std::thread([q, handle, name, resolver] {
            HostLookupResult r = resolver(name);
            std::lock_guard lock(q->mutex);
            q->done.push_back({handle, r});
            // Called with the lock held, so wake must not take results itself: the mutex is not
            // recursive and the thread would block on it. It should post the work elsewhere.
            if (q->wake)
                q->wake();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void StartLookupDelivery(std::function<void()> wake) {
    std::lock_guard lock(queue()->mutex);
    queue()->wake = std::move(wake);
}

void StopLookupDelivery() {
    std::lock_guard lock(queue()->mutex);
    // Cleared under the lock, so once this function returns no worker is still inside the old wake
    // function.
    queue()->wake = nullptr;
    queue()->done.clear();
}

std::optional<FinishedLookup> TakeFinishedLookup() {
    std::lock_guard lock(queue()->mutex);
    if (queue()->done.empty())
        return std::nullopt;
    FinishedLookup f = queue()->done.front();
    queue()->done.pop_front();
    return f;
}

} // namespace modSocketRouter
