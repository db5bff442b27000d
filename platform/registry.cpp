/*
 * Keeps registry-style values in one profile file and leaves parsing and writing to the profile
 * functions. The file's path is worked out anew on each call, so a changed folder override applies
 * from the next read or write.
 */
#include "platform/registry.h"

#include "platform/profilefile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Built on first use; an empty string means that no override is set.
QString& configOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString UserConfigFolder() {
    if (!configOverride().isEmpty())
        return configOverride();
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules say a relative path there is to be ignored.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

void SetUserConfigFolder(const QString& folder) {
    if (folder.isEmpty())
        configOverride().clear();
    else
        configOverride() = folder.endsWith(u'/') ? folder : folder + u'/';
}

// The root is ignored, so each one leads to the same file.
QString RegistryFile(RegRoot) {
    return UserConfigFolder() + QStringLiteral("Quillon/registry.ini");
}

std::optional<QString> GetRegString(RegRoot root, const QString& key, const QString& valueName) {
    return ReadProfileValue(RegistryFile(root), key, valueName);
}

bool SetRegString(RegRoot root, const QString& key, const QString& valueName, const QString& text) {
    // Refused before the folder is made, so a rejected text leaves nothing on disk.
    if (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0)))
        return false;
    const QString file = RegistryFile(root);
    // mkpath also succeeds when the folder already exists, so only a real failure stops the write.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // The quotes keep leading and trailing blanks and quotes of the text itself.
    return WriteProfileString(file, key, valueName, u'"' + text + u'"');
}

bool DelRegValue(RegRoot root, const QString& key, const QString& valueName) {
    return DeleteProfileKey(RegistryFile(root), key, valueName);
}
