#pragma once

#include <QByteArray>
#include <QString>

// A new file that appears under its name whole or not at all. It is written under a temporary
// name of its own in the folder it is meant for, made exclusively and never through a link, so
// that nothing already in the folder (a file, a link, a FIFO) is opened, followed or truncated;
// only a file written and flushed to the disk completely is renamed into place. Whatever fails
// on the way, the temporary file goes again.

class PendingFile {
public:
    /// Creates the temporary file in `folder` (a path ending with "/"); `error()` tells why it
    /// could not be made.
    explicit PendingFile(const QString& folder);
    /// Removes the temporary file unless it was put in place.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    /// Writes all of `bytes`, flushes them to the disk and closes the file. False when a step
    /// failed (`error()` says which errno).
    bool write(const QByteArray& bytes);
    /// Puts the written file at `path` (in the same folder), replacing whatever entry of that
    /// name is there: a link or a FIFO is replaced, not followed or opened.
    bool replace(const QString& path);
    /// Puts the written file at `path` only when no entry of that name exists, of any kind (a
    /// dangling link counts); EEXIST otherwise, and the file stays pending for another name.
    bool placeNew(const QString& path);

    /// The errno of the last step that failed; 0 when none did.
    int error() const { return m_error; }
    /// The temporary file's path, for tests and messages.
    const QString& temporaryPath() const { return m_temporary; }

private:
    bool fail(int error);

    QString m_temporary;
    int m_fd = -1;
    bool m_written = false;
    bool m_placed = false;
    int m_error = 0;
};

/// Why a file could not be written, as the user is told: a short Russian sentence for the
/// common causes (a full disk, no permission, a missing folder, a read-only disk), the system's
/// text for the others.
QString FileWriteErrorText(int error);
