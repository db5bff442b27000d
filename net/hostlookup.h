#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The socket router's host lookups: a replaceable resolver (the system's getaddrinfo unless a
// test installs one, so that no test depends on DNS), and the asynchronous lookups that TCP
// Connect starts. Each asynchronous lookup runs in a worker thread of its own; its result
// waits in a queue until the router takes it off on the user-interface thread, after a wake-up
// call that the router installs while it is started. Workers may outlive a router start-up: a
// result that finishes while delivery is stopped is dropped.
//
// Not the temperature client's server address lookup (client/serveraddresslookup.h).

namespace modSocketRouter {

/// Result of resolving a host name: a Winsock error (0 on success) and the first IPv4 address
/// in network byte order.
struct HostLookupResult {
    int error = 0;
    std::uint32_t address = 0;
};

/// Resolves a name to its first IPv4 address. Called on the user-interface thread for blocking
/// lookups and on a worker thread for TCP Connect, so it must be thread-safe.
using HostResolver = std::function<HostLookupResult(const QString& name)>;

/// Replaces the resolver (tests inject one so that no test depends on DNS); returns the previous.
/// An empty function puts the system resolver (getaddrinfo) back.
HostResolver SetHostResolver(HostResolver resolver);

/// Resolves with the current resolver, blocking the caller.
HostLookupResult ResolveHostName(const QString& name);

/// A finished asynchronous lookup.
struct FinishedLookup {
    int handle = 0;
    HostLookupResult result;
};

/// Starts resolving `name` with the current resolver in a worker thread; its result is queued
/// under `handle`. False when no thread could be started.
bool StartLookupWorker(int handle, const QString& name);

/// Starts delivery: `wake` is called (from a worker thread, thread-safe) after each result is
/// queued.
void StartLookupDelivery(std::function<void()> wake);

/// Stops delivery and drops the results waiting in the queue.
void StopLookupDelivery();

/// Takes the oldest finished lookup off the queue; nothing when the queue is empty.
std::optional<FinishedLookup> TakeFinishedLookup();

} // namespace modSocketRouter
