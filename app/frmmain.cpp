#include "app/frmmain.h"

#include "app/clientsetup.h"
#include "app/clipboard.h"
#include "app/editorlink.h"
#include "app/frmabout.h"
#include "app/glyphanchor.h"
#include "app/labelwindow.h"
#include "app/presentation.h"
#include "app/readingshistory.h"
#include "app/readingspopup.h"
#include "app/templates.h"
#include "app/trayicon.h"
#include "app/windowpos.h"
#include "client/ctltemper.h"
#include "core/generalsettings.h"
#include "core/settings.h"
#include "core/temperformat.h"
#include "editor/frmvid.h"
#include "options/frmoptions.h"
#include "platform/atomicfile.h"
#include "platform/heappolicy.h"
#include "platform/keeponscreen.h"
#include "platform/messagebox.h"
#include "platform/timesource.h"
#include "platform/x11upload.h"
#include "platform/x11window.h"
#include "render/labelredraw.h"
#include "render/paintworkers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

#include <cmath>

namespace {
// The longest the tray icon waits for the label's first frame.
constexpr int kFirstFrameWaitMs = 1000;
constexpr Qt::WindowFlags kLabelWindowFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;

// What the server is told about the label: its size class, visibility, mode and paint.
LabelState ServerLabelState(const LabelStyle& style, bool hidden, int progMode) {
    auto element = [](const StyleElement& e) { return ElementState{e.visible, e.fillMode}; };
    LabelState state;
    state.fontSize = style.fontSize;
    state.hidden = hidden;
    state.progMode = progMode;
    state.text = element(style.text);
    state.shadow = element(style.shadow);
    state.border = element(style.border);
    return state;
}
} // namespace

int ModifierState(Qt::KeyboardModifiers m) {
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

frmMain::frmMain(AppInfo app, TimeSource& time, std::unique_ptr<ctlTemper> client, QWidget* parent)
    : QWidget(parent, kLabelWindowFlags), m_app(std::move(app)), m_time(time),
      m_clipboard(&systemClipboard()), m_client(std::move(client)) {
    // The client restores the last reading from the registry as it is made, before start-up
    // presents it.
    if (!m_client)
        m_client = CreateTemperClient(m_app, m_time, this);
    connect(m_client.get(), &ctlTemper::TemperReceive, this, &frmMain::TemperReceive);
    connect(m_client.get(), &ctlTemper::ReceiveData, this, &frmMain::ReceiveData);
    setAttribute(Qt::WA_TranslucentBackground);
    // A widget on the desktop: it takes the focus when clicked, never by itself.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    m_label = new LabelWindow(this);
    m_label->showFrom(&m_renderer.surface());
    // The picture shown is drawn where the X server reads it: a tick sends it no pixels.
    m_renderer.setSurfaceAllocator([](QSize size) { return X11Window::sharedPicture(size); });
    // Alone the label redraws a digit or two a second; helper threads would only hold memory
    // and wake up all day. The editor's live preview has them (setEditorOpen).
    m_renderer.setPaintThreads(0);
    connect(m_label, &LabelWindow::regionsChanged, this, &frmMain::ApplyRegions);
    m_backdropTimer = new QTimer(this);
    m_backdropTimer->setSingleShot(true);
    m_backdropTimer->setInterval(50);
    connect(m_backdropTimer, &QTimer::timeout, this, &frmMain::RefreshBackdrop);
    Presentation::Hooks hooks;
    hooks.redrawLabel = [this] { RedrawLabel(false); };
    hooks.updateTrayIcon = [this] { UpdateTrayIcon(); };
    hooks.setTrayTip = [this](const QString& tip) {
        m_trayTip = TrayTipWithExtremes(tip, m_history ? m_history->dayExtremesText() : QString());
        if (m_trayInstalled)
            m_tray->setTip(m_trayTip);
    };
    hooks.valTemper = [this] { return valTemper(); };
    hooks.valTime = [this] { return valTime(); };
    hooks.hasReading = [this] { return m_client->hasReading(); };
    hooks.changeZapros = [this] { ChangeZapros(); };
    m_presentation = std::make_unique<Presentation>(m_state, m_style, m_time, std::move(hooks));
    m_trayRouter = std::make_unique<TrayClickRouter>([this] { mnuShow_Click(); },
                                                     [this](int m) { SetMenu(m); });
}

frmMain::~frmMain() {
    if (m_loaded)
        SetSettingsWriteFailureNotice(nullptr);
    // The dialog edits this form's state; it must not outlive it (tests make many forms).
    delete m_options.data();
    delete m_editor;
}

void frmMain::setClipboard(Clipboard& clipboard) {
    m_clipboard = &clipboard;
}

void frmMain::setTrayHost(std::unique_ptr<TrayHost> tray) {
    m_tray = std::move(tray);
}

void frmMain::Load() {
    if (m_loaded)
        return;
    m_loaded = true;

    // Folders: beside the executable or, for an installed copy, the user's own; every later
    // settings access goes to the settings file found here.
    m_state.folders = ProgramFolders::forAppFolder(m_app.appFolder);
    SetSettingsFile(m_state.folders.settingsFile);
    SetSettingsWriteFailureNotice([this](const QString& file) { TellSettingsWriteFailed(file); });
    RemoveInterruptedAtomicWrite(m_state.folders.settingsFile);
    // A first start is the settings file missing now: the snapshot folder's fallback below
    // writes "ScrShot", and so creates the file, on every fresh copy.
    const bool settingsFileExisted = QFile::exists(m_state.folders.settingsFile);

    LoadLabelStyle(m_style, m_state.folders.textureFolders);

    // "/d" anywhere in the command line, whatever its case, turns on the diagnostic frames.
    m_state.debugDraw = m_app.commandLine().toLower().contains(QStringLiteral("/d"));

    m_state.autoRun = ReadAutoRunSetting();
    m_state.versionCheck = ReadVersionCheckSetting();
    m_state.tray = ReadTraySetting();

    // A missing "PosMain" leaves the window at the top-left corner of the screen.
    move(0, 0);
    RestoreWindowPos(WindowPosKey::Main, *this);

    // The menu items exist from construction; their check marks follow the state when it opens.
    m_state.temperFormat = ReadTemperFormatSetting();
    m_state.clockFormat = ReadClockFormatSetting();

    m_state.indicator = ReadIndicatorSetting();
    m_presentation->ApplyIndicatorSetting();

    m_snapshots = ReadSnapshotSetting(m_state.folders.snapshotDefaultFolder);
    // An installed copy makes its folder in the user's pictures with the first snapshot, not at
    // every start, and so a new user's first start is still told by the missing settings file.
    if (!m_state.folders.isInstalled() ||
        m_snapshots.snapshotFolder != m_state.folders.snapshotDefaultFolder)
        SetSnapshotFolder(m_snapshots, QString(), m_state.folders.snapshotDefaultFolder);
    m_snapshotTimer =
        std::make_unique<SnapshotScheduler>(m_time, m_snapshots, [this] { RedrawLabel(true); });
    ScrTimerSet(true);

    m_state.progMode = ReadModeSetting();
    m_state.providerIndex = ReadProviderSetting(m_client->Prov());

    m_state.firstRun = !settingsFileExisted;

    // The file is opened by the first reading, not here.
    m_history = std::make_unique<ReadingsHistory>(m_state.folders.readingsFile, m_time);
    connect(m_client.get(), &ctlTemper::ReadingAccepted, m_history.get(), &ReadingsHistory::record);

    m_state.topMost = ReadTopMostSetting();
    // Before the window is made: Qt writes its own window type with every change of the flags,
    // and a window manager reads the type once, when it takes the window on at its first map.
    SetTopMost(m_state.topMost);

    m_presentation->SetProgMode();
    if (m_unloaded)
        return;

    KeepLabelOnScreen();
    WatchScreens(this, [this] { ScreensChanged(); });
    m_compositor = new X11Window::CompositorWatch(this);
    connect(m_compositor, &X11Window::CompositorWatch::changed, this, &frmMain::ApplyCompositing);
    if (!m_compositor->running())
        ApplyCompositing(false);

    m_state.labelShown = ReadShowSetting();
    setVisible(m_state.labelShown);
    // Moved onto a screen of another scale (by the user, or by the fit above).
    winId();
    if (QWindow* w = windowHandle())
        connect(w, &QWindow::screenChanged, this, [this] { ScreensChanged(); });
    SetMnuCaption();

    m_state.programTag = ProgramTagForVersion(m_app.versionMajor, m_app.versionMinor);
    ChangeZapros();

    // Without its socket the program cannot work: the client has told the user why, and the
    // program ends instead of showing a label that never changes.
    if (ConfigureAndStartClient(*m_client, m_state.providerIndex, m_state.versionCheck)) {
        Unload();
        return;
    }

    // A new user is walked through the options. The dialog opens once the label has its place
    // and size, so that it can open beside it, and once the tray icon it redraws is in place.
    if (m_state.firstRun)
        OpenOptions();

    // The tray icon (its host is looked for over D-Bus, 5 ms and more) and the window icon wait
    // until the label's first frame is on the screen: the label comes up that much sooner, and
    // looks the same.
    QWindow* native = windowHandle();
    if (native && isVisible() && !native->isExposed()) {
        native->installEventFilter(this);
        // Should the window never be exposed (a window manager that holds it back), the tray
        // icon comes all the same.
        QTimer::singleShot(kFirstFrameWaitMs, this, &frmMain::FinishStartUp);
    } else {
        QTimer::singleShot(0, this, &frmMain::FinishStartUp);
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // Once the label window has put the pixels of this first expose, which it does in its own
    // handling of the event.
    if (!m_startUpFinished && watched == windowHandle() && event->type() == QEvent::Expose)
        QTimer::singleShot(0, this, &frmMain::FinishStartUp);
    return QWidget::eventFilter(watched, event);
}

void frmMain::FinishStartUp() {
    if (m_startUpFinished || !m_loaded || m_unloaded)
        return;
    m_startUpFinished = true;
    if (QWindow* native = windowHandle())
        native->removeEventFilter(this);
    setWindowIcon(ProgramIcon());
    if (m_options)
        m_options->setWindowIcon(windowIcon());
    InstallTrayIcon();
    emit startedUp();
}

void frmMain::InstallTrayIcon() {
    if (!m_tray)
        m_tray = CreateSystemTrayHost();
    connect(m_tray.get(), &TrayHost::leftPressed, this, [this] { m_trayRouter->leftPressed(); });
    connect(m_tray.get(), &TrayHost::menuRequested, this,
            [this](int m) { m_trayRouter->menuRequested(m); });
    connect(m_tray.get(), &TrayHost::middleClicked, this, &frmMain::ShowGraph);
    m_tray->install(ProgramIcon(), QString());
    m_trayInstalled = true;
    // What the reading presented since the start put there.
    UpdateTrayIcon();
    if (!m_trayTip.isEmpty())
        m_tray->setTip(m_trayTip);
}

void frmMain::SaveExitSettings() {
    // Only a place the label is known to be at is stored; elsewhere the stored one stays.
    if (const std::optional<QPoint> where = KnownWindowPos(*this))
        WriteWindowPosSetting(WindowPosKey::Main, *where);
    WriteIndicatorSetting(m_state.indicator);
    // Readings reach the registry at most every few seconds; the newest is kept at the end,
    // whichever way the program ends.
    if (m_client)
        m_client->StoreHeldReading();
}

void frmMain::Unload() {
    if (m_unloaded || !m_loaded)
        return;
    m_unloaded = true;
    SaveExitSettings();
    if (m_trayInstalled)
        m_tray->remove();
    if (m_about)
        m_about->close();
    if (m_history && m_history->popup())
        m_history->popup()->close();
    // The dialog closes without its button steps: its live changes end with the program.
    if (m_options)
        m_options->abandon();
    // The program ends: the editor goes without touching the record or the settings.
    delete m_editor;
    emit unloaded();
}

void frmMain::setEditorOpen(bool open) {
    m_editorOpen = open;
    // A drag in the editor redraws every glyph each step: there the threads pay.
    m_renderer.setPaintThreads(open ? PaintWorkers::DefaultThreads() : 0);
}

void frmMain::SetTopMost(bool topMost) {
    m_state.topMost = topMost;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
    // QWidget::setWindowFlags would destroy and recreate the native window (a new window id, a
    // jump in the task list, the shapes and hints lost); the native window changes its stacking
    // hint in place.
    overrideWindowFlags(flags);
    if (QWindow* w = windowHandle()) {
        // Qt writes its own window type with the flags; a window manager that reads it before
        // the label's type is back would take the label for a window to hide on "show desktop".
        X11Window::withServerHeld([w, flags] {
            w->setFlags(flags);
            X11Window::setDesktopWidgetHints(w);
        });
    }
}

void frmMain::KeepLabelOnScreen() {
    const QRect glyphs = m_label->visibleBounds();
    KeepOnScreen(*this, glyphs.isEmpty() ? rect() : glyphs);
}

void frmMain::ScreensChanged() {
    if (m_unloaded)
        return;
    // The label's pixels follow the screen's: drawn at the old scale they would be shown blurred
    // or blocky until the next reading or clock tick.
    if (m_shownRatio != 0 && !qFuzzyCompare(devicePixelRatioF(), m_shownRatio))
        RedrawLabel(false);
    KeepLabelOnScreen();
}

void frmMain::ApplyRegions() {
    QWindow* w = windowHandle();
    if (!w)
        return;
    // A new native window starts without shapes: it gets all of them.
    const bool newWindow = w != m_shapedWindow;
    m_shapedWindow = w;
    const LabelWindow::InputChange change = m_label->takeInputChange();
    if (change.whole || newWindow)
        SendInputShape(m_inputShape.wholeChanged(m_label->inputRegion()));
    else if (!change.area.isEmpty())
        SendInputShape(
            m_inputShape.changedWithin(change.area, m_label->inputRegionWithin(change.area)));
    if (newWindow || m_label->shapeRegion() != m_appliedShape) {
        m_appliedShape = m_label->shapeRegion();
        X11Window::setBoundingShape(w, m_appliedShape);
    }
}

void frmMain::SendInputShape(const InputShapeKeeper::Request& request) {
    QWindow* w = windowHandle();
    if (!w)
        return;
    switch (request.kind) {
    case InputShapeKeeper::Request::None: break;
    case InputShapeKeeper::Request::Set: X11Window::setInputShape(w, request.region); break;
    case InputShapeKeeper::Request::Replace:
        X11Window::changeInputShape(w, request.area, request.region);
        break;
    case InputShapeKeeper::Request::Grow: X11Window::growInputShape(w, request.region); break;
    }
}

void frmMain::PointerCameOver() {
    if (m_shapedWindow)
        SendInputShape(m_inputShape.pointerEntered(m_label->inputRegion()));
}

bool frmMain::PressOnGlyphs(const QMouseEvent& press) {
    // A press can come before the pointer's arrival was heard, onto a part of a shape grown
    // while the pointer was away that shows nothing now: that part is not the label's. Only
    // the X server keeps clicks off the parts without glyphs; elsewhere the window takes all.
    const bool onGlyphs =
        !X11Window::available() || m_label->inputRegion().contains(press.position().toPoint());
    PointerCameOver();
    return onGlyphs;
}

bool frmMain::event(QEvent* event) {
    if (event->type() == QEvent::Enter)
        PointerCameOver();
    else if (event->type() == QEvent::Leave)
        m_inputShape.pointerLeft();
    return QWidget::event(event);
}

void frmMain::ApplyCompositing(bool running) {
    if (running) {
        m_backdropTimer->stop();
        m_label->setBackdrop(QImage(), QColor());
    } else {
        RefreshBackdrop();
    }
}

void frmMain::RefreshBackdrop() {
    if (!m_compositor || m_compositor->running())
        return;
    const qreal ratio = devicePixelRatioF();
    const QRect area(QPoint(qRound(x() * ratio), qRound(y() * ratio)), size() * ratio);
    QImage backdrop = X11Window::rootBackground(area);
    QColor fallback;
    if (backdrop.isNull()) {
        fallback = X11Window::rootBackgroundMeanColour();
        // With no picture at all the desktop is most likely the server's plain grey or black.
        if (!fallback.isValid())
            fallback = QColor(Qt::gray);
    }
    m_label->setBackdrop(backdrop, fallback);
}

void frmMain::TemperReceive(double t, const QDateTime& d) {
    m_presentation->TemperReceive(t, d);
}

void frmMain::ReceiveData(const QString& text) {
    m_templateAnswer.answer(*m_client, text,
                            [this] { return GetTemplate(m_style, m_templateModifiers, nullptr); });
}

double frmMain::valTemper() const {
    return m_client->valTemper();
}

QDateTime frmMain::valTime() const {
    return m_client->valTime();
}

void frmMain::setReading(double t, const QDateTime& d) {
    m_client->setValTemper(t - m_client->TemperCor());
    m_client->setValTime(d);
}

QString frmMain::strZapros() const {
    return m_client->strZapros();
}

RenderContext frmMain::renderContext() const {
    RenderContext c;
    c.readingStale = m_state.readingStale;
    c.progMode = m_state.progMode;
    c.indicatorPos = m_state.indicator.position;
    c.indicatorSize = m_state.indicatorSize;
    c.debugDraw = m_state.debugDraw;
    if (const QScreen* s = screen())
        c.screenDpi = s->logicalDotsPerInchY();
    c.pixelRatio = devicePixelRatioF();
    return c;
}

void frmMain::TellSnapshot(const SnapshotResult& result) {
    const std::optional<TrayNotice> notice = m_snapshotNotice.after(result, m_manualSnapshot);
    if (!notice)
        return;
    // Said in the log as well, for a label without a tray to show it.
    if (result.failed())
        qWarning().noquote() << "Quillon: the snapshot" << result.path
                             << "could not be saved:" << result.error;
    if (m_trayInstalled)
        m_tray->showMessage(notice->title, notice->text);
}

void frmMain::RedrawLabel(bool snapshot) {
    SnapshotTarget target;
    if (snapshot) {
        target.folder = m_snapshots.snapshotFolder;
        // The default folder is the program's own to make when it is missing.
        if (target.folder == m_state.folders.snapshotDefaultFolder)
            QDir().mkpath(target.folder);
        target.nextName = [this] { return NextSnapshotName(m_snapshots, true, m_time.now()); };
        target.beep = [] { QApplication::beep(); };
        // Counted names are new files; a name that is taken is passed over, not overwritten.
        target.newNamesOnly = m_snapshots.snapshotNaming == 3;
    }
    // While the editor changes the label, the glyphs keep their place on the desktop as the
    // window changes its size: where they are now is looked at before the picture changes.
    const QRect glyphsBefore = !snapshot && m_editorOpen && !m_label->image().isNull()
                                   ? m_label->visibleBounds()
                                   : QRect();
    const RedrawOutcome outcome =
        ::RedrawLabel(snapshot, m_style, renderContext(), m_renderer, target, kMeasuringTemplate);
    if (!outcome.started) {
        Unload();
        return;
    }
    m_state.clockDrawn = outcome.clockDrawn;
    // Free heap goes back: the encoder's buffers after a snapshot (so that a snapshot a minute
    // leaves no trace over the hours), and what painting new glyph pictures left, unless the
    // editor is open: a drag paints new pictures on every step, and the heap is handed back
    // when the editor closes and the label is drawn again.
    if ((snapshot && outcome.snapshot.status != SnapshotResult::Status::NotAttempted) ||
        (m_renderer.layersDrawn() > 0 && !m_editorOpen))
        ReturnFreeHeap();
    if (snapshot)
        TellSnapshot(outcome.snapshot);
    // What a snapshot pass changed in the renderer's picture is still to be shown.
    m_unshownChange |= outcome.changed;
    if (!snapshot) {
        m_shownRatio = renderContext().pixelRatio;
        // A pass that changed nothing (each poll's reading repeats the one on show) leaves the
        // window alone; a picture never shown and a new transparency still go to it.
        const int alpha = LabelWindowAlpha(m_style);
        const bool resized = outcome.image.deviceIndependentSize().toSize() != size();
        const QPoint shift = resized && !glyphsBefore.isEmpty()
                                 ? GlyphAnchorShift(glyphsBefore, m_label->visibleBounds(),
                                                    m_style.alignment, m_style.lineAlignment)
                                 : QPoint();
        if (!m_unshownChange.isEmpty() || alpha != m_label->alpha() || m_label->image().isNull())
            m_label->present(outcome.image, alpha, m_unshownChange, shift);
        m_unshownChange = QRect();
        // Grown beyond the screen's edge, the glyphs come back onto it.
        if (!shift.isNull())
            KeepLabelOnScreen();
    }
}

void frmMain::ScrTimerSet(bool fAct) {
    if (m_snapshotTimer)
        m_snapshotTimer->ScrTimerSet(fAct);
}

bool frmMain::snapshotTimerRunning() const {
    return m_snapshotTimer && m_snapshotTimer->isRunning();
}

void frmMain::mnuScrShortClick() {
    m_manualSnapshot = true;
    if (m_snapshotTimer)
        m_snapshotTimer->mnuScrShort();
    m_manualSnapshot = false;
}

void frmMain::TellSettingsWriteFailed(const QString& file) {
    // At exit there is nobody left to read it (the log line has been written); while running
    // the box waits for the write that failed to finish.
    if (m_unloaded)
        return;
    QTimer::singleShot(0, this, [file] {
        ShowMessageBox(tr("Не удалось сохранить настройки в файл\r\n%1\r\nПрограмма работает "
                          "дальше, но изменённые настройки могут не сохраниться.")
                           .arg(QDir::toNativeSeparators(file)),
                       tr("Настройки не сохранены"), MessageIcon::Exclamation);
    });
}

void frmMain::TimeChanged() {
    if (!m_presentation)
        return; // not loaded yet
    m_presentation->TimeChanged();
    m_client->TimeChanged();
}

void frmMain::ChangeZapros() {
    ::ChangeZapros(*m_client, m_state.programTag,
                   ServerLabelState(m_style, !m_state.labelShown, m_state.progMode));
}

MenuView frmMain::CurrentMenuView() const {
    MenuView v;
    v.labelVisible = m_state.labelShown;
    v.topMost = m_state.topMost;
    v.progMode = m_state.progMode;
    for (int i = 0; i < kTemperFormatCount; ++i)
        v.formatCaptions[i] = GetTemperFormat(valTemper(), i);
    v.temperFormat = m_state.temperFormat;
    v.clockFormat = m_state.clockFormat;
    v.indicatorEnabled = m_state.indicator.enabled;
    v.indicatorPos = m_state.indicator.position;
    v.indicatorSizeIndex = m_state.indicator.sizeIndex;
    v.pasteEnabled = !m_editorOpen && m_clipboard->hasText();
    return v;
}

void frmMain::SetMenu(int shift) {
    m_templateModifiers = shift;
    m_menu.prepare(CurrentMenuView());
    const std::optional<MenuChoice> choice = m_menu.exec(QCursor::pos());
    if (choice)
        RunMenuCommand(*choice);
}

void frmMain::RunMenuCommand(const MenuChoice& c) {
    Presentation& p = *m_presentation;
    switch (c.command) {
    case MenuCommand::Show: mnuShow_Click(); break;
    case MenuCommand::Top: ToggleTopMost(); break;
    case MenuCommand::Vid: ShowEditor(); break;
    case MenuCommand::Mode: p.ToggleMode(); break;
    case MenuCommand::Format: p.ChooseTemperFormat(c.index); break;
    case MenuCommand::CFormat: p.ChooseClockFormat(c.index); break;
    case MenuCommand::Ind: p.ToggleIndicator(); break;
    case MenuCommand::IndPos: p.ChooseIndicatorPos(c.index); break;
    case MenuCommand::IndSize: p.ChooseIndicatorSize(c.index); break;
    case MenuCommand::ScrShort: mnuScrShortClick(); break;
    case MenuCommand::Shablon:
        if (c.index == 0)
            CopyTemplate();
        else
            PasteTemplate();
        break;
    case MenuCommand::Options: OpenOptions(); break;
    case MenuCommand::About: ShowAbout(); break;
    case MenuCommand::Exit: Unload(); break;
    case MenuCommand::Graph: ShowGraph(); break;
    }
}

void frmMain::SetMnuCaption() {
    m_menu.action(MenuCommand::Show)->setText(ShowCaption(m_state.labelShown));
}

void frmMain::ShowLabelOnRequest() {
    if (!m_state.labelShown || isMinimized())
        mnuShow_Click();
}

void frmMain::mnuShow_Click() {
    // A label the window manager minimised counts as hidden: the command brings it back.
    if (m_state.labelShown && isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        return;
    }
    m_state.labelShown = !m_state.labelShown;
    if (m_state.labelShown)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    setVisible(m_state.labelShown);
    ChangeZapros();
    WriteShowSetting(m_state.labelShown);
    SetMnuCaption();
}

void frmMain::ToggleTopMost() {
    SetTopMost(!m_state.topMost);
    WriteTopMostSetting(m_state.topMost);
}

void frmMain::UpdateTrayIcon() {
    if (!m_trayInstalled)
        return;
    if (m_state.tray.digital)
        m_tray->setIcon(TrayDigitsIcon(valTemper(), m_state.tray));
    else
        m_tray->setIcon(ProgramIcon());
}

void frmMain::ShowGraph() {
    if (m_history && !m_unloaded)
        m_history->openPopup(frameGeometry(), QColor(RgbFromColourRef(m_style.text.colour)));
}

void frmMain::ShowAbout() {
    if (!m_about)
        m_about = new frmAbout(m_app.versionMajor, m_app.versionMinor);
    m_about->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void frmMain::OpenOptions() {
    if (!m_options) {
        OptionsHost host;
        host.client = m_client.get();
        host.state = &m_state;
        host.snapshots = &m_snapshots;
        host.app = m_app;
        host.now = [this] { return m_time.now(); };
        host.presentReading = [this] { TemperReceive(valTemper(), valTime()); };
        host.updateTrayIcon = [this] { UpdateTrayIcon(); };
        host.scrTimerSet = [this](bool fAct) { ScrTimerSet(fAct); };
        host.labelGeometry = [this] { return dialogClearance(); };
        m_options = new frmOptions(std::move(host));
        // Closed, it is gone for the program even before Qt deletes it.
        connect(m_options, &frmOptions::closing, this, [this] { m_options = nullptr; });
        if (!windowIcon().isNull())
            m_options->setWindowIcon(windowIcon());
    }
    // Opened again while open, it only comes to the front.
    m_options->show();
    m_options->raise();
    m_options->activateWindow();
}

QRect frmMain::glyphsOnScreen() const {
    // The label has no frame: where the X server has its corner is where it is.
    const std::optional<QPoint> onScreen =
        isVisible() ? X11Window::screenPosition(windowHandle()) : std::nullopt;
    const QPoint corner = onScreen.value_or(pos());
    const QRect glyphs = m_label->visibleBounds();
    return (glyphs.isEmpty() ? rect() : glyphs).translated(corner);
}

QRect frmMain::dialogClearance() const {
    const QRect glyphs = glyphsOnScreen();
    // Before the first reading the label shows dashes, which the first number outgrows: a
    // dialog placed just clear of them would be covered by it. The number grows within the
    // window's height.
    if (m_state.progMode != 0 || !m_client || m_client->hasReading())
        return glyphs;
    const QRect window = rect().translated(glyphs.topLeft() - m_label->visibleBounds().topLeft());
    return QRect(glyphs.left(), window.top(), glyphs.width(), window.height());
}

frmOptions* frmMain::optionsDialog() const {
    return m_options.data();
}

void frmMain::CopyTemplate() {
    GetTemplate(m_style, m_templateModifiers, m_clipboard);
}

void frmMain::PasteTemplate() {
    PasteHooks hooks;
    hooks.redrawLabel = [this] { RedrawLabel(false); };
    hooks.changeZapros = [this] { ChangeZapros(); };
    ::PasteTemplate(m_style, m_templateModifiers, *m_clipboard, m_state.folders.textureFolders,
                    hooks);
}

void frmMain::HandleKey(int key, int shift) {
    switch (key) {
    case Qt::Key_Escape:
        if (shift != 2 && shift != 3)
            Unload();
        break;
    case Qt::Key_F5:
        if (shift == 1 || shift >= 4) {
            m_manualSnapshot = true;
            RedrawLabel(true);
            m_manualSnapshot = false;
        }
        break;
    case Qt::Key_V:
        if ((shift == 2 || shift == 3) && !m_editorOpen && m_clipboard->hasText()) {
            m_templateModifiers = shift;
            PasteTemplate();
        }
        break;
    case Qt::Key_C:
        if (shift == 2 || shift == 3) {
            m_templateModifiers = shift;
            CopyTemplate();
        }
        break;
    default: break;
    }
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    HandleKey(event->key(), ModifierState(event->modifiers()));
}

void frmMain::mousePressEvent(QMouseEvent* event) {
    if (!PressOnGlyphs(*event))
        return;
    // A click is the one way the label takes the focus, so that its keys work. A window
    // manager that will not activate a window of its type is bypassed.
    activateWindow();
    X11Window::takeFocus(windowHandle(), event->timestamp());
    if (event->button() == Qt::LeftButton) {
        // Where in the window the press was, as the X server reports it: the window's own idea
        // of its position may still be the one a window manager's reparenting left it with.
        m_drag.press(event->globalPosition().toPoint(), event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        m_drag.end();
        SetMenu(ModifierState(event->modifiers()));
    }
}

void frmMain::mouseMoveEvent(QMouseEvent* event) {
    m_drag.motion(event->globalPosition().toPoint(), event->buttons().testFlag(Qt::LeftButton));
}

void frmMain::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_drag.end();
}

void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the map, for the window manager to read; and again once mapped, because a window
    // manager may have replaced the states it had when the window was last withdrawn.
    X11Window::setDesktopWidgetHints(windowHandle());
    ApplyRegions();
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            X11Window::setDesktopWidgetHints(windowHandle());
    });
}

void frmMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Without a compositor the label shows the part of the desktop it now covers.
    if (m_label->opaque())
        m_backdropTimer->start();
}

void frmMain::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && PressOnGlyphs(*event))
        ShowEditor();
}

void frmMain::ShowEditor() {
    if (m_unloaded)
        return;
    if (m_editor) {
        m_editor->show();
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    if (!m_editorLink)
        m_editorLink = std::make_unique<EditorLink>(*this);
    m_editor = new frmVid(*m_editorLink, m_time);
    m_editor->Open();
}

frmVid* frmMain::editor() const {
    return m_editor;
}
