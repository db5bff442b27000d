#pragma once

#include <QApplication>

// The application objects of the test programs. Widget tests call widgetTestApp() before they
// make a widget; the drawing tests that need fonts and the raster engine but no widgets link
// quillon_testguiapp (guiapplication.cpp), which holds a QGuiApplication for their whole run.

/// One application object per test program, created on first use and left to the process end:
/// destroying it from a static destructor races with Qt's own global clean-up.
inline QApplication& widgetTestApp() {
    // Whatever reads the session's languages (QLocale::uiLanguages()) finds the one the tests
    // expect, not the machine's.
    static const bool russian = qputenv("LANGUAGE", "ru");
    (void)russian;
    static int argc = 1;
    static char name[] = "quillon_widget_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}
