/*
 * Checks that a write to a pipe without a reader fails with EPIPE while a SigpipeGuard is in
 * scope, and that SIGPIPE is neither pending nor blocked once the guard is gone.
 */
#include "station/sigpipeguard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

bool SigpipeIsPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool SigpipeIsBlocked() {
    sigset_t mask;
    // With a null new set the call changes nothing and only reads the thread's mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

TEST(SigpipeGuard, WritingToAClosedPeerFailsInsteadOfEndingTheProcess) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    for (int round = 0; round < 2; ++round) { // the second write proves nothing was left behind
        ssize_t written = 0;
        int error = 0;
        {
            SigpipeGuard guard;
            written = ::write(ends[1], "x", 1);
            // Copied inside the scope, since calls made by the guard's destructor could overwrite
            // errno.
            error = errno;
        }
        EXPECT_EQ(written, -1);
        EXPECT_EQ(error, EPIPE);
        EXPECT_FALSE(SigpipeIsPending());
        EXPECT_FALSE(SigpipeIsBlocked());
    }
    ::close(ends[1]);
}

} // namespace
