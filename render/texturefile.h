#pragma once

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <memory>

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

/// CheckTextureFile for a path in bytes as the disk has it (core/texturenames.h), which need
/// not be UTF-8.
TextureFileState CheckTextureFileAt(const QByteArray& nativePath, bool needPicture = true);

/// The texture file at `nativePath` opened for reading (without waiting, should a FIFO stand
/// there); null when it is no ordinary file or cannot be opened.
std::unique_ptr<QFile> OpenTextureFileAt(const QByteArray& nativePath);

/// The bytes of the texture file at `nativePath`, at most kMaxTextureFileBytes; empty when it
/// is no ordinary file or cannot be read.
QByteArray ReadTextureFileAt(const QByteArray& nativePath);

/// The picture size bytes held in memory declare; invalid when they declare none.
QSize DeclaredPictureSize(const QByteArray& bytes);

/// Names a picture beyond the limits in the log, once per file for the whole run.
void ReportTooLargeTexture(const QString& path);
