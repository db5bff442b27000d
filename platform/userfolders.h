#pragma once

#include <QString>

// The per-user folders of the XDG base directory and user directory rules, which an installed
// copy of the program writes into instead of its own folder. Gathered in one value so that tests
// can hand a program temporary folders without touching the environment.

struct UserFolders {
    QString config;   ///< $XDG_CONFIG_HOME, else ~/.config; ends with "/"
    QString data;     ///< $XDG_DATA_HOME, else ~/.local/share; ends with "/"
    QString pictures; ///< the user's pictures folder (xdg-user-dir PICTURES); ends with "/"

    /// The folders of this process's user and environment. `config` follows the override of
    /// SetUserConfigFolder, as every other use of the configuration folder does.
    static UserFolders fromEnvironment();
};
