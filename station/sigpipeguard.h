#pragma once

#include <csignal>
#include <ctime>
#include <pthread.h>

/// Within its scope, a write to a connection the peer has closed fails with EPIPE instead of
/// ending the process with SIGPIPE. libmosquitto writes with plain write(), and the station must
/// not die because a broker went away between two keep-alive pings; changing the whole process's
/// signal disposition from a library would be rude to the rest of the program.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeGuard() {
        // A SIGPIPE raised here is taken before the mask is restored; one that was pending
        // before the scope belongs to someone else and stays.
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{};
                sigtimedwait(&m_pipe, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};
