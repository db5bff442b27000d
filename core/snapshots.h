#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Timer;
class TimeSource;

// Snapshot settings (key "ScrShot" of section "General"), the folder check with its fallback,
// the file naming with its four-digit counter, and the periodic countdown. The key is read and
// written by ReadSnapshotSetting and WriteSnapshotSetting (core/generalsettings.h).

/// The prefix of snapshot names when none is set.
inline const QString kDefaultSnapshotPrefix = QStringLiteral("ZqScr_");

/// The periods the options dialog offers, in minutes.
inline constexpr int kSnapshotMinutesMin = 1;
inline constexpr int kSnapshotMinutesMax = 9999;

/// True when `prefix` can only start a file name inside the snapshot folder: no "/", "\",
/// "..", NUL or other control character.
bool IsSafeSnapshotPrefix(const QString& prefix);

/// The seven fields of "ScrShot", in their stored order.
struct SnapshotSettings {
    QString snapshotFolder;  ///< ends with "/"
    int snapshotAuto = 0;    ///< 1 = save periodically
    int snapshotMinutes = 5; ///< period in minutes
    QString snapshotPrefix = kDefaultSnapshotPrefix;
    int snapshotNaming =
        1; ///< 0 fixed name, 1 yyyy_mm_dd__hh_nn_ss, 2 dd_mm_yyyy__hh_nn_ss, 3 counter
    int snapshotCounter = 0;     ///< 0..9999, number of the next counted file
    int snapshotKeepCounter = 0; ///< 1 = the counter survives a restart
    bool operator==(const SnapshotSettings&) const = default;
};

/// Makes `snapshotFolder` usable: `path` (or, when empty, the current folder) when something of
/// that name exists; otherwise the default folder, created if missing, and the settings are
/// written back. Returns whether the candidate was kept.
bool SetSnapshotFolder(SnapshotSettings& settings, const QString& path,
                       const QString& snapshotDefaultFolder);

/// The folder a typed path names when it is an existing folder this program may write into, as
/// an absolute path ending with "/" (a leading "~/" stands for the home folder, a relative path is
/// taken from the working folder); nothing otherwise. Nothing is created.
std::optional<QString> WritableSnapshotFolder(const QString& typed);

/// The options dialog's folder rule: the typed folder (or, when the box is empty, the current
/// one) when WritableSnapshotFolder accepts it; otherwise the default folder, and the settings
/// are written back. Unlike the start-up check a file of that name or a folder that cannot be
/// written is not kept, and no folder is created (the first snapshot makes the default folder).
/// Returns whether the typed folder was kept.
bool SetTypedSnapshotFolder(SnapshotSettings& settings, const QString& typed,
                            const QString& snapshotDefaultFolder);

/// The next file name (without folder) at local time `now`; with `advance` the counter moves on
/// (9999 is followed by 0).
QString NextSnapshotName(SnapshotSettings& settings, bool advance, const QDateTime& now);

/// The on-demand snapshot and the periodic countdown on `tmr(1)`.
class SnapshotScheduler {
public:
    /// `takeSnapshot` draws the label into a file (the redraw with the snapshot flag).
    SnapshotScheduler(TimeSource& time, SnapshotSettings& settings,
                      std::function<void()> takeSnapshot);
    ~SnapshotScheduler();

    /// Stops the countdown and, when `fAct` and periodic saving is on, starts it from the full
    /// period.
    void ScrTimerSet(bool fAct);
    /// The menu command "Скриншот -> PNG": one snapshot, then the counter is saved when it is
    /// meant to survive a restart.
    void mnuScrShort();
    /// What the Shift+F5 / Alt+F5 keys do: the snapshot alone.
    void takeSnapshot();

    int countdown() const { return m_countdown; }
    bool isRunning() const;

private:
    void tick();

    SnapshotSettings& m_settings;
    std::function<void()> m_takeSnapshot;
    std::unique_ptr<Timer> m_timer;
    int m_countdown = 0;
};
