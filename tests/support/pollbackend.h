#pragma once

#include "net/hostlookup.h"
#include "net/socketrouter.h"

#include <map>

// Runs the socket router without an event loop, for tests: a poll() over the watched sockets
// that the test drives, and names resolved without DNS.

/// A poll() over the watched sockets that the caller drives, so the router and the engines can
/// be exercised without an event loop. Every notification is still handled on the calling
/// thread, one at a time.
class PollBackend : public modSocketRouter::NotificationBackend {
public:
    PollBackend();
    ~PollBackend() override;

    int start() override;
    bool watch(int fd) override;
    void unwatch(int fd) override;
    void setInterest(int fd, bool read, bool write) override;
    void wake() override;

    /// Waits at most `timeoutMs` for readiness or a finished lookup and dispatches all that is
    /// ready. Answers whether anything was dispatched.
    bool pumpOnce(int timeoutMs);

    /// Number of descriptors being watched.
    int watchedCount() const { return int(m_interest.size()); }

private:
    struct Interest {
        bool read = false;
        bool write = false;
    };
    std::map<int, Interest> m_interest;
    int m_wakeFd = -1;
};

/// "localhost" is 127.0.0.1 (11001 "Host not found" for every other name), so no test depends
/// on DNS.
modSocketRouter::HostLookupResult ResolveOnlyLocalhost(const QString& name);

/// For as long as it lives: the router's next start-ups get a PollBackend, and names resolve
/// with ResolveOnlyLocalhost. Puts the previous factory and resolver back when it goes.
class PollNetwork {
public:
    PollNetwork();
    ~PollNetwork();
    PollNetwork(const PollNetwork&) = delete;
    PollNetwork& operator=(const PollNetwork&) = delete;

    /// The pump of the current router start-up, or null while the router is not started.
    static PollBackend* pump();
    /// Pumps once when the router is started; answers whether anything was dispatched.
    static bool pumpOnce(int timeoutMs);

private:
    modSocketRouter::BackendFactory m_previousFactory;
    modSocketRouter::HostResolver m_previousResolver;
};
