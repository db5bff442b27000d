#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// The main window finishes its start-up (the tray icon, the window icon) from the event loop once
// the label's first frame is out; tests that look at those run the loop until then.

/// Runs the event loop until `form` has finished its start-up or was unloaded, for 5 s at most.
template <class Form>
void WaitForStartUp(Form& form) {
    QElapsedTimer waited;
    waited.start();
    while (!form.isStartUpFinished() && !form.isUnloaded() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
