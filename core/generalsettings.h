#pragma once

#include "core/programstate.h"

#include <QPoint>
#include <QString>

#include <optional>

// The keys of section "General" that start-up reads into the program-wide mirrors and that exit
// writes. Each key and its default stand once, next to the function that reads it. A stored value
// that does not convert falls back to the default of its key, so a damaged settings file never
// stops the program from starting.

bool ReadAutoRunSetting();      ///< "ARun", default "0"
bool ReadVersionCheckSetting(); ///< "VerChk", default "1"
void WriteVersionCheckSetting(bool on);
TraySettings ReadTraySetting(); ///< "Tray", default «1|0|1|255|16776960|16711680|65535»
/// Flags digital, bold, transparent ("1"/"0"), then the four colours in decimal, joined by "|".
void WriteTraySetting(const TraySettings& tray);
int ReadTemperFormatSetting();           ///< "TmprFrmt", default "6", leading number, 0..9
int ReadClockFormatSetting();            ///< "ClckFrmt", default "0", leading number, 0..2
IndicatorSetting ReadIndicatorSetting(); ///< "Ind", default "2|1|2"
void WriteIndicatorSetting(const IndicatorSetting& ind);
int ReadModeSetting();                      ///< "Mode", default "0"
int ReadProviderSetting(int clientDefault); ///< "Prov", default: the client's current `Prov`
void WriteProviderSetting(int providerIndex);
bool ReadTopMostSetting(); ///< "WinTop", default "1"
bool ReadShowSetting();    ///< "Show", default "1"

/// A window position ("PosMain", "PosOpt", "PosVid"): left and top in pixels joined by "|".
/// Nothing when the key is missing or its first two fields are not whole numbers.
std::optional<QPoint> ReadWindowPosSetting(const QString& key);
void WriteWindowPosSetting(const QString& key, QPoint topLeft);
