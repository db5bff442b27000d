#include "platform/heappolicy.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Under AddressSanitizer its own allocator takes the place of the C library's, whose policy is
// what these tests look at; there they have nothing to test.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(QUILLON_SANITIZER_ALLOCATOR)
#include <malloc.h>
#include <unistd.h>

namespace {

long rssAnonKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::strtol(line.c_str() + 8, nullptr, 10);
    return -1;
}

// Between glibc's default threshold (128 kB) and the program's (64 kB).
constexpr std::size_t kLabelPictureBytes = 96 * 1024;

TEST(HeapPolicy, APictureSizedBlockGetsAMappingOfItsOwn) {
    KeepHeapCompact();
    // A request the free top of the heap can hold is served from it whatever the threshold; what
    // earlier allocations of the process left there (more tests registered, a longer top) is
    // handed back first, so that the block meets the threshold alone.
    malloc_trim(0);
    const std::size_t before = mallinfo2().hblks;
    void* block = std::malloc(kLabelPictureBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, before + 1);
    std::free(block);
    EXPECT_EQ(mallinfo2().hblks, before);
}

// The C library's own account of its heaps: one "<heap nr=...>" element each.
int heapCount() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

TEST(HeapPolicy, ThreadsShareOneHeapBesidesTheMainOne) {
    KeepHeapCompact();
    // All alive at once, so that each would be given a heap of its own if the policy allowed.
    constexpr int kThreads = 4;
    std::vector<void*> blocks(kThreads, nullptr);
    std::barrier allAllocated(kThreads + 1);
    std::barrier mayEnd(kThreads + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            blocks[i] = std::malloc(64);
            allAllocated.arrive_and_wait();
            mayEnd.arrive_and_wait();
        });
    allAllocated.arrive_and_wait();
    const int heaps = heapCount();
    // A heap other than the main one lies in a mapping far above the program's break.
    void* const brk = sbrk(0);
    int outsideMainHeap = 0;
    for (void* b : blocks)
        outsideMainHeap += b && static_cast<char*>(b) > static_cast<char*>(brk);
    mayEnd.arrive_and_wait();
    for (std::thread& t : threads)
        t.join();
    for (void* b : blocks)
        std::free(b);
    EXPECT_EQ(heaps, 2);
    // The first thread to allocate has the second heap: a start-up warm-up does not take turns
    // with the main thread on its heap's lock.
    EXPECT_GE(outsideMainHeap, 1);
}

TEST(HeapPolicy, FreeMemoryInsideTheHeapGoesBack) {
    KeepHeapCompact();
    // Four megabytes of small blocks, touched, freed but for the last, which keeps the heap's
    // top from being trimmed on its own.
    std::vector<void*> blocks(4096);
    for (void*& b : blocks) {
        b = std::malloc(1000);
        ASSERT_NE(b, nullptr);
        std::memset(b, 1, 1000);
    }
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    const long before = rssAnonKb();
    ReturnFreeHeap();
    const long after = rssAnonKb();
    std::free(blocks.back());
    ASSERT_GT(before, 0);
    EXPECT_LT(after, before - 2048);
}

} // namespace
#endif
