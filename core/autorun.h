#pragma once

#include "platform/appinfo.h"

#include <QString>

// Start at login. On this desktop the entry is an XDG autostart file "Quillon2.desktop" in the
// user's autostart folder (per user: a machine-wide entry would need administrator rights). Its
// Exec line is the autorun command: the executable followed by the arguments the program was
// started with, each quoted as the Desktop Entry rules require.

/// The autostart file of this program.
QString AutoRunFile();

/// The autorun command of `app` in the escaped form it has on the Exec line.
QString AutoRunCommand(const AppInfo& app);

/// True exactly when the autostart entry runs this program with these arguments (an entry left
/// by a copy in another folder, or by a start with other arguments, does not count).
bool IsAutoRunSet(const AppInfo& app);

/// Makes the entry match `enable`, then records the state read back after the change: returns
/// it and writes it as "ARun". A refused write therefore records false.
bool ApplyAutoRun(bool enable, const AppInfo& app);
