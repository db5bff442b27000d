#pragma once

#include <QProcessEnvironment>
#include <QString>

/// The environment of a program a test runs: drawn offscreen, with its home, its settings
/// (`home`/config) and its runtime folder in `home`, so that nothing of the user's is read or
/// written.
inline QProcessEnvironment ProgramEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}
