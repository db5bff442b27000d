#pragma once

#include "core/programstate.h"
#include "core/snapshots.h"

#include <QPoint>
#include <QString>

#include <optional>

// Every key of section "General", each read and written through the pair of functions below it.
// The key and its default are spelled once, in generalsettings.cpp, and nowhere else in the
// program. A stored value that does not convert falls back to the default of its key, so a
// damaged settings file never stops the program from starting. Each write answers whether it
// reached the file (the settings layer logs the first failure of a run).

bool ReadAutoRunSetting(); ///< "ARun", default "0"
bool WriteAutoRunSetting(bool recorded);

bool ReadVersionCheckSetting(); ///< "VerChk", default "1"
bool WriteVersionCheckSetting(bool on);

TraySettings ReadTraySetting(); ///< "Tray", default «1|0|1|255|16776960|16711680|65535»
/// Flags digital, bold, transparent ("1"/"0"), then the four colours in decimal, joined by "|".
bool WriteTraySetting(const TraySettings& tray);

int ReadTemperFormatSetting(); ///< "TmprFrmt", default "6", leading number, 0..9
bool WriteTemperFormatSetting(int index);

int ReadClockFormatSetting(); ///< "ClckFrmt", default "0", leading number, 0..2
bool WriteClockFormatSetting(int index);

IndicatorSetting ReadIndicatorSetting(); ///< "Ind", default "2|1|2"
bool WriteIndicatorSetting(const IndicatorSetting& ind);

int ReadModeSetting(); ///< "Mode", default "0"
bool WriteModeSetting(int progMode);

int ReadProviderSetting(int clientDefault); ///< "Prov", default: the client's current `Prov`
bool WriteProviderSetting(int providerIndex);

bool ReadTopMostSetting(); ///< "WinTop", default "1"
bool WriteTopMostSetting(bool topMost);

bool ReadShowSetting(); ///< "Show", default "1"
bool WriteShowSetting(bool shown);

/// "ScrShot": folder, periodic flag, minutes, prefix, naming, counter and keep-counter flag
/// joined by "|". Default: `snapshotDefaultFolder` followed by «|0|5|ZqScr_|1|0|0». A field that
/// is missing or does not convert takes its default; the period is brought into 1..9999
/// minutes, a prefix IsSafeSnapshotPrefix refuses and a naming outside 0..3 take their
/// defaults; the counter is restored only when keep-counter is 1 and it lies in 0..9999.
SnapshotSettings ReadSnapshotSetting(const QString& snapshotDefaultFolder);
bool WriteSnapshotSetting(const SnapshotSettings& settings);

/// The windows whose position is kept: "PosMain", "PosOpt", "PosVid".
enum class WindowPosKey { Main, Options, Editor };
/// The largest distance of a stored window position from the origin, either way.
inline constexpr int kWindowPosLimit = 1 << 20;
/// Left and top in pixels joined by "|", each brought into ±kWindowPosLimit. Nothing when the
/// key is missing or its first two fields are not whole numbers (the window then stays where
/// it is).
std::optional<QPoint> ReadWindowPosSetting(WindowPosKey window);
bool WriteWindowPosSetting(WindowPosKey window, QPoint topLeft);

/// "Colors": the editor's user colour set, read with room for 1023 characters; `defaultText`
/// when missing.
QString ReadColorsSetting(const QString& defaultText);
bool WriteColorsSetting(const QString& text);

/// "ProvIP0" and "ProvIP1": an address list that replaces server entry 0 or 1 at start-up
/// (read with room for 4095 characters); nothing when the key is missing or empty. The options
/// dialog writes the list the user typed.
std::optional<QString> ReadServerOverrideSetting(int entry);
bool WriteServerOverrideSetting(int entry, const QString& list);
