/*
 * Asks a ring of 1024 bytes for places, one after another, and checks the offset of each and
 * whether the server must be synced with before the bytes are written.
 */
#include "platform/sharedring.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SharedRing, PicturesNeverShareBytesUntilTheServerHasCaughtUp) {
    struct Step {
        std::size_t bytes;
        std::optional<std::size_t> offset; // none: too large for the segment
        bool syncFirst;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Places start on multiples of 64: 600 bytes take 640, the next 300 end at 940 and round up to
    // 960. Another 100 would end at 1060, past 1024, so they start over at 0 after a sync.
    const Case cases[] = {
        {"one after another, on cache lines",
         {{100, 0, false}, {64, 128, false}, {1, 192, false}, {255, 256, false}}},
        {"the one that no longer fits starts over after a sync",
         {{600, 0, false}, {300, 640, false}, {100, 0, true}, {100, 128, false}}},
        {"the whole segment at once, twice", {{1024, 0, false}, {1024, 0, true}}},
        {"larger than the segment, or nothing, goes another way",
         {{1025, std::nullopt, false}, {0, std::nullopt, false}, {10, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedRing ring(1024);
        for (const Step& s : c.steps) {
            const auto place = ring.take(s.bytes);
            ASSERT_EQ(place.has_value(), s.offset.has_value()) << s.bytes;
            // A refused request takes no room: the 10 bytes after the refusals still get offset 0.
            if (!place)
                continue;
            EXPECT_EQ(place->offset, *s.offset) << s.bytes;
            EXPECT_EQ(place->syncFirst, s.syncFirst) << s.bytes;
            EXPECT_LE(place->offset + s.bytes, ring.size());
        }
    }
}
