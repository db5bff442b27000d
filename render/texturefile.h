#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// How large a texture picture may be, and telling a picture beyond that from one that works.
// Photos are fine: the limits are there so that one file cannot take the memory of the whole
// desktop (a 64 MB file, or a few bytes declaring a 100 000-pixel-wide picture).

/// Pictures wider or higher than this many pixels are not painted.
inline constexpr int kMaxTextureSide = 8192;
/// Texture files larger than this are not taken into memory.
inline constexpr qint64 kMaxTextureFileBytes = 64LL * 1024 * 1024;

/// What a texture file is to the label.
enum class TextureFileState {
    Usable,     ///< within the limits; bytes that turn out not to be a picture just paint nothing
    Missing,    ///< no ordinary file there
    TooLarge,   ///< beyond kMaxTextureFileBytes or kMaxTextureSide
    Unreadable, ///< not a picture of a format the decoder reads
};

/// Looks at the file's size and the picture size its header declares; nothing is decoded.
/// Unreadable is answered only when `needPicture` is set (the gallery asks for it; loading
/// keeps the bytes of any file within the limits).
TextureFileState CheckTextureFile(const QString& path, bool needPicture = true);

/// The picture size bytes held in memory declare; invalid when they declare none.
QSize DeclaredPictureSize(const QByteArray& bytes);

/// Whether bytes held in memory declare a picture beyond kMaxTextureSide.
bool DeclaresTooLargePicture(const QByteArray& bytes);

/// Names a picture beyond the limits in the log, once per file for the whole run.
void ReportTooLargeTexture(const QString& path);
