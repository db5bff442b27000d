#include "render/paintworkers.h"

#include "render/pathpaint.h"

#include <algorithm>
#include <chrono>

namespace {

// Longer than the measure and outline of a new size take before the pictures are handed out,
// even on a loaded machine; the bound of a helper's wait awake when no batch comes.
constexpr auto kExpectedWithin = std::chrono::milliseconds(4);
constexpr int kQuietWakes = 3;
// How long the calling thread waits awake for the helpers' last jobs before it sleeps: longer
// than the longest job. Woken from sleep, it may take milliseconds to get a core back.
constexpr auto kFinishWithin = std::chrono::milliseconds(3);

} // namespace

PaintWorkers::PaintWorkers(int threads) : m_threadCount(std::max(threads, 0)) {}

PaintWorkers::~PaintWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

int PaintWorkers::DefaultThreads() {
    const int cores = int(std::thread::hardware_concurrency());
    return cores >= 12 ? 5 : std::clamp(cores - 1, 0, 3);
}

void PaintWorkers::expectWork() {
    if (m_threads.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        ++m_expected;
        m_expectUntil = std::chrono::steady_clock::now() + kExpectedWithin;
    }
    m_wake.notify_all();
}

void PaintWorkers::run(int count, const std::function<void(int)>& job) {
    if (count <= 0)
        return;
    if (count == 1 || m_threadCount == 0) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    if (m_threads.empty()) {
        m_threads.reserve(m_threadCount);
        for (int i = 0; i < m_threadCount; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    bool announced = false;
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_next = 0;
        m_count = count;
        m_finished = 0;
        m_batches.fetch_add(1, std::memory_order_release);
        announced = std::chrono::steady_clock::now() < m_expectUntil;
    }
    // A batch of a redraw that was not announced (a clock's changed digits) wakes no more
    // helpers than it can keep busy, and no more than three: the program's idle cost.
    const int wake = announced ? m_threadCount : std::min({count - 1, m_threadCount, kQuietWakes});
    if (wake >= m_threadCount) {
        m_wake.notify_all();
    } else {
        for (int i = 0; i < wake; ++i)
            m_wake.notify_one();
    }
    // Beside the helpers the calling thread paints on its kept canvas too (the allocator's lock);
    // alone, as a clock's digits are drawn, it paints as before.
    PaintOnKeptCanvas(true);
    std::unique_lock lock(m_mutex);
    while (m_next < m_count) {
        const int i = m_next++;
        lock.unlock();
        job(i);
        lock.lock();
        ++m_finished;
    }
    PaintOnKeptCanvas(false);
    if (m_finished != m_count) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kFinishWithin;
        while (m_finished.load(std::memory_order_acquire) != count &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        lock.lock();
    }
    m_done.wait(lock, [this] { return m_finished == m_count; });
    m_job = nullptr;
    m_count = 0;
}

void PaintWorkers::work() {
    PaintOnKeptCanvas(true);
    std::unique_lock lock(m_mutex);
    unsigned expectedSeen = m_expected;
    const auto haveWork = [this] { return m_stop || (m_job && m_next < m_count); };
    for (;;) {
        // A redraw hands out work a few times in a row: a helper that has just finished looks
        // for the next batch for a moment before it sleeps, which saves a wake-up each time;
        // longer when a batch has been announced.
        if (!haveWork()) {
            const unsigned seen = m_batches.load(std::memory_order_relaxed);
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            if (expectedSeen != m_expected)
                until = std::max(until, m_expectUntil);
            expectedSeen = m_expected;
            lock.unlock();
            while (m_batches.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
        }
        ++m_sleeping;
        m_wake.wait(lock, [&] { return haveWork() || expectedSeen != m_expected; });
        --m_sleeping;
        if (expectedSeen != m_expected)
            ++m_announcedWakes;
        if (m_stop)
            return;
        if (!haveWork())
            continue; // announced: wait awake for it
        const std::function<void(int)>* job = m_job;
        const int i = m_next++;
        lock.unlock();
        (*job)(i);
        lock.lock();
        if (++m_finished == m_count)
            m_done.notify_one();
    }
}
