// The floor of the start-up bench: the smallest Qt Widgets program that puts a window with
// content on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 100);
    window.show();
    return app.exec();
}
