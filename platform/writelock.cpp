#include "platform/writelock.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// A writer that holds the lock longer than the wait is stuck (a hung network disk, a stopped
// process): told once, and the write goes on unserialised rather than losing the user's change.
void noteWaitRanOut(const QString& folder) {
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    qWarning().noquote() << "Quillon: another writer held" << folder
                         << "too long; writing without waiting for it";
}

} // namespace

FolderWriteLock::FolderWriteLock(const QString& filePath, std::chrono::milliseconds wait) {
    const QString folder = QFileInfo(filePath).absolutePath();
    m_fd = ::open(QFile::encodeName(folder).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Short steps: a write takes a few milliseconds, and the waiter must not add much to that.
    auto step = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return; // no locks here
        if (std::chrono::steady_clock::now() >= deadline) {
            noteWaitRanOut(folder);
            return;
        }
        std::this_thread::sleep_for(step);
        step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(10));
    }
}

FolderWriteLock::~FolderWriteLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor of the open folder releases the lock
}
