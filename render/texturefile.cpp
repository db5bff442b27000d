#include "render/texturefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QtGlobal>

namespace {

bool beyondSide(const QSize& size) {
    return size.isValid() && (size.width() > kMaxTextureSide || size.height() > kMaxTextureSide);
}

} // namespace

TextureFileState CheckTextureFile(const QString& path, bool needPicture) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return TextureFileState::Missing;
    if (info.size() > kMaxTextureFileBytes)
        return TextureFileState::TooLarge;
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (beyondSide(size))
        return TextureFileState::TooLarge;
    if (needPicture && (!size.isValid() || !reader.canRead()))
        return TextureFileState::Unreadable;
    return TextureFileState::Usable;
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

bool DeclaresTooLargePicture(const QByteArray& bytes) {
    return beyondSide(DeclaredPictureSize(bytes));
}

void ReportTooLargeTexture(const QString& path) {
    static QMutex mutex;
    static QSet<QString> reported;
    {
        QMutexLocker lock(&mutex);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    qWarning("Texture %s is not painted: pictures may be up to %d x %d pixels and %lld MB",
             qUtf8Printable(path), kMaxTextureSide, kMaxTextureSide,
             kMaxTextureFileBytes / (1024 * 1024));
}
