#pragma once

#include <algorithm>
#include <chrono>

/// The wait before each attempt to reach a server again: `first`, doubling up to `max`, back to
/// `first` once an attempt succeeds. A broker that is down for an hour then costs one attempt a
/// minute, and one that restarts is reached again within seconds.
class ReconnectBackoff {
public:
    using Delay = std::chrono::milliseconds;

    ReconnectBackoff(Delay first, Delay max) : m_first(first), m_max(std::max(first, max)) {}

    /// The wait before the next attempt; each call doubles the one after it.
    Delay next() {
        const Delay delay = m_next;
        m_next = std::min(m_next * 2, m_max);
        return delay;
    }
    /// The connection worked: the next failure waits only `first` again.
    void reset() { m_next = m_first; }

private:
    Delay m_first;
    Delay m_max;
    Delay m_next = m_first;
};
