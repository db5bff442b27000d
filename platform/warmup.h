#pragma once

#include <functional>
#include <thread>

// Start-up work that the label's first frame waits for but that needs nothing from the main
// thread, run on a thread of its own while the main thread goes on with the start-up.

/// Runs `job` on a thread of its own for as long as it lives; `finish()` (or the destructor)
/// waits for it.
class WarmUpThread {
public:
    explicit WarmUpThread(std::function<void()> job);
    ~WarmUpThread();
    WarmUpThread(const WarmUpThread&) = delete;
    WarmUpThread& operator=(const WarmUpThread&) = delete;

    void finish();

private:
    std::thread m_thread;
};

/// Loading the font configuration (parsing its files, mapping its caches) is the largest single
/// cost of drawing the first label, and it depends on nothing the application object sets up.
/// Create it before the application object and finish it before the first font is used.
class FontConfigWarmUp : public WarmUpThread {
public:
    FontConfigWarmUp();
};

/// Connecting to the session bus: the first window shown asks for it (Qt's accessibility
/// bridge) and waits, and without a bus the attempt to start one costs a few milliseconds more;
/// the tray icon then uses the same connection. Create it once the application object exists;
/// whoever asks for the bus meanwhile waits for this connection instead of making its own.
class SessionBusWarmUp : public WarmUpThread {
public:
    SessionBusWarmUp();
};
