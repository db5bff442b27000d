#pragma once

#include "app/programstate.h"
#include "app/snapshots.h"
#include "platform/appinfo.h"
#include "render/labelrenderer.h"
#include "render/labelstyle.h"

#include <QWidget>

#include <memory>

class LabelWindow;
class TimeSource;

// The main window and the program's start-up object: loading it starts the program and
// unloading it ends the program. What the user sees of it is the label, on a window without
// border or caption.
class frmMain : public QWidget {
    Q_OBJECT
public:
    frmMain(AppInfo app, TimeSource& time, QWidget* parent = nullptr);
    ~frmMain() override;

    /// Start-up: fixes the folders, reads the settings, places and shows the window. Run once.
    void Load();
    /// Shut-down: writes the settings kept only at exit ("PosMain", "Ind") and emits `unloaded`.
    /// Runs once; later calls do nothing.
    void Unload();
    /// Writes the exit-time settings without ending the program (the session manager asks for
    /// this before a logout that it may still cancel).
    void SaveExitSettings();

    /// Keeps the window above other windows, or not.
    void SetTopMost(bool topMost);

    /// Draws the label anew from `labelStyle()`: on screen, or with `snapshot` into a PNG file
    /// under the snapshot folder. A failed graphics start ends the program.
    void RedrawLabel(bool snapshot);
    /// Stops the periodic snapshot countdown and, with `fAct` and periodic saving on, restarts it.
    void ScrTimerSet(bool fAct);
    /// The command "Скриншот -> PNG".
    void mnuScrShortClick();

    /// The one appearance record.
    LabelStyle& labelStyle() { return m_style; }
    SnapshotSettings& snapshotSettings() { return m_snapshots; }
    /// What the renderer reads of the program state.
    RenderContext renderContext() const;
    LabelWindow* labelWindow() const { return m_label; }

    ProgramState& state() { return m_state; }
    const ProgramState& state() const { return m_state; }
    bool isUnloaded() const { return m_unloaded; }

signals:
    /// The shut-down has run; the process should end now.
    void unloaded();

private:
    AppInfo m_app;
    TimeSource& m_time;
    ProgramState m_state;
    LabelStyle m_style;
    LabelRenderer m_renderer;
    LabelWindow* m_label = nullptr;
    SnapshotSettings m_snapshots;
    std::unique_ptr<SnapshotScheduler> m_snapshotTimer;
    bool m_loaded = false;
    bool m_unloaded = false;
};
