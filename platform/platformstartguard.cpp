/*
 * Queues the log messages that arrive during a guard's life and replays them through the earlier
 * handler when it ends, while a fatal one ends the process at once. Qt takes a plain function as
 * handler, so the state is in globals and only one guard may live at a time.
 */
#include "platform/platformstartguard.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler g_previous = nullptr;
QString g_programName;
std::vector<HeldMessage> g_held;

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        // The context's strings need not outlive this call, so the category is copied.
        g_held.push_back({type, QByteArray(context.category), text});
        return;
    }
    // The only fatal message while the application object is made is the platform's.
    const QString line =
        PlatformStartGuard::NoDisplayLine(g_programName, qEnvironmentVariable("DISPLAY"));
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Returning would let Qt abort. _Exit runs no destructors or exit handlers.
    std::_Exit(1);
}

} // namespace

PlatformStartGuard::PlatformStartGuard(const QString& programName) {
    g_programName = programName;
    g_held.clear();
    g_previous = qInstallMessageHandler(guardHandler);
}

PlatformStartGuard::~PlatformStartGuard() {
    // Restored before the replay, so that a message logged meanwhile cannot grow `g_held` under
    // the loop.
    qInstallMessageHandler(g_previous);
    for (const HeldMessage& m : g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        if (g_previous)
            g_previous(m.type, context, m.text);
    }
    g_held.clear();
}

QString PlatformStartGuard::NoDisplayLine(const QString& programName, const QString& display) {
    if (display.isEmpty())
        return QStringLiteral("%1: no display to show the label on: DISPLAY is not set\n")
            .arg(programName);
    // Both arguments go in at once: a "%2" within the program name stays as it is.
    return QStringLiteral("%1: cannot open the display \"%2\"\n").arg(programName, display);
}
