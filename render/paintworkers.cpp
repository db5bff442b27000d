#include "render/paintworkers.h"

#include <algorithm>
#include <chrono>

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
    return std::clamp(cores - 1, 0, 3);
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
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_next = 0;
        m_count = count;
        m_finished = 0;
        m_batches.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_all();
    std::unique_lock lock(m_mutex);
    while (m_next < m_count) {
        const int i = m_next++;
        lock.unlock();
        job(i);
        lock.lock();
        ++m_finished;
    }
    m_done.wait(lock, [this] { return m_finished == m_count; });
    m_job = nullptr;
    m_count = 0;
}

void PaintWorkers::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A redraw hands out work a few times in a row: a helper that has just finished looks
        // for the next batch for a moment before it sleeps, which saves a wake-up each time.
        if (!(m_stop || (m_job && m_next < m_count))) {
            const unsigned seen = m_batches.load(std::memory_order_relaxed);
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            while (m_batches.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
        }
        m_wake.wait(lock, [this] { return m_stop || (m_job && m_next < m_count); });
        if (m_stop)
            return;
        const std::function<void(int)>* job = m_job;
        const int i = m_next++;
        lock.unlock();
        (*job)(i);
        lock.lock();
        if (++m_finished == m_count)
            m_done.notify_one();
    }
}
