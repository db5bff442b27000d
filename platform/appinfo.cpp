/*
 * Fills AppInfo from the running application or from a given folder, with the folder ending in "/"
 * either way so that a file name can be appended directly.
 */
#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

// An empty text becomes "/".
QString withTrailingSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

AppInfo AppInfo::fromRunningProcess() {
    AppInfo info;
    info.exePath = QCoreApplication::applicationFilePath();
    info.appFolder = withTrailingSlash(QCoreApplication::applicationDirPath());
    info.exeName = QFileInfo(info.exePath).fileName();
    info.arguments = QCoreApplication::arguments().mid(1);
    return info;
}

AppInfo AppInfo::forFolder(const QString& folder, const QStringList& args) {
    AppInfo info;
    info.appFolder = withTrailingSlash(folder);
    info.exeName = QStringLiteral("quillon");
    // Needs the two fields above: "/opt/x" gives "/opt/x/quillon".
    info.exePath = info.appFolder + info.exeName;
    info.arguments = args;
    return info;
}
