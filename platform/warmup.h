#pragma once

#include <QString>

#include <pthread.h>

#include <functional>

// Start-up work that the label's first frame waits for but that needs nothing from the main
// thread, run on a thread of its own while the main thread goes on with the start-up.

/// Runs `job` on a thread of its own for as long as it lives; `finish()` (or the destructor)
/// waits for it. The thread starts on another processor than the one of the thread making it.
class WarmUpThread {
public:
    explicit WarmUpThread(std::function<void()> job);
    ~WarmUpThread();
    WarmUpThread(const WarmUpThread&) = delete;
    WarmUpThread& operator=(const WarmUpThread&) = delete;

    void finish();

private:
    static void* run(void* self);

    std::function<void()> m_job;
    pthread_t m_thread{};
    bool m_running = false;
};

/// Loading the font configuration (parsing its files, mapping its caches) is the largest single
/// cost of drawing the first label, and it depends on nothing the application object sets up.
/// Create it before the application object and finish it before the first font is used.
class FontConfigWarmUp : public WarmUpThread {
public:
    FontConfigWarmUp();
};

/// Without a session bus (no address given, no bus socket in `runtimeFolder`), tells D-Bus
/// there is none, so that the first window shown does not wait for it to start one. D-Bus would
/// otherwise fork and look for its launcher along the PATH, and with the launcher it would start
/// a bus for the whole session through the X server; a wait that hangs when the display goes
/// away meanwhile or the fork's child cannot run. Call before the application object exists.
/// Returns whether it did.
bool DeclareNoSessionBusWithoutOne(const QString& runtimeFolder);

/// Connecting to the session bus: the first window shown asks for it (Qt's accessibility
/// bridge) and waits, and without a bus the attempt to start one costs a few milliseconds more;
/// the tray icon then uses the same connection. Create it once the application object exists;
/// whoever asks for the bus meanwhile waits for this connection instead of making its own.
/// `first`, when given, runs on the same thread before the connection is made: work that the
/// start-up needs sooner than the bus.
class SessionBusWarmUp : public WarmUpThread {
public:
    explicit SessionBusWarmUp(std::function<void()> first = {});
};
