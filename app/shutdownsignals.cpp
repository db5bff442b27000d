/*
 * Carries signals into the event loop through a process-wide pipe, which is global because a plain
 * signal handler has no object to reach. onSignal writes the signal number as one byte, the
 * notifier wakes drain, and drain emits shutdownRequested once per byte.
 */
#include "app/shutdownsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

ShutdownSignalWatcher::ShutdownSignalWatcher(QObject* parent) : QObject(parent) {
    // The pipe must exist before the handlers are installed; if it cannot be made, the signals
    // keep their previous handling. Non-blocking ends keep onSignal from hanging on a full pipe
    // and let drain stop on an empty one.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ShutdownSignalWatcher::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

ShutdownSignalWatcher::~ShutdownSignalWatcher() {
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
}

void ShutdownSignalWatcher::drain() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit shutdownRequested(byte);
}
