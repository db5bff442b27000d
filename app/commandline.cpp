/*
 * Answers the switches that print a text instead of starting the program: the result is either a
 * text for the caller to print or nothing, which means carry on.
 */
#include "app/commandline.h"

namespace {

QString usageText(const ProgramFolders& f) {
    QString text = QStringLiteral(
        "Usage: quillon [/d]\n"
        "A desktop thermometer: the outdoor temperature from a Quillon server, or the clock,\n"
        "drawn on the desktop, with a tray icon and a popup menu (right mouse button).\n"
        "\n"
        "  /d          draw the label's layout frames and always the stale-reading indicator\n"
        "  --help      print this text and exit\n"
        "  --version   print the version and exit\n"
        "\n");
    text += f.isInstalled()
                ? QStringLiteral("This copy is installed: it keeps the user's files in the user's "
                                 "folders.\n")
                : QStringLiteral("This copy is portable: it keeps its files beside itself.\n");
    text += QStringLiteral("  settings   %1\n").arg(f.settingsFile);
    // The folders are joined in list order, so folders A and B print as "A, then B".
    text +=
        QStringLiteral("  textures   %1\n").arg(f.textureFolders.join(QStringLiteral(", then ")));
    text += QStringLiteral("  snapshots  %1 (unless the options name another folder)\n")
                .arg(f.snapshotDefaultFolder);
    text += QStringLiteral("  readings   %1\n").arg(f.readingsFile);
    return text;
}

} // namespace

std::optional<QString> PrintOnlyText(const QStringList& arguments, int versionMajor,
                                     int versionMinor, const ProgramFolders& folders) {
    // Help is tested first, so "--version --help" gives the usage text. The comparison is
    // case-sensitive: "--Help" does not match and the program starts.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")))
        return usageText(folders);
    // The minor number is not padded here: 2 and 4 give "quillon 2.4", where the about dialog
    // shows 2.04.
    if (arguments.contains(QStringLiteral("--version")))
        return QStringLiteral("quillon %1.%2\n").arg(versionMajor).arg(versionMinor);
    return std::nullopt;
}
