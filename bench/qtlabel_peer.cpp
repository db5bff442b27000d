// The plain Qt peer of the desktop benches: a frameless, translucent QLabel in Liberation Sans
// 110 showing the time once a second ("clock") or "+7°" ("temp"), as a Qt program would put a
// big text on the desktop without any of the label's own drawing.
//
//   qtlabel_peer clock|temp
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool clock = argc < 2 || std::strcmp(argv[1], "temp") != 0;
    QLabel label;
    label.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    label.setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(110);
    label.setFont(font);
    label.setStyleSheet(QStringLiteral("color: white"));
    label.move(300, 100);
    auto show = [&] {
        label.setText(clock ? QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                            : QStringLiteral("+7°"));
    };
    show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, show);
    tick.start(clock ? 1000 : 20000);
    label.show();
    return app.exec();
}
