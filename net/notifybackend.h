#pragma once

#include "net/socketrouter.h"

#include <map>
#include <memory>

// The two ways readiness of the registered sockets reaches the router.

/// QSocketNotifier on the calling thread's event loop: what the program uses. Lookup
/// completions arrive as queued calls on the same thread.
std::unique_ptr<modSocketRouter::NotificationBackend> MakeQtNotifierBackend();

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
