#include "platform/userfolders.h"

#include "platform/registry.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The XDG base directory rules ignore an unset, empty or relative variable.
QString baseFolder(const char* variable, const QString& fallbackUnderHome) {
    const QString folder = qEnvironmentVariable(variable);
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
        return withSlash(QDir::cleanPath(folder));
    return withSlash(QDir::homePath() + u'/' + fallbackUnderHome);
}

} // namespace

UserFolders UserFolders::fromEnvironment() {
    UserFolders f;
    f.config = UserConfigFolder();
    f.data = baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    // Qt reads user-dirs.dirs, so a localised pictures folder ("Изображения") is found as well.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    f.pictures = withSlash(pictures);
    return f;
}
