#pragma once

#include <cstddef>
#include <optional>

// Places for pictures in a shared-memory segment the X server reads asynchronously: each picture
// gets bytes that no picture sent since the server last caught up has used. The segment is taken
// from the front to the back; when a picture no longer fits before the end, the caller must
// first make sure the server has read everything sent (one round trip), and placing starts at
// the front again. A tick's rectangle of a few dozen kilobytes thus costs a round trip only
// once every few dozen ticks.
class SharedRing {
public:
    explicit SharedRing(std::size_t size) : m_size(size) {}

    struct Place {
        std::size_t offset;
        bool syncFirst; ///< the server must have read all earlier pictures before this is written
    };

    /// Where a picture of `bytes` goes, or nothing when it is larger than the whole segment.
    std::optional<Place> take(std::size_t bytes) {
        if (bytes == 0 || bytes > m_size)
            return std::nullopt;
        bool syncFirst = false;
        if (m_next + bytes > m_size) {
            m_next = 0;
            syncFirst = true;
        }
        const Place place{m_next, syncFirst};
        // The next picture starts on a fresh cache line.
        m_next += (bytes + 63) & ~std::size_t(63);
        return place;
    }

    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::size_t m_next = 0;
};
