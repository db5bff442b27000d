#include "platform/atomicfile.h"

#include "platform/writelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 g_failAfterBytes = -1;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closing reports what a lazy file system only tells at the end (a full disk on NFS).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Writes all of `bytes` (or the injected first part of them) and forces them to the disk.
bool writeAll(int fd, const QByteArray& bytes) {
    const bool injectFailure = g_failAfterBytes >= 0 && g_failAfterBytes < bytes.size();
    const qint64 size = injectFailure ? g_failAfterBytes : bytes.size();
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return !injectFailure && ::fdatasync(fd) == 0;
}

void syncFolder(const QByteArray& folder) {
    // The rename itself reaches the disk only with the folder.
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// A folder that cannot be written but holds a file that can: the new contents go into the file
// itself, as the profile functions of the original platform did. The space is reserved first,
// so a full disk fails the write before a byte of the old contents is touched.
bool writeInPlace(const QByteArray& path, const QByteArray& bytes) {
    Fd fd(::open(path.constData(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    if (!bytes.isEmpty()) {
        const int reserved = ::posix_fallocate(fd.get(), 0, bytes.size());
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            return false;
    }
    if (!writeAll(fd.get(), bytes) || ::ftruncate(fd.get(), bytes.size()) != 0 ||
        ::fdatasync(fd.get()) != 0)
        return false;
    return fd.close();
}

} // namespace

QString AtomicWriteTarget(const QString& path) {
    QString at = QFileInfo(path).absoluteFilePath();
    // As many links as the kernel follows before it calls it a loop.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray encoded = QFile::encodeName(at);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at; // the file, or where a dangling link says it is to be made
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(encoded.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            return {};
        link.truncate(n);
        const QString next = QFile::decodeName(link);
        at = QFileInfo(next).isAbsolute()
                 ? QDir::cleanPath(next)
                 : QDir::cleanPath(QFileInfo(at).absolutePath() + u'/' + next);
    }
    return {};
}

bool IsAtomicWriteTemporaryName(const QString& path, const QString& fileName) {
    const QString base = QFileInfo(path).fileName() + QStringLiteral(".new");
    return fileName == base || fileName.startsWith(base + u'-');
}

namespace {

// Unique to the write: writers of other threads and other programs never meet each other's.
QString temporaryNameFor(const QString& target) {
    static std::atomic<unsigned> counter{0};
    return target + QStringLiteral(".new-%1-%2").arg(::getpid()).arg(++counter);
}

void removeLeftovers(const QString& target) {
    const QFileInfo info(target);
    QDir folder(info.absolutePath());
    // No name filter: a linked-to file's name may hold the filter's own wildcards.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (IsAtomicWriteTemporaryName(target, name))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
}

} // namespace

void RemoveInterruptedAtomicWrite(const QString& path) {
    const QString target = AtomicWriteTarget(path);
    if (target.isEmpty())
        return;
    const FolderWriteLock lock(target);
    if (lock.held())
        removeLeftovers(target);
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, bool clearLeftovers) {
    const QString resolved = AtomicWriteTarget(path);
    if (resolved.isEmpty())
        return false; // a loop of links
    const QFileInfo info(resolved);
    const QByteArray target = QFile::encodeName(resolved);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray temporary = QFile::encodeName(temporaryNameFor(resolved));
    if (clearLeftovers)
        removeLeftovers(resolved);

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    // A file the user made read-only keeps its contents, although the folder would let a
    // rename replace it.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return false;

    // The new contents are written into a file without a name, which a process killed half-way
    // leaves nowhere; it gets its temporary name only for the moment before the rename.
    Fd fd(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    bool named = false;
    if (!fd.valid() && errno != EACCES && errno != EPERM && errno != EROFS) {
        // A file system without unnamed files: the named one from the start.
        fd.reset(::open(temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
        named = true;
    }
    if (!fd.valid()) {
        if (exists && (errno == EACCES || errno == EPERM))
            return writeInPlace(target, bytes);
        return false;
    }
    auto discard = [&] {
        if (named)
            ::unlink(temporary.constData());
        return false;
    };
    if (exists)
        ::fchmod(fd.get(), mode); // the umask must not narrow what the user allowed
    if (!writeAll(fd.get(), bytes))
        return discard();
    if (!named) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(),
                     AT_SYMLINK_FOLLOW) != 0)
            return false;
        named = true;
    }
    if (!fd.close() || ::rename(temporary.constData(), target.constData()) != 0)
        return discard();
    syncFolder(folder);
    return true;
}

void SetAtomicWriteFailureForTesting(qint64 failAfterBytes) {
    g_failAfterBytes = failAfterBytes;
}
