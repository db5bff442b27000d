#pragma once

#include <QString>

#include <optional>

// A small key-value store in place of the Windows registry. The current user's hive is a profile
// file "Quillon/registry.ini" under the user's configuration folder; a key path is a section, a
// value a key of it. Values are Windows-1251 on disk and every write replaces the file
// atomically, as the settings file does. Values are stored in quotes so that blanks and quotes at
// either end survive the profile file's trimming.

/// The predefined root keys. Only the current user's hive exists on this desktop.
enum class RegRoot { CurrentUser };

/// The user's configuration folder: the override set by SetUserConfigFolder, else
/// $XDG_CONFIG_HOME, else ~/.config. Always ends with "/".
QString UserConfigFolder();

/// Replaces the configuration folder (tests point it at a temporary folder). An empty text goes
/// back to the environment's folder.
void SetUserConfigFolder(const QString& folder);

/// The file that holds `root`.
QString RegistryFile(RegRoot root);

/// Reads a string value. Nothing when the key or the value is missing.
std::optional<QString> GetRegString(RegRoot root, const QString& key, const QString& valueName);

/// Writes a string value, creating the key (and the file and its folder) when missing. False
/// when the store could not be written, or when the text holds a line break or a zero character,
/// which the store cannot keep.
bool SetRegString(RegRoot root, const QString& key, const QString& valueName, const QString& text);

/// Deletes a value. False when it was not there or the store could not be written.
bool DelRegValue(RegRoot root, const QString& key, const QString& valueName);
