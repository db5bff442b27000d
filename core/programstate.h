#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The program-wide state that lives for the whole run: the working folders fixed at start-up and
// the in-memory mirrors of the settings read at start-up. One instance, owned by `frmMain`.

/// The folders and files derived from the program folder.
struct ProgramFolders {
    QString appFolder;             ///< folder of the executable, ends with "/"
    QString textureFolder;         ///< appFolder + "Texture/"
    QString snapshotDefaultFolder; ///< appFolder + "ScrShots/"
    QString settingsFile;          ///< appFolder + "Quillon.ini"

    static ProgramFolders forAppFolder(const QString& appFolder);
};

/// The tray icon settings of key "Tray".
struct TraySettings {
    bool digital = true;     ///< digits drawn into the icon instead of the program icon
    bool bold = false;       ///< bold digits
    bool transparent = true; ///< no background behind the digits
    /// Digit and background colours (0x00BBGGRR) for t >= 0, then digit and background for t < 0.
    std::array<std::uint32_t, 4> colours = {255, 16776960, 16711680, 65535};
};

/// The stale-reading indicator of key "Ind".
struct IndicatorSetting {
    int position = 2; ///< 0..5, see kIndicatorPositionCaptions
    bool enabled = true;
    int sizeIndex = 2; ///< 0..6, see kIndicatorSizes
};

/// Indicator diameters in pixels, as the captions of the size menu items show them.
inline constexpr std::array<int, 7> kIndicatorSizes = {14, 19, 23, 30, 35, 42, 50};

struct ProgramState {
    ProgramFolders folders;
    bool debugDraw = false; ///< "/d" on the command line: layout frames and the indicator always
    bool firstRun = false;  ///< no settings file at start-up
    QString programTag;     ///< head of the client-state code, «QvelA_204_» for version 2.4

    bool autoRun = false;
    bool versionCheck = true;
    TraySettings tray;
    int providerIndex = 0;
    int temperFormat = 6; ///< 0..9
    int clockFormat = 0;  ///< 0..2
    int progMode = 0;     ///< 0 temperature, 1 clock
    IndicatorSetting indicator;
    float indicatorSize = 23; ///< diameter in pixels of the chosen size

    bool topMost = true;    ///< the window stays above others ("WinTop")
    bool labelShown = true; ///< the label window is visible ("Show")

    bool readingStale = false;
    bool clockDrawn = false;
};

/// The client-state code's head for a program version: "QvelA_" + major + two-digit minor + "_".
QString ProgramTagForVersion(int major, int minor);
