#pragma once

#include "net/socketrouter.h"

#include <memory>

// How readiness of the registered sockets reaches the router in the program. (The tests drive
// the router with a poll() pump instead: tests/support/pollbackend.h.)

/// QSocketNotifier on the calling thread's event loop: what the program uses. Lookup
/// completions arrive as queued calls on the same thread.
std::unique_ptr<modSocketRouter::NotificationBackend> MakeQtNotifierBackend();
