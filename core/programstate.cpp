#include "core/programstate.h"

ProgramFolders ProgramFolders::forAppFolder(const QString& appFolder) {
    ProgramFolders f;
    f.appFolder = appFolder.endsWith(u'/') ? appFolder : appFolder + u'/';
    f.textureFolder = f.appFolder + QStringLiteral("Texture/");
    f.snapshotDefaultFolder = f.appFolder + QStringLiteral("ScrShots/");
    f.settingsFile = f.appFolder + QStringLiteral("Quillon.ini");
    return f;
}

QString ProgramTagForVersion(int major, int minor) {
    return QStringLiteral("QvelA_%1%2_").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}
