#pragma once

#include <QString>

#include <functional>
#include <optional>

// Access to the settings file "Quillon.ini". Its path is fixed once at start-up (tests point it
// at a folder of their own); every read and write of a setting goes through these wrappers, and
// the keys of section "General" through their named pairs in core/generalsettings.h.
// Writes go to disk at once. A failed write leaves the old file as it was and answers false;
// the first failure of a run is also logged (a full disk or a read-only folder fails every
// write after it, so once is enough).

/// Fixes the path of the settings file.
void SetSettingsFile(const QString& path);
/// The path fixed by SetSettingsFile.
const QString& SettingsFile();

/// Reads `key` of `section`, cut to `bufferSize` - 1 characters, or `defaultValue`.
QString ReadIniValue(const QString& section, const QString& key, const QString& defaultValue,
                     int bufferSize);
/// Writes `key` of `section`; false when the file could not be replaced.
bool WriteIniValue(const QString& section, const QString& key, const QString& value);

/// The same on section "General".
QString ReadGeneralValue(const QString& key, const QString& defaultValue, int bufferSize = 255);
bool WriteGeneralValue(const QString& key, const QString& value);

/// The same on section "Vid" (the appearance), always with a buffer of 255.
QString ReadVidValue(const QString& key, const QString& defaultValue);
bool WriteVidValue(const QString& key, const QString& value);

/// Whether a write of the settings file failed during this run.
bool SettingsWriteFailed();
/// What is told, besides the log line, the first time in a run that a write fails; the
/// argument is the settings file's path. The program shows a message box.
void SetSettingsWriteFailureNotice(std::function<void(const QString& file)> notice);
/// Test hook: forgets earlier failures, so that the next one is logged again.
void ForgetSettingsWriteFailuresForTesting();

// Conversions of stored texts.

/// The leading number of a text, as the forms runtime reads it: blanks skipped, an optional
/// sign, digits with at most one "." as decimal point; a text without a number gives 0.
double LeadingNumber(const QString& text);

/// A whole number written in plain decimal (blanks around it allowed), or nothing.
std::optional<int> StrictInt(const QString& text);

/// A stored flag: any non-zero number is true; a text that is not a number gives nothing.
std::optional<bool> StrictFlag(const QString& text);

/// "1" or "0".
inline QString FlagText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
