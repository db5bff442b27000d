#pragma once

#include "core/programstate.h"

#include <QString>
#include <QStringList>

#include <optional>

// The switches that only print something and end the program before any window opens. Every
// other argument (such as "/d") belongs to the running program, which reads it from its command
// line as it always has; these two are matched as whole arguments only, so they never collide
// with a switch that is tested as a part of the command line text.

/// "--help" or "-h" anywhere among `arguments` gives the usage text, which names the mode and
/// the files of this copy (`folders`); otherwise "--version" gives "quillon MAJOR.MINOR";
/// otherwise nothing, and the program starts.
std::optional<QString> PrintOnlyText(const QStringList& arguments, int versionMajor,
                                     int versionMinor, const ProgramFolders& folders);
