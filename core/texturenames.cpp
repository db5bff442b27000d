#include "core/texturenames.h"

#include "core/programstate.h"
#include "platform/cp1251.h"
#include "platform/oncepername.h"

#include <QFile>
#include <QMap>
#include <QStringDecoder>
#include <QtDebug>

#include <dirent.h>
#include <sys/stat.h>

namespace {

QByteArray withSlash(const QByteArray& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

bool isOrdinaryFile(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Said once a run for each name: a file the user put there should not just be missing.
void noteSkipped(const QString& name) {
    static OncePerName told;
    if (!told.first(name))
        return;
    QString shown = name.left(80);
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            c = u'?';
    qWarning().noquote() << "Quillon: texture file" << shown
                         << "is not offered: its name holds a control character or a backslash";
}

} // namespace

QString TextureNameFromDisk(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(bytes);
    return utf8.hasError() ? fromCp1251(bytes) : name;
}

QList<QByteArray> TextureNamesOnDisk(const QString& name) {
    QList<QByteArray> names{name.toUtf8()};
    if (IsWindows1251Text(name)) {
        const QByteArray cp1251 = toCp1251(name);
        if (cp1251 != names.front())
            names.append(cp1251);
    }
    return names;
}

bool IsWindows1251Text(const QString& name) {
    return fromCp1251(toCp1251(name)) == name;
}

std::vector<TextureFileEntry> TextureFiles(const QStringList& textureFolders) {
    // Keyed case-insensitively for the order; two names that differ only in case are both kept.
    QMap<QString, TextureFileEntry> byKey;
    for (const QString& folder : textureFolders) {
        const QByteArray base = withSlash(QFile::encodeName(folder));
        DIR* dir = ::opendir(base.constData());
        if (!dir)
            continue;
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray bytes(e->d_name);
            if (bytes.startsWith('.'))
                continue; // hidden, and "." and ".."
            const QByteArray path = base + bytes;
            if (!isOrdinaryFile(path))
                continue;
            const QString name = TextureNameFromDisk(bytes);
            if (!IsPlainTextureName(name)) {
                noteSkipped(name);
                continue;
            }
            const QString key = name.toCaseFolded() + QChar(0) + name;
            if (!byKey.contains(key))
                byKey.insert(key, {name, path, IsWindows1251Text(name)});
        }
        ::closedir(dir);
    }
    return {byKey.begin(), byKey.end()};
}

QByteArray FindTextureFileNative(const QStringList& textureFolders, const QString& name) {
    if (!IsPlainTextureName(name))
        return {};
    for (const QString& folder : textureFolders) {
        const QByteArray base = withSlash(QFile::encodeName(folder));
        for (const QByteArray& onDisk : TextureNamesOnDisk(name))
            if (isOrdinaryFile(base + onDisk))
                return base + onDisk;
    }
    return {};
}
