/*
 * Measures label windows, remembers the results and lets a helper thread measure the font sizes a
 * drag is likely to reach next. A request is looked up among the kept measures, then among those
 * the helper has finished, and is otherwise measured on the calling thread; after that the next
 * sizes are guessed from the last step and queued. Queue, finished results and the key in work
 * share one mutex, which the helper releases while it measures.
 */
#include "render/windowmeasures.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// How far ahead a drag is measured: the next two sizes at the pace of the last step. A bar
// moved faster than this many sizes a step is not followed.
constexpr int kSizesAhead = 2;
constexpr float kLargestPace = 16;
// Measures made ahead and not taken yet; older ones are of sizes the drag went past.
constexpr size_t kReadyKept = 8;

} // namespace

WindowMeasureKey WindowMeasureKey::of(const LabelStyle& style, double dpi,
                                      const QString& measuringTemplate) {
    return {style.fontName,   style.fontSize,      style.fontBold,
            style.fontItalic, style.fontUnderline, dpi,
            measuringTemplate};
}

// Fills a fresh style from the key alone, so nothing outside the key can influence the result. The
// font name is read back after the call, so a change made to it there is kept with the metrics.
WindowMeasure MeasureWindowOf(const WindowMeasureKey& key) {
    LabelStyle style;
    style.fontName = key.fontName;
    style.fontSize = key.fontSize;
    style.fontBold = key.bold;
    style.fontItalic = key.italic;
    style.fontUnderline = key.underline;
    WindowMeasure made;
    made.metrics = MeasureLabelWindow(style, key.dpi, key.measuringTemplate);
    made.fontName = style.fontName;
    return made;
}

WindowMeasuresAhead::WindowMeasuresAhead() = default;

// Drops what is queued but waits for a measure in progress, because the thread uses the members
// until it returns. The flag is set under the lock so that the thread cannot miss it between its
// test and its sleep.
WindowMeasuresAhead::~WindowMeasuresAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto* thread : {m_thread.get(), m_retired.get()}) {
        if (thread)
            thread->wait();
    }
}

void WindowMeasuresAhead::ask(std::vector<WindowMeasureKey> keys) {
    std::lock_guard lock(m_mutex);
    std::erase_if(keys, [this](const WindowMeasureKey& key) {
        return m_measuring == key ||
               std::any_of(m_ready.begin(), m_ready.end(),
                           [&](const auto& ready) { return ready.first == key; });
    });
    // Replaces the queue rather than adding to it: sizes asked for earlier and not started are
    // forgotten.
    m_queue = std::move(keys);
    if (m_queue.empty())
        return;
    if (!m_running) {
        // The thread before ended a few dozen measures ago: long gone, its wait is immediate.
        if (m_retired)
            m_retired->wait();
        // The finished thread may still be on its way out, and a QThread must not be destroyed
        // while running, so it is parked here until the next change of threads.
        m_retired = std::move(m_thread);
        m_madeByThread = 0;
        m_running = true;
        m_thread.reset(QThread::create([this] { work(); }));
        m_thread->start();
    }
    m_wake.notify_one();
}

std::optional<WindowMeasure> WindowMeasuresAhead::take(const WindowMeasureKey& key) {
    std::unique_lock lock(m_mutex);
    // Being measured now: what is left of it is less than measuring it here.
    m_done.wait(lock, [&] { return !(m_measuring == key); });
    const auto ready = std::find_if(m_ready.begin(), m_ready.end(),
                                    [&](const auto& made) { return made.first == key; });
    if (ready == m_ready.end()) {
        // Asked for but not started: the caller measures it now.
        std::erase(m_queue, key);
        return std::nullopt;
    }
    WindowMeasure made = std::move(ready->second);
    m_ready.erase(ready);
    return made;
}

void WindowMeasuresAhead::settle() {
    std::unique_lock lock(m_mutex);
    // A thread that reaches its limit may leave keys in the queue, so an empty queue cannot be the
    // only way out.
    m_done.wait(lock, [this] { return !m_running || (m_queue.empty() && !m_measuring); });
}

int WindowMeasuresAhead::made() const {
    std::lock_guard lock(m_mutex);
    return m_made;
}

void WindowMeasuresAhead::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        m_measuring = m_queue.front();
        m_queue.erase(m_queue.begin());
        const WindowMeasureKey key = *m_measuring;
        lock.unlock();
        WindowMeasure made = MeasureWindowOf(key);
        lock.lock();
        if (m_ready.size() >= kReadyKept)
            m_ready.erase(m_ready.begin());
        m_ready.emplace_back(key, std::move(made));
        // Cleared under the same lock that stored the result, so a waiting take() finds it in the
        // ready list.
        m_measuring.reset();
        ++m_made;
        const bool last = ++m_madeByThread >= kMeasuresPerThread;
        if (last)
            m_running = false;
        // Wakes all, as take() and settle() wait here for different conditions.
        m_done.notify_all();
        if (last)
            return;
    }
}

LabelWindowMetrics WindowMeasures::measure(LabelStyle& style, double dpi,
                                           const QString& measuringTemplate) {
    const WindowMeasureKey key = WindowMeasureKey::of(style, dpi, measuringTemplate);
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&](const auto& measure) { return measure.first == key; });
    // Either branch leaves the entry for this key at the front, which the end of the method relies
    // on; the back is the one unused for longest.
    if (kept != m_kept.end()) {
        // The most recent first: the clock asks for the same one every second.
        std::rotate(m_kept.begin(), kept, kept + 1);
    } else {
        std::optional<WindowMeasure> made = m_ahead ? m_ahead->take(key) : std::nullopt;
        if (!made) {
            ++m_measuredHere;
            made = MeasureWindowOf(key);
        }
        if (m_kept.size() >= kKept)
            m_kept.pop_back();
        m_kept.insert(m_kept.begin(), {key, std::move(*made)});
    }
    // Has to come before m_last is overwritten, since the pace is the difference from the previous
    // key.
    if (m_ahead)
        askAhead(key);
    m_last = key;
    // Written back for a kept measure too, so the caller's style ends up the same as after a new
    // one.
    style.fontName = m_kept.front().second.fontName;
    return m_kept.front().second.metrics;
}

void WindowMeasures::askAhead(const WindowMeasureKey& key) {
    if (!m_last)
        return;
    WindowMeasureKey last = *m_last;
    const float pace = key.fontSize - last.fontSize;
    // With the sizes made equal, the comparison below tells whether anything but the size changed.
    // Going from 20 to 22 gives a pace of 2 and asks for 24 and 26; a new font or dpi asks for
    // nothing.
    last.fontSize = key.fontSize;
    if (!(last == key) || pace == 0 || std::abs(pace) > kLargestPace)
        return;
    std::vector<WindowMeasureKey> next;
    for (int i = 1; i <= kSizesAhead; ++i) {
        WindowMeasureKey ahead = key;
        ahead.fontSize = key.fontSize + i * pace;
        if (std::none_of(m_kept.begin(), m_kept.end(),
                         [&](const auto& measure) { return measure.first == ahead; }))
            next.push_back(std::move(ahead));
    }
    m_ahead->ask(std::move(next));
}

// Turning it off waits for a measure in progress and loses the finished ones not yet taken; the
// kept measures stay.
void WindowMeasures::setMeasureAhead(bool on) {
    if (on && !m_ahead)
        m_ahead = std::make_unique<WindowMeasuresAhead>();
    else if (!on)
        m_ahead.reset();
}
