#include "app/frmmain.h"

#include "app/generalsettings.h"
#include "app/labelwindow.h"
#include "app/settings.h"
#include "app/windowpos.h"
#include "platform/timesource.h"
#include "render/labelredraw.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QScreen>

namespace {
constexpr Qt::WindowFlags kLabelWindowFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
}

frmMain::frmMain(AppInfo app, TimeSource& time, QWidget* parent)
    : QWidget(parent, kLabelWindowFlags), m_app(std::move(app)), m_time(time) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_label = new LabelWindow(this);
}

frmMain::~frmMain() = default;

void frmMain::Load() {
    if (m_loaded)
        return;
    m_loaded = true;

    setWindowIcon(QIcon(QStringLiteral(":/quillon.png")));

    // Folders; every later settings access goes to the settings file beside the executable.
    m_state.folders = ProgramFolders::forAppFolder(m_app.appFolder);
    SetSettingsFile(m_state.folders.settingsFile);

    LoadLabelStyle(m_style, m_state.folders.textureFolder);

    // "/d" anywhere in the command line, whatever its case, turns on the diagnostic frames.
    m_state.debugDraw = m_app.commandLine().toLower().contains(QStringLiteral("/d"));

    m_state.autoRun = ReadAutoRunSetting();
    m_state.versionCheck = ReadVersionCheckSetting();
    m_state.tray = ReadTraySetting();

    // A missing "PosMain" leaves the window at the top-left corner of the screen.
    move(0, 0);
    RestoreWindowPos(QStringLiteral("PosMain"), *this);

    m_state.temperFormat = ReadTemperFormatSetting();
    m_state.clockFormat = ReadClockFormatSetting();

    m_state.indicator = ReadIndicatorSetting();
    m_state.indicatorSize = static_cast<float>(kIndicatorSizes[m_state.indicator.sizeIndex]);

    m_snapshots = LoadSnapshotSettings(m_state.folders.snapshotDefaultFolder);
    SetSnapshotFolder(m_snapshots, QString(), m_state.folders.snapshotDefaultFolder);
    m_snapshotTimer =
        std::make_unique<SnapshotScheduler>(m_time, m_snapshots, [this] { RedrawLabel(true); });
    ScrTimerSet(true);

    m_state.progMode = ReadModeSetting();
    m_state.providerIndex = ReadProviderSetting(0);

    // Only now, after everything above that may have created the file.
    m_state.firstRun = !QFile::exists(m_state.folders.settingsFile);

    m_state.topMost = ReadTopMostSetting();

    // Until the presentation of readings lands, the label shows a fixed text.
    if (m_style.labelText.isEmpty())
        m_style.labelText = QStringLiteral("+0°");
    RedrawLabel(false);
    if (m_unloaded)
        return;

    m_state.labelShown = ReadShowSetting();
    setVisible(m_state.labelShown);

    m_state.programTag = ProgramTagForVersion(m_app.versionMajor, m_app.versionMinor);

    SetTopMost(m_state.topMost);
}

void frmMain::SaveExitSettings() {
    SaveWindowPos(QStringLiteral("PosMain"), *this);
    WriteIndicatorSetting(m_state.indicator);
}

void frmMain::Unload() {
    if (m_unloaded || !m_loaded)
        return;
    m_unloaded = true;
    SaveExitSettings();
    emit unloaded();
}

void frmMain::SetTopMost(bool topMost) {
    m_state.topMost = topMost;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    // Changing window flags hides the window; bring it back where it was.
    if (wasVisible)
        show();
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
    return c;
}

void frmMain::RedrawLabel(bool snapshot) {
    SnapshotTarget target;
    if (snapshot) {
        target.folder = m_snapshots.snapshotFolder;
        target.nextName = [this] { return NextSnapshotName(m_snapshots, true, m_time.now()); };
        target.beep = [] { QApplication::beep(); };
    }
    const RedrawOutcome outcome =
        ::RedrawLabel(snapshot, m_style, renderContext(), m_renderer, target, kMeasuringTemplate);
    if (!outcome.started) {
        Unload();
        return;
    }
    m_state.clockDrawn = outcome.clockDrawn;
    if (!snapshot)
        m_label->present(outcome.image, LabelWindowAlpha(m_style));
}

void frmMain::ScrTimerSet(bool fAct) {
    if (m_snapshotTimer)
        m_snapshotTimer->ScrTimerSet(fAct);
}

void frmMain::mnuScrShortClick() {
    if (m_snapshotTimer)
        m_snapshotTimer->mnuScrShort();
}
