#pragma once

#include "app/clientsetup.h"
#include "app/inputshapekeeper.h"
#include "app/popupmenu.h"
#include "app/snapshotnotice.h"
#include "client/ctltemper.h"
#include "core/programstate.h"
#include "core/snapshots.h"
#include "platform/appinfo.h"
#include "platform/windowdrag.h"
#include "render/labelrenderer.h"
#include "render/labelstyle.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class Clipboard;
class EditorLink;
class frmVid;
class QTimer;

class LabelWindow;
class Presentation;
class ReadingsHistory;
class TimeSource;
class TrayClickRouter;
class TrayHost;
class frmAbout;
class frmOptions;
namespace X11Window {
class CompositorWatch;
}

// The main window and the program's start-up object: loading it starts the program and
// unloading it ends the program. What the user sees of it is the label, on a window without
// border or caption; everything else is reached through its popup menu, its keys and the tray.
class frmMain : public QWidget {
    Q_OBJECT
public:
    /// Without a `client` the form makes the program's own, on the socket control.
    frmMain(AppInfo app, TimeSource& time, std::unique_ptr<ctlTemper> client = nullptr,
            QWidget* parent = nullptr);
    ~frmMain() override;

    /// Replaces the desktop's clipboard (tests). Call before Load.
    void setClipboard(Clipboard& clipboard);
    /// Replaces the desktop's notification area (tests). Call before Load.
    void setTrayHost(std::unique_ptr<TrayHost> tray);

    /// Start-up: fixes the folders, reads the settings, builds the menu and the timers, presents
    /// the reading or the clock, shows the window and starts the client. Run once. What the
    /// label's first frame does not need (the tray icon, whose host is looked for over D-Bus, and
    /// the window icon) follows in FinishStartUp, once that frame is on the screen.
    void Load();
    /// The rest of the start-up: installs the tray icon with what the label shows by then and sets
    /// the window icon, then emits `startedUp`. Load arranges for it to run just after the
    /// label's first frame; it runs once, and not after Unload.
    void FinishStartUp();
    bool isStartUpFinished() const { return m_startUpFinished; }
    /// Shut-down: writes the settings kept only at exit ("PosMain", "Ind"), removes the tray
    /// icon and emits `unloaded`. Runs once; later calls do nothing.
    void Unload();
    /// Writes the exit-time settings and the reading held back from the registry without ending
    /// the program (the session manager asks for this before a logout that it may still cancel).
    void SaveExitSettings();

    /// Keeps the window above other windows, or not; the window stays the same native window.
    void SetTopMost(bool topMost);
    /// The computer resumed from sleep: poll at once and redraw the clock at once.
    void TimeChanged();
    /// Moves the label so that its glyphs lie on a screen (at start-up and on screen changes);
    /// "PosMain" is written only at exit as ever.
    void KeepLabelOnScreen();
    /// A screen came, went or changed its size, work area or scale, or the label moved to
    /// another screen: the label is drawn anew at once where its scale changed, then kept on
    /// screen.
    void ScreensChanged();

    /// Presents a reading of the client: tray icon, tooltip and, in temperature mode, the label.
    void TemperReceive(double t, const QDateTime& d);
    /// A server message: a template request ("Zq1(...") is answered through `ServSend`.
    void ReceiveData(const QString& text);
    /// The single entry to all drawing: draws the label anew from `labelStyle()` on screen, or
    /// with `snapshot` into a PNG file under the snapshot folder, leaving the window alone. A
    /// failed graphics start ends the program.
    void RedrawLabel(bool snapshot);
    /// Stops the periodic snapshot countdown and, with `fAct` and periodic saving on, restarts it.
    void ScrTimerSet(bool fAct);
    /// Whether the periodic snapshot countdown runs.
    bool snapshotTimerRunning() const;
    /// Opens the appearance editor, or raises it when it is open.
    void ShowEditor();
    /// The open appearance editor, if any.
    frmVid* editor() const;
    /// The command "Скриншот -> PNG".
    void mnuScrShortClick();
    /// What the renderer reads of the program state.
    RenderContext renderContext() const;
    /// Recomputes the client-state code sent with every poll.
    void ChangeZapros();
    /// Prepares the popup menu, shows it at the mouse and runs the chosen command; `shift` is the
    /// modifier state at the click (1 Shift, 2 Ctrl, 4 Alt).
    void SetMenu(int shift);
    /// Runs one menu command.
    void RunMenuCommand(const MenuChoice& choice);
    /// The menu as it would open now (captions, checks, visibility, paste enabled).
    MenuView CurrentMenuView() const;
    /// Caption of the show/hide item for the window's visibility.
    void SetMnuCaption();
    /// Shows or hides the label (menu item and tray icon).
    void mnuShow_Click();
    /// Another start of this program asked for the label: a hidden or minimised label is shown
    /// as "Показать" shows it; a label on show stays.
    void ShowLabelOnRequest();
    /// The command "Настройки": opens the options dialog without waiting for it, or brings it to
    /// the front when it is open.
    void OpenOptions();
    /// The options dialog while it is open.
    frmOptions* optionsDialog() const;
    /// Redraws the tray icon from the current temperature and the tray settings.
    void UpdateTrayIcon();
    /// The command "График" (and the middle button on the tray icon): the popup of the kept
    /// readings beside the label.
    void ShowGraph();
    /// The kept readings (from Load on).
    ReadingsHistory* readingsHistory() const { return m_history.get(); }
    /// A key on the label: `key` is a Qt key code, `shift` the modifier state.
    void HandleKey(int key, int shift);

    /// The temperature client on the form.
    ctlTemper& client() { return *m_client; }
    /// The client's current reading (with its correction).
    double valTemper() const;
    QDateTime valTime() const;
    /// Gives the client a reading without presenting it (tests).
    void setReading(double t, const QDateTime& d);
    /// The client-state code of the last ChangeZapros.
    QString strZapros() const;

    ProgramState& state() { return m_state; }
    const ProgramState& state() const { return m_state; }
    /// The one appearance record.
    LabelStyle& labelStyle() { return m_style; }
    const SnapshotSettings& snapshotSettings() const { return m_snapshots; }
    LabelWindow* labelWindow() const { return m_label; }
    /// Where the label's glyphs are on the desktop (the whole window while nothing is drawn):
    /// what the dialogs that change the label open beside.
    QRect glyphsOnScreen() const;
    /// What a dialog opened beside the label keeps clear of: the glyphs, or before the first
    /// reading the columns of the dashes over the window's height, where the number will be.
    QRect dialogClearance() const;
    const LabelRenderer& renderer() const { return m_renderer; }
    Presentation& presentation() { return *m_presentation; }
    PopupMenu& popupMenu() { return m_menu; }
    /// The modifier state 1 Shift, 2 Ctrl, 4 Alt the next template copy or paste uses; set when
    /// the menu opens or a key is pressed, reset by the copy or paste.
    int templateModifiers() const { return m_templateModifiers; }
    void setTemplateModifiers(int modifiers) { m_templateModifiers = modifiers; }
    /// While the appearance editor is open, pasting a template is refused.
    bool editorOpen() const { return m_editorOpen; }
    /// Also lends the label's renderer its helper threads while the editor is open.
    void setEditorOpen(bool open);
    bool isUnloaded() const { return m_unloaded; }

signals:
    /// The shut-down has run; the process should end now.
    void unloaded();
    /// FinishStartUp has run: the label is on the screen and the tray icon in place.
    void startedUp();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void InstallTrayIcon();
    void ShowAbout();
    void TellSettingsWriteFailed(const QString& file);
    void CopyTemplate();
    void PasteTemplate();
    void ToggleTopMost();
    void ApplyRegions();
    void SendInputShape(const InputShapeKeeper::Request& request);
    void PointerCameOver();
    bool PressOnGlyphs(const QMouseEvent& press);
    void ApplyCompositing(bool running);
    void RefreshBackdrop();
    /// Tells in the tray what became of a snapshot (SnapshotNotice) and logs a failure.
    void TellSnapshot(const SnapshotResult& result);

    AppInfo m_app;
    TimeSource& m_time;
    ProgramState m_state;
    LabelStyle m_style;
    LabelRenderer m_renderer;
    QRect m_unshownChange;             // renderer changes not yet handed to the label window
    qreal m_shownRatio = 0;            // the device pixel ratio the label on screen was drawn at
    QWindow* m_shapedWindow = nullptr; // the native window the shapes below were given to
    QRegion m_appliedShape;
    InputShapeKeeper m_inputShape; // what the X server holds as the label's input region
    LabelWindow* m_label = nullptr;
    SnapshotSettings m_snapshots;
    std::unique_ptr<SnapshotScheduler> m_snapshotTimer;
    std::unique_ptr<Presentation> m_presentation;
    PopupMenu m_menu;
    Clipboard* m_clipboard;
    std::unique_ptr<TrayHost> m_tray;
    bool m_trayInstalled = false;
    QString m_trayTip; // what the presentation last put into the tooltip
    std::unique_ptr<TrayClickRouter> m_trayRouter;
    QPointer<frmAbout> m_about;
    QPointer<frmOptions> m_options;
    std::unique_ptr<EditorLink> m_editorLink;
    QPointer<frmVid> m_editor;
    std::unique_ptr<ctlTemper> m_client;
    TemplateRequestAnswer m_templateAnswer{m_time};
    std::unique_ptr<ReadingsHistory> m_history;
    int m_templateModifiers = 0;
    WindowDrag m_drag{WindowDrag::hooksFor(*this)}; // the label moved with its glyphs held
    bool m_manualSnapshot = false;
    SnapshotNotice m_snapshotNotice;
    X11Window::CompositorWatch* m_compositor = nullptr;
    QTimer* m_backdropTimer = nullptr;
    bool m_editorOpen = false;
    bool m_loaded = false;
    bool m_startUpFinished = false;
    bool m_unloaded = false;
};

/// The modifier state 1 Shift, 2 Ctrl, 4 Alt of Qt's modifiers.
int ModifierState(Qt::KeyboardModifiers modifiers);
