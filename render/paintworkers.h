#pragma once

#include <atomic>
#include <chrono>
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
// millisecond for the next batch of the same redraw before it sleeps, and a redraw about to hand
// out work can have them wait awake for it while it measures and outlines the text). The calling
// thread, done with its share, waits awake for the helpers' last jobs as well.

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

    /// Tells started helpers that a batch is coming within a few milliseconds: they stay awake
    /// (yielding) for it instead of sleeping, so that the wake-up, slow on a busy machine, is
    /// not paid when the jobs arrive. Does nothing before the helpers have started.
    void expectWork();

    /// Helper threads this instance uses (started or not yet).
    int threads() const { return m_threadCount; }
    /// Times a sleeping helper woke for an announced batch (for tests).
    int announcedWakes() const { return m_announcedWakes.load(); }
    /// Helpers asleep on the condition variable now (for tests).
    int sleepingHelpers() const { return m_sleeping.load(); }
    /// Whether the helper threads are running (for tests).
    bool started() const { return !m_threads.empty(); }

    /// A label has a handful of glyphs, a dozen pictures a redraw: three helpers and the calling
    /// thread share them, five on a machine of a dozen cores or more (beyond that the largest
    /// picture alone sets the time), and the machine keeps cores for everything else.
    static int DefaultThreads();

private:
    void work();

    const int m_threadCount;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int)>* m_job = nullptr;
    int m_next = 0, m_count = 0;
    std::atomic<int> m_finished{0}; // changed under m_mutex, read without it while waiting
    bool m_stop = false;
    std::atomic<unsigned> m_batches{0}; // batches handed out so far
    std::atomic<int> m_sleeping{0};
    std::atomic<int> m_announcedWakes{0};
    unsigned m_expected = 0;                             // calls of expectWork so far
    std::chrono::steady_clock::time_point m_expectUntil; // how long helpers wait awake for it
};
