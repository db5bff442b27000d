#pragma once

#include <QString>
#include <QStringList>

// Facts about the running program that the forms runtime used to offer through its application
// object: where the executable lives, its name, its command line and its version.
struct AppInfo {
    QString appFolder;     ///< folder of the executable, always ending with "/"
    QString exeName;       ///< file name of the executable without folder
    QString exePath;       ///< full path of the executable
    QStringList arguments; ///< the arguments the program was started with (without argv[0])
    int versionMajor = 2;
    int versionMinor = 4;

    /// The arguments joined by single blanks, as the program's command line text.
    QString commandLine() const { return arguments.join(u' '); }

    /// The facts of this process; needs a QCoreApplication.
    static AppInfo fromRunningProcess();

    /// Facts for tests and tools: a program living in `folder` started with `args`.
    static AppInfo forFolder(const QString& folder, const QStringList& args = {});
};

/// Appends "/" to a folder text that does not already end with one.
QString withTrailingSlash(const QString& folder);
