#include "app/frmmain.h"
#include "app/messageboxes.h"
#include "app/shutdownsignals.h"
#include "platform/timesource.h"
#include "render/labelrenderer.h"

#include <QApplication>
#include <QFile>

int main(int argc, char** argv) {
    // With TZ unset the C library checks /etc/localtime again on every local-time conversion,
    // which the clock makes several times a second; naming that file lets it keep what it has
    // read (daylight-saving rules are in the file). A zone chosen while the program runs is
    // then seen at its next start.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    // The label is small; one thread blends it faster than the global pool's wake-ups allow.
    UseSingleThreadedRaster();
    // The label and the tray icon are the program; closing a dialog must not end it.
    app.setQuitOnLastWindowClosed(false);
    InstallWidgetMessageBoxes();

    frmMain form(AppInfo::fromRunningProcess(), systemTimeSource());
    QObject::connect(&form, &frmMain::unloaded, &app, &QCoreApplication::quit);

    ShutdownSignalWatcher shutdownWatcher;
    QObject::connect(&shutdownWatcher, &ShutdownSignalWatcher::shutdownRequested, &form,
                     &frmMain::Unload);
    // A desktop session that ends quits the application; save before that happens.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, &frmMain::SaveExitSettings);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, &frmMain::Unload);

    form.Load();
    return app.exec();
}
