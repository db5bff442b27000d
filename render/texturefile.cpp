/*
 * Judges and reads texture files through one opener, so the check and the read accept the same
 * kind of file. The check goes from cheap to costly: open, file size, then the size the picture
 * declares. Bytes already in memory are asked for their picture size the same way, through a
 * buffer.
 */
#include "render/texturefile.h"

#include "platform/oncepername.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtGlobal>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An invalid size, meaning none was declared, does not count as beyond; 8192 x 8192 still passes,
// 8193 x 1 does not.
bool beyondSide(const QSize& size) {
    return size.isValid() && (size.width() > kMaxTextureSide || size.height() > kMaxTextureSide);
}

} // namespace

std::unique_ptr<QFile> OpenTextureFileAt(const QByteArray& nativePath) {
    if (nativePath.isEmpty())
        return nullptr;
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file tested is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // Once this succeeds the QFile owns the descriptor and closes it when destroyed; until then
    // each failure has to close it by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

TextureFileState CheckTextureFile(const QString& path, bool needPicture) {
    if (path.isEmpty())
        return TextureFileState::Missing;
    return CheckTextureFileAt(QFile::encodeName(path), needPicture);
}

TextureFileState CheckTextureFileAt(const QByteArray& nativePath, bool needPicture) {
    const std::unique_ptr<QFile> file = OpenTextureFileAt(nativePath);
    if (!file)
        return TextureFileState::Missing;
    if (file->size() > kMaxTextureFileBytes)
        return TextureFileState::TooLarge;
    QImageReader reader(file.get());
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (beyondSide(size))
        return TextureFileState::TooLarge;
    if (needPicture && (!size.isValid() || !reader.canRead()))
        return TextureFileState::Unreadable;
    return TextureFileState::Usable;
}

QByteArray ReadTextureFileAt(const QByteArray& nativePath) {
    const std::unique_ptr<QFile> file = OpenTextureFileAt(nativePath);
    // A longer file is cut at the limit, not refused; CheckTextureFileAt does the refusing.
    return file ? file->read(kMaxTextureFileBytes) : QByteArray();
}

QSize DeclaredPictureSize(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.size();
}

void ReportTooLargeTexture(const QString& path) {
    static OncePerName reported;
    if (!reported.first(path))
        return;
    qWarning("Texture %s is not painted: pictures may be up to %d x %d pixels and %lld MB",
             qUtf8Printable(path), kMaxTextureSide, kMaxTextureSide,
             kMaxTextureFileBytes / (1024 * 1024));
}
