#pragma once

#include <QStringList>

/// The whole of quillon-station for `args` (without the program's name), in the running
/// QCoreApplication: answers the exit status.
int RunStation(const QStringList& args);
