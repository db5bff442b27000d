/*
 * Checks a set of helper threads that share numbered jobs with the calling thread, and that a
 * label drawn with their help has the same pixels as one drawn without. The first tests drive
 * PaintWorkers directly: its threads start with the first batch of more than one job, sleep
 * between batches, and can be woken ahead by expectWork. They watch this through the sleeping and
 * wake counters, polling with a time limit because helpers change state on their own. The last
 * test runs two renderers through the same sequence of styles and compares their images.
 */
#include "render/labelrenderer.h"
#include "render/paintworkers.h"
#include "tests/support/pngbytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// The seed changes width and red, so tiles of different seeds can't be mistaken for one another.
// Alpha runs from 70 to 190 by row, which makes blending matter, and a red above 255 wraps, as
// qRgba keeps the low eight bits.
QByteArray tiles(int seed) {
    QImage tile(9 + seed, 7, QImage::Format_ARGB32);
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixel(x, y, qRgba(30 * x + seed * 40, 35 * y, 200 - 20 * x, 70 + 20 * y));
    return pngOf(tile);
}

struct Look {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*change)(LabelStyle&);
    double ratio = 1;
};

// Appearances whose full redraw draws many pictures, some from a layer's whole outline.
const Look kLooks[] = {
    {"default", [](LabelStyle&) {}},
    {"three textures",
     [](LabelStyle& s) {
         // Counts 0, 1, 2 over the elements to give them differing tiles. Mode and bytes are set
         // directly, so no texture folder is needed.
         int seed = 0;
         for (StyleElement* e : {&s.text, &s.shadow, &s.border}) {
             e->fillMode = FillMode::Texture;
             e->textureData = tiles(seed++);
         }
     }},
    {"wide translucent border over the text, mitred",
     [](LabelStyle& s) {
         s.borderWidth = 20;
         s.borderUnderText = false;
         s.smoothCorners = 0;
         s.border.alpha = 120;
         s.shadow.alpha = 90;
     }},
    {"underlined italic bold, shadow to the left",
     [](LabelStyle& s) {
         s.fontUnderline = s.fontItalic = s.fontBold = true;
         s.shadowOffsetX = -7;
         s.text.alpha = 200;
     }},
    {"textures at scale 2",
     [](LabelStyle& s) {
         s.text.fillMode = s.border.fillMode = FillMode::Texture;
         s.text.textureData = tiles(1);
         s.border.textureData = tiles(2);
         s.borderWidth = 13;
     },
     2},
};

} // namespace

TEST(PaintWorkersTest, EveryJobRunsOnceAndHelpersStartOnlyWhenThereIsMoreThanOne) {
    // Three helpers plus the calling thread, hence at most four distinct thread ids below.
    PaintWorkers workers(3);
    std::atomic<int> calls = 0;
    workers.run(1, [&](int) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(workers.started()) << "a single job runs on the calling thread";

    for (int round = 0; round < 50; ++round) {
        // One counter per job: a total of 17 alone would not reveal one job run twice and another
        // skipped.
        std::vector<std::atomic<int>> done(17);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        // The jobs use this round's locals by reference, so run must not return before the last
        // job has ended.
        workers.run(17, [&](int i) {
            ++done[i];
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (const auto& d : done)
            ASSERT_EQ(d, 1);
        // Only an upper bound holds: a quick caller may finish many jobs before a helper gets to
        // one.
        EXPECT_LE(threads.size(), 4u);
    }
    EXPECT_TRUE(workers.started());

    PaintWorkers none(0);
    std::set<std::thread::id> threads;
    // Without helpers the jobs run on the caller, so the set needs no lock here.
    none.run(5, [&](int) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_FALSE(none.started());
}

// A batch announced by expectWork finds the helpers awake, and an announcement nothing follows
// lets them sleep again soon: no spinning while the label is idle.
TEST(PaintWorkersTest, AnnouncedBatchesFindTheHelpersAwakeAndAnUnfollowedOneEnds) {
    PaintWorkers workers(3);
    workers.expectWork(); // before the start: nothing to wake
    EXPECT_FALSE(workers.started());
    workers.run(4, [](int) {});
    ASSERT_TRUE(workers.started());
    // Polls for up to five seconds and then reads the count once more, so a helper that never
    // sleeps fails the test instead of hanging it.
    auto waitFor = [&](int sleeping) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (workers.sleepingHelpers() != sleeping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return workers.sleepingHelpers() == sleeping;
    };
    // Waits on a count of wakes, not on the number asleep, because a helper may wake and doze off
    // again between two polls.
    auto wokenFor = [&](int wakes) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (workers.announcedWakes() < wakes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return workers.announcedWakes() >= wakes;
    };
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(waitFor(3)) << "helpers sleep between redraws";
        // Must be read before the announcement, or wakes it causes could already be included. With
        // 3 counted so far, the wait below is for 6.
        const int before = workers.announcedWakes();
        workers.expectWork();
        ASSERT_TRUE(wokenFor(before + 3)) << "announced: every sleeping helper gets up for it";
        std::atomic<int> calls = 0;
        workers.run(9, [&](int) { ++calls; });
        EXPECT_EQ(calls, 9);
    }
    // Announced, then nothing comes: they are asleep again soon (within the 5 s bound here).
    ASSERT_TRUE(waitFor(3));
    const int before = workers.announcedWakes();
    workers.expectWork();
    ASSERT_TRUE(wokenFor(before + 3));
    EXPECT_TRUE(waitFor(3)) << "no helper stays awake without work";
}

// A small batch nobody announced (a clock tick's digits) wakes only the helpers it can keep busy,
// never more than three, however many there are.
TEST(PaintWorkersTest, UnannouncedSmallBatchesWakeFewHelpers) {
    PaintWorkers workers(5);
    workers.run(6, [](int) {});
    ASSERT_TRUE(workers.started());
    // The caller takes a job itself, so 3 jobs need at most 2 helpers and 4 jobs at most 3; 12
    // jobs still wake no more than 3.
    for (const auto& [jobs, awakeAtMost] : {std::pair{3, 2}, std::pair{4, 3}, std::pair{12, 3}}) {
        SCOPED_TRACE(jobs);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (workers.sleepingHelpers() != 5 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // All five must be asleep first, or one still awake from the previous batch would be
        // counted against this one.
        ASSERT_EQ(workers.sleepingHelpers(), 5);
        std::atomic<int> leastAsleep = 5;
        workers.run(jobs, [&](int) {
            // Long enough for every woken helper to leave its wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            leastAsleep = std::min(leastAsleep.load(), workers.sleepingHelpers());
        });
        // For 3 jobs at least 5 - 2 = 3 helpers must have stayed asleep, for the larger batches at
        // least 2.
        EXPECT_GE(leastAsleep, 5 - awakeAtMost);
    }
}

// Helper threads change how fast a redraw is, never its pixels: first redraws, a drag of the
// border width and of the font size, and clock ticks after them.
TEST(PaintWorkersTest, HelperThreadsDrawTheSamePixelsAsTheCallingThreadAlone) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        // New renderers for each look make its first comparison a first redraw; the later steps
        // then run on renderers that have already drawn.
        LabelRenderer alone, helped;
        alone.setPaintThreads(0);
        helped.setPaintThreads(3);
        LabelStyle s;
        s.labelText = QStringLiteral("-12°");
        look.change(s);
        RenderContext context;
        context.pixelRatio = look.ratio;
        auto compare = [&](const LabelStyle& style) {
            // Separate copies, so nothing one renderer does to its style can reach the other.
            LabelStyle a = style, b = style;
            const LabelWindowMetrics ma = alone.measureWindow(a, 96);
            const LabelWindowMetrics mb = helped.measureWindow(b, 96);
            const QImage single = alone.RenderLabel(a, context, ma).image;
            const QImage several = helped.RenderLabel(b, context, mb).image;
            // Inside a lambda a failed ASSERT leaves only the lambda; the remaining steps still
            // run.
            ASSERT_EQ(single.size(), several.size());
            EXPECT_EQ(single, several) << "border " << style.borderWidth << ", size "
                                       << style.fontSize << ", " << qPrintable(style.labelText);
        };
        // Replaces any width the look chose. The last value, 20, stays in force for the size and
        // text steps.
        for (float border : {2.f, 9.f, 20.f}) {
            s.borderWidth = border;
            compare(s);
        }
        for (float size : {60.f, 151.f, 230.f}) {
            s.fontSize = size;
            compare(s);
        }
        // One digit changes, then a longer text comes, then the earlier one returns, so a redraw
        // with both larger and smaller predecessors is compared.
        for (const char* text : {"-13°", "88:88:88", "-13°"}) {
            s.labelText = QString::fromUtf8(text);
            compare(s);
        }
        // Without this the images could match merely because the helpers never started.
        EXPECT_TRUE(helped.paintThreadsStarted());
        EXPECT_FALSE(alone.paintThreadsStarted());
    }
}
