#pragma once

#include <QString>

#include <chrono>

// Serialises the writers of the files in one folder: threads of this program, and other copies
// of it that share the folder by whatever path. The lock is held on the folder itself, which a
// rename over one of its files leaves as it is, so that no lock file joins the user's files.
// Where the folder cannot be locked (a network file system without flock on folders) writers go
// on without it, as they did before there was one.
class FolderWriteLock {
public:
    /// Locks the folder holding `filePath`, waiting at most `wait` for another writer to finish.
    explicit FolderWriteLock(const QString& filePath,
                             std::chrono::milliseconds wait = std::chrono::seconds(2));
    ~FolderWriteLock();
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;

    /// Whether the lock is held: false when the wait ran out or the folder cannot be locked.
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};
