#pragma once

#include "platform/userfolders.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// The program-wide state that lives for the whole run: the working folders fixed at start-up and
// the in-memory mirrors of the settings read at start-up. One instance, owned by `frmMain`.

/// Where the program keeps its files, fixed by the place of its executable.
enum class FolderMode {
    /// "Texture/" lies beside the executable (the build folder, an unpacked archive): every file
    /// the program reads or writes lives in that folder.
    Portable,
    /// The executable lies in a "bin/" folder with "../share/quillon/" beside it (a package or
    /// `cmake --install`): the program never writes beside itself; settings, the user's own
    /// textures and snapshots go to the user's folders, the shipped textures are read from share/.
    Installed,
};

/// The folders and files the program works with, fixed once at start-up.
///
/// Portable: everything in appFolder: "Quillon.ini", "Texture/" (the only texture folder),
/// "ScrShots/".
/// Installed: settingsFile $XDG_CONFIG_HOME/Quillon/Quillon.ini; textureFolder (the user's)
/// $XDG_DATA_HOME/Quillon/Texture/, looked up before appFolder/../share/quillon/Texture/;
/// snapshotDefaultFolder <pictures folder>/Quillon/; readingsFile
/// $XDG_DATA_HOME/Quillon/readings.sqlite (portable: beside the settings file).
///
/// No folder is created here; each is created by the first write that needs it. A first start
/// is the settings file not existing yet, in either mode.
struct ProgramFolders {
    FolderMode mode = FolderMode::Portable;
    QString appFolder;             ///< folder of the executable, ends with "/"
    QString textureFolder;         ///< the folder for the user's own textures, ends with "/"
    QStringList textureFolders;    ///< texture lookup order, the first holding a name wins
    QString snapshotDefaultFolder; ///< fallback folder for snapshots, ends with "/"
    QString settingsFile;          ///< the settings file
    QString readingsFile;          ///< the history of readings (an SQLite file)

    bool isInstalled() const { return mode == FolderMode::Installed; }

    /// The mode of a program whose executable lives in `appFolder`: installed when the folder
    /// is called "bin", holds no "Texture/" and has "../share/quillon/" beside it; portable
    /// otherwise (so a folder that is neither keeps the old behaviour of writing beside itself).
    static FolderMode modeForAppFolder(const QString& appFolder);

    /// The folders of a program in `appFolder`, in the mode that folder calls for.
    static ProgramFolders forAppFolder(const QString& appFolder,
                                       const UserFolders& user = UserFolders::fromEnvironment());
    static ProgramFolders portable(const QString& appFolder);
    static ProgramFolders installed(const QString& appFolder, const UserFolders& user);
};

/// True when `name` can only name a file directly inside a texture folder and be stored in a
/// settings line: not empty, not "." or "..", no "/" or "\", no control character (NUL, CR, LF,
/// tab and the rest). Every texture lookup refuses other names.
bool IsPlainTextureName(const QString& name);

/// The one list of textures the program offers: the names of the ordinary, non-hidden files in
/// all `textureFolders` (ProgramFolders::textureFolders), each name once, sorted without regard
/// to case. A name that is not a plain texture name is left out, since it could not be loaded.
QStringList TextureFileNames(const QStringList& textureFolders);

/// The full path of texture `name`: the ordinary file of that name in the first of
/// `textureFolders` that has one (so the user's copy wins over the shipped one), or an empty
/// text when no folder has it or `name` is not a plain texture name.
QString FindTextureFile(const QStringList& textureFolders, const QString& name);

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
