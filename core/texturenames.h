#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Texture file names between the disk and the settings. On disk a name is bytes: UTF-8 as the
// desktop writes them, or Windows-1251 as an archive from the Windows program unpacks them, which
// is not UTF-8 at all. In the program, in the settings file and in templates a name is
// Windows-1251 text. So a name on disk that is not UTF-8 is read as Windows-1251 (every byte is a
// letter there), and a file is looked up under the UTF-8 and then the Windows-1251 bytes of its
// name. A UTF-8 name with characters that Windows-1251 lacks cannot be stored: it is listed, so
// that it does not vanish, but cannot be picked.

/// One file of the texture folders, as the gallery lists it.
struct TextureFileEntry {
    QString name;          ///< as shown and stored
    QByteArray nativePath; ///< the file's path in bytes, as the disk has it
    bool storable = true;  ///< the name is Windows-1251 text, so settings and templates keep it
};

/// The program's name of a file whose name on disk is `bytes`.
QString TextureNameFromDisk(const QByteArray& bytes);

/// The byte names under which texture `name` may lie on disk, the likelier first.
QList<QByteArray> TextureNamesOnDisk(const QString& name);

/// Whether `name` survives being written as Windows-1251.
bool IsWindows1251Text(const QString& name);

/// The ordinary, non-hidden files of all `textureFolders` (a name once, from the first folder
/// that has it), sorted without regard to case. A name that is not a plain texture name
/// (IsPlainTextureName) is left out and named once in the log.
std::vector<TextureFileEntry> TextureFiles(const QStringList& textureFolders);

/// The path in bytes of texture `name`: the ordinary file under one of its byte names in the
/// first of `textureFolders` that has one; empty when none has it or the name is not plain.
QByteArray FindTextureFileNative(const QStringList& textureFolders, const QString& name);
