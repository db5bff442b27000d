#pragma once

#include "core/programstate.h"
#include "core/snapshots.h"
#include "platform/appinfo.h"

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class ctlTemper;

// What the options dialog does, without its widgets: the copies taken when it opens, the live
// changes of correction, tray icon and snapshot naming, and the apply and restore steps of its two
// buttons. The dialog wires its controls to these operations; tests drive them directly too.

/// How the dialog reaches the rest of the program. Everything it edits lives for the whole run.
struct OptionsHost {
    ctlTemper* client = nullptr;
    ProgramState* state = nullptr;
    SnapshotSettings* snapshots = nullptr;
    AppInfo app;                    ///< for the autorun command
    std::function<QDateTime()> now; ///< local time of the sample file name
    std::function<void()>
        presentReading; ///< the main window's `TemperReceive` of the client's reading
    std::function<void()> updateTrayIcon;  ///< `UpdateTrayIcon`
    std::function<void(bool)> scrTimerSet; ///< `ScrTimerSet`
    std::function<QRect()>
        labelGeometry; ///< where the label's glyphs are on the desktop, to keep clear
};

/// What the controls hold that only a button press applies.
struct OptionsChoices {
    int providerIndex = 0;
    QStringList providerAddresses; ///< each entry's address list as typed, by entry
    bool autoRun = false;
    bool versionCheck = true;
    QString snapshotFolder;  ///< the folder box as typed
    QString snapshotMinutes; ///< the period box as typed
};

class OptionsSession {
public:
    /// Takes the copies the buttons go back to and pauses the periodic snapshots.
    explicit OptionsSession(OptionsHost host);

    /// The server names of the client's table, read through `Prov`/`ProvName` (the selected
    /// entry is put back afterwards).
    QStringList providerNames();
    /// The client's selected entry.
    int providerIndex() const;
    /// Each entry's address list when the dialog opened, by entry.
    const QStringList& providerAddresses() const { return m_savedAddresses; }
    /// The first entry whose typed list "Ввод" refuses, and why; nothing when all are good. A
    /// list left as it was is never refused, whatever was written into the settings by hand.
    std::optional<std::pair<int, QString>> addressProblem(const OptionsChoices& choices) const;

    /// The correction when the dialog opened.
    double savedCorrection() const { return m_savedCor; }
    /// A live correction: stored in the client (and so in "TCorrect") and presented at once.
    void setCorrection(double correction);

    /// Live tray changes; each redraws the tray icon.
    void setTrayColour(int index, std::uint32_t colour);
    void setTrayDigital(bool digital);
    void setTrayBold(bool bold);
    void setTrayTransparent(bool transparent);

    /// `optScrName(i)` click: the naming (the dialog then runs the prefix rule).
    void setNaming(int naming);
    /// The prefix rule: stores the prefix unless IsSafeSnapshotPrefix refuses it; answers the
    /// prefix as it now stands (the one kept for a refused prefix, the default one for fixed
    /// naming with an empty prefix), which the box shows.
    QString applyPrefix(const QString& prefix);
    /// The sample name for the settings as they stand, without advancing the counter.
    QString sampleName() const;
    /// `chkSaveScrNum` click: unticked also resets the counter.
    void setKeepCounter(bool keep);
    /// `optSaveEvent(i)` click: 1 every N minutes, 0 only on demand.
    void setSaveEvent(int event);

    /// "Ввод" (`enter`) or "Отмена": at a first start both apply. Applies or restores, presents the
    /// reading again and restarts the periodic snapshots. Runs once.
    void press(bool enter, const OptionsChoices& choices);
    bool finished() const { return m_finished; }

    const OptionsHost& host() const { return m_host; }

private:
    void apply(const OptionsChoices& choices);
    void restore();

    OptionsHost m_host;
    double m_savedCor = 0;
    QStringList m_savedAddresses;
    TraySettings m_savedTray;
    SnapshotSettings m_savedScr;
    bool m_finished = false;
};

/// The period box rule: a text that is not a number, or whose value taken to the nearest integer
/// is below 1, becomes "5". Other texts stay as typed.
QString CorrectedPeriodText(const QString& text);

/// The period a box text gives, 1..9999 minutes.
int PeriodMinutes(const QString& text);
