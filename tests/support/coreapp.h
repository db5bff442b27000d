#pragma once

#include <QCoreApplication>

/// The one application object of a test program without a GUI, made by the first test that
/// needs an event loop and left to the process end.
inline QCoreApplication& coreTestApp() {
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "quillon_core_test";
    static char* argv[] = {name, nullptr};
    return *new QCoreApplication(argc, argv);
}
