#include "platform/heappolicy.h"

#include <gtest/gtest.h>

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
    const std::size_t before = mallinfo2().hblks;
    void* block = std::malloc(kLabelPictureBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, before + 1);
    std::free(block);
    EXPECT_EQ(mallinfo2().hblks, before);
}

TEST(HeapPolicy, AnotherThreadAllocatesFromTheMainHeap) {
    KeepHeapCompact();
    void* fromThread = nullptr;
    std::thread([&] { fromThread = std::malloc(64); }).join();
    ASSERT_NE(fromThread, nullptr);
    // An arena of the thread's own would lie in a mapping far above the program's break.
    void* const brk = sbrk(0);
    EXPECT_LT(static_cast<char*>(fromThread), static_cast<char*>(brk));
    std::free(fromThread);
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
