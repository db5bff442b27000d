#pragma once

#include "app/programstate.h"
#include "platform/appinfo.h"

#include <QWidget>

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
    bool m_loaded = false;
    bool m_unloaded = false;
};
