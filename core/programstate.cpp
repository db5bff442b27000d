#include "core/programstate.h"

#include "core/texturenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

const QString kTextureSubfolder = QStringLiteral("Texture/");
const QString kSharedDataFolder = QStringLiteral("../share/quillon/");
// The program's own folder name under the user's folders, as the settings file names it.
const QString kUserSubfolder = QStringLiteral("Quillon/");

} // namespace

// The order of the tests matters: a "Texture/" beside the executable makes it portable even inside
// a "bin" folder. Without one, /usr/bin is installed if /usr/share/quillon exists, and otherwise
// portable.
FolderMode ProgramFolders::modeForAppFolder(const QString& appFolder) {
    const QString folder = withSlash(appFolder);
    if (QFileInfo(folder + kTextureSubfolder).isDir())
        return FolderMode::Portable;
    if (QDir(folder).dirName() != QStringLiteral("bin"))
        return FolderMode::Portable;
    return QFileInfo(folder + kSharedDataFolder).isDir() ? FolderMode::Installed
                                                         : FolderMode::Portable;
}

ProgramFolders ProgramFolders::forAppFolder(const QString& appFolder, const UserFolders& user) {
    return modeForAppFolder(appFolder) == FolderMode::Installed ? installed(appFolder, user)
                                                                : portable(appFolder);
}

ProgramFolders ProgramFolders::portable(const QString& appFolder) {
    ProgramFolders f;
    f.mode = FolderMode::Portable;
    f.appFolder = withSlash(appFolder);
    f.textureFolder = f.appFolder + kTextureSubfolder;
    f.textureFolders = {f.textureFolder};
    f.snapshotDefaultFolder = f.appFolder + QStringLiteral("ScrShots/");
    f.settingsFile = f.appFolder + QStringLiteral("Quillon.ini");
    f.readingsFile = f.appFolder + QStringLiteral("readings.sqlite");
    return f;
}

ProgramFolders ProgramFolders::installed(const QString& appFolder, const UserFolders& user) {
    ProgramFolders f;
    f.mode = FolderMode::Installed;
    f.appFolder = withSlash(appFolder);
    f.textureFolder = withSlash(user.data) + kUserSubfolder + kTextureSubfolder;
    // Clean, so that messages and the README's paths read /usr/share/..., not /usr/bin/../share.
    const QString shared =
        withSlash(QDir::cleanPath(f.appFolder + kSharedDataFolder + kTextureSubfolder));
    f.textureFolders = {f.textureFolder, shared};
    f.snapshotDefaultFolder = withSlash(user.pictures) + kUserSubfolder;
    f.settingsFile = withSlash(user.config) + kUserSubfolder + QStringLiteral("Quillon.ini");
    f.readingsFile = withSlash(user.data) + kUserSubfolder + QStringLiteral("readings.sqlite");
    return f;
}

bool IsPlainTextureName(const QString& name) {
    // What leaves the folder is refused ("a..b.png" is an ordinary name), and so is a control
    // character: the name is stored in a settings line, where a line break would start lines of
    // its own choosing.
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    });
    return !name.isEmpty() && !control && name != u'.' && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(u'\\');
}

QStringList TextureFileNames(const QStringList& textureFolders) {
    QStringList names;
    for (const TextureFileEntry& e : TextureFiles(textureFolders))
        names.append(e.name);
    return names;
}

QString FindTextureFile(const QStringList& textureFolders, const QString& name) {
    const QByteArray path = FindTextureFileNative(textureFolders, name);
    return path.isEmpty() ? QString() : QFile::decodeName(path);
}

QString ProgramTagForVersion(int major, int minor) {
    // The minor version is padded to two digits: 2 and 4 give "QvelA_204_", 2 and 11 give
    // "QvelA_211_".
    return QStringLiteral("QvelA_%1%2_").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}
