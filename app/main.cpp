#include "app/commandline.h"
#include "app/frmmain.h"
#include "app/messageboxes.h"
#include "app/shutdownsignals.h"
#include "app/translations.h"
#include "core/programstate.h"
#include "platform/heappolicy.h"
#include "platform/platformstartguard.h"
#include "platform/singleinstance.h"
#include "platform/sleepwatch.h"
#include "platform/timesource.h"
#include "platform/warmup.h"
#include "platform/x11window.h"
#include "render/labelfont.h"
#include "render/labelrenderer.h"

#include <QApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// "--help" and "--version" answer on a terminal without a display, so they are handled before
// the widget application, which would need one.
std::optional<QString> printOnlyText(int argc, char** argv) {
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // An ordinary start makes no application object twice.
    if (!PrintOnlyText(raw, 0, 0, ProgramFolders()))
        return std::nullopt;
    QCoreApplication probe(argc, argv);
    const AppInfo app = AppInfo::fromRunningProcess();
    return PrintOnlyText(app.arguments, app.versionMajor, app.versionMinor,
                         ProgramFolders::forAppFolder(app.appFolder));
}

// The form while its event loop runs. Qt ends the process with exit(1) when the X server goes
// away; the settings kept only at exit are saved on that way out too.
frmMain* g_runningForm = nullptr;

void saveOnAbruptExit() {
    if (g_runningForm)
        g_runningForm->SaveExitSettings();
}

} // namespace

int main(int argc, char** argv) {
    KeepHeapCompact();
    if (const std::optional<QString> text = printOnlyText(argc, argv)) {
        std::fputs(text->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // A file-size limit makes a too-long write fail (and be reported) instead of ending the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    // On a Wayland session the label runs through XWayland, where a window may place itself,
    // keep its position and carry per-pixel alpha.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Each second the clock sends the X server a glyph or two. Through Qt's shared memory every
    // such update is followed by a round trip before the next paint (two more wake-ups a second
    // for this program and its X event thread). The label's own pixels go through a shared
    // ring of the program's that waits only when it wraps (platform/x11upload.h); the dialogs
    // Qt paints are better off with a plain upload than with that round trip.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    DeclareNoSessionBusWithoutOne(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // Only now, with the environment as it stays: the warm-up reads it (fontconfig's getenv),
    // and a setenv beside a getenv on another thread can move the environment under it.
    FontConfigWarmUp fontWarmUp;
    std::optional<PlatformStartGuard> noDisplayGuard(std::in_place, QStringLiteral("quillon"));
    QApplication app(argc, argv);
    UiTranslators translators;
    if (!translators.install(ChooseUiLanguage(QLocale::system().uiLanguages())))
        qWarning("quillon: a catalogue of the session's language is missing; some texts stay "
                 "untranslated");
    noDisplayGuard.reset();
    // A second start with the same settings file shows the running copy's label and ends.
    const AppInfo appInfo = AppInfo::fromRunningProcess();
    SingleInstance instance(ProgramFolders::forAppFolder(appInfo.appFolder).settingsFile);
    switch (instance.claim()) {
    case SingleInstance::Claim::Handed: return 0;
    case SingleInstance::Claim::Silent:
        std::fputs("quillon: a copy on the same settings file is running but does not answer\n",
                   stderr);
        return 1;
    case SingleInstance::Claim::First:
    case SingleInstance::Claim::Unlocked: break;
    }
    // Both are waited for before the first frame; asked for now, they come while the label is
    // measured and drawn. Qt's list of every installed face is not read: the label, the tray
    // digits and snapshots take their one face from fontconfig's match (render/systemface.h),
    // and what needs the list (the editor's font list, a dialog's text) reads it when it opens.
    SessionBusWarmUp busWarmUp;
    X11Window::prefetchAtoms();
    fontWarmUp.finish();
    // The label is small; one thread blends it faster than the global pool's wake-ups allow.
    UseSingleThreadedRaster();
    // The label and the tray icon are the program; closing a dialog must not end it.
    app.setQuitOnLastWindowClosed(false);
    InstallWidgetMessageBoxes();

    frmMain form(appInfo, systemTimeSource());
    QObject::connect(&form, &frmMain::unloaded, &app, &QCoreApplication::quit);

    ShutdownSignalWatcher shutdownWatcher;
    QObject::connect(&shutdownWatcher, &ShutdownSignalWatcher::shutdownRequested, &form,
                     &frmMain::Unload);
    // A desktop session that ends quits the application; save before that happens.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, &frmMain::SaveExitSettings);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, &frmMain::Unload);

    // logind is asked over the system bus once the label is on the screen; the time source's
    // own watch of the wall clock notices a resume meanwhile.
    std::unique_ptr<SleepWatcher> sleepWatcher;
    QObject::connect(&form, &frmMain::startedUp, &form, [&sleepWatcher, &form] {
        sleepWatcher = std::make_unique<SleepWatcher>();
        QObject::connect(sleepWatcher.get(), &SleepWatcher::resumed, &form, &frmMain::TimeChanged);
    });

    form.Load();
    // A start that failed has already been told to the user; there is no loop to quit yet.
    if (form.isUnloaded())
        return 1;
    QObject::connect(&instance, &SingleInstance::showRequested, &form,
                     &frmMain::ShowLabelOnRequest);
    instance.listen();
    g_runningForm = &form;
    std::atexit(saveOnAbruptExit);
    const int code = app.exec();
    g_runningForm = nullptr;
    return code;
}
