#include "platform/pendingfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden and with an ending no picture viewer takes for a picture, so that nothing watching the
// folder picks up a file still being written.
QString temporaryName() {
    return QStringLiteral(".quillon-%1.part")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// The path as the file system takes it.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

PendingFile::PendingFile(const QString& folder) {
    // A name another writer took in the meantime is no failure: another random name is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = folder + temporaryName();
        const int fd = ::open(native(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_temporary = path;
            m_fd = fd;
            return;
        }
        if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    fail(EEXIST);
}

PendingFile::~PendingFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty() && !m_placed)
        ::unlink(native(m_temporary).constData());
}

bool PendingFile::fail(int error) {
    m_error = error;
    return false;
}

bool PendingFile::write(const QByteArray& bytes) {
    if (m_fd < 0)
        return fail(m_error ? m_error : EBADF);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(EIO);
        data += n;
        left -= n;
    }
    // A full disk or a failing device shows here at the latest, while the old name still stands.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    m_written = true;
    return true;
}

bool PendingFile::replace(const QString& path) {
    if (!m_written)
        return fail(m_error ? m_error : EBADF);
    if (::rename(native(m_temporary).constData(), native(path).constData()) != 0)
        return fail(errno);
    m_placed = true;
    return true;
}

bool PendingFile::placeNew(const QString& path) {
    if (!m_written)
        return fail(m_error ? m_error : EBADF);
    const QByteArray from = native(m_temporary);
    const QByteArray to = native(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        m_placed = true;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return fail(errno);
    // A file system without the flag: a hard link is made only where no entry exists either.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        m_placed = true;
        return true;
    }
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP))
        return fail(errno);
    // Nor links (FAT): looked at first, then renamed; a name taken in between is replaced.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return fail(EEXIST);
    return replace(path);
}

QString FileWriteErrorText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return QCoreApplication::translate("FileWriteError", "Нет места на диске.");
    case EACCES:
    case EPERM: return QCoreApplication::translate("FileWriteError", "Нет права записи в папку.");
    case EROFS:
        return QCoreApplication::translate("FileWriteError", "Диск доступен только для чтения.");
    case ENOENT:
    case ENOTDIR: return QCoreApplication::translate("FileWriteError", "Папка не найдена.");
    case EISDIR:
        return QCoreApplication::translate("FileWriteError", "Под этим именем уже есть папка.");
    case EEXIST:
        return QCoreApplication::translate("FileWriteError", "Все имена файлов уже заняты.");
    case EIO: return QCoreApplication::translate("FileWriteError", "Ошибка записи на диск.");
    default: return QString::fromLocal8Bit(std::strerror(error)) + u'.';
    }
}
