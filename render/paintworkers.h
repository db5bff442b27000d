#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that draw the glyph pictures of a full redraw side by side. A font-size or
// border-width drag in the appearance editor redraws every glyph on every step; one thread per
// glyph brings such a step from several milliseconds to about one. The threads start on the
// first call that has more than one job and otherwise sleep on a condition variable: no timers,
// no wake-ups while the label is idle (a helper that has just finished waits a fraction of a
// millisecond for the next batch of the same redraw before it sleeps).

class PaintWorkers {
public:
    /// `threads` helpers beside the calling thread; 0 runs every job on the calling thread.
    explicit PaintWorkers(int threads = DefaultThreads());
    ~PaintWorkers();
    PaintWorkers(const PaintWorkers&) = delete;
    PaintWorkers& operator=(const PaintWorkers&) = delete;

    /// Runs job(0) .. job(count - 1), spread over the helpers and the calling thread, and
    /// returns once every one has finished. Jobs must not touch each other's data.
    void run(int count, const std::function<void(int)>& job);

    /// Helper threads this instance uses (started or not yet).
    int threads() const { return m_threadCount; }
    /// Whether the helper threads are running (for tests).
    bool started() const { return !m_threads.empty(); }

    /// A label has a handful of glyphs: three helpers and the calling thread cover them, and the
    /// machine keeps a core for everything else.
    static int DefaultThreads();

private:
    void work();

    const int m_threadCount;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int)>* m_job = nullptr;
    int m_next = 0, m_count = 0, m_finished = 0;
    bool m_stop = false;
    std::atomic<unsigned> m_batches{0}; // batches handed out so far
};
