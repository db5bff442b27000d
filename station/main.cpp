// quillon-station: a small temperature server for the Quillon client.
#include "station/stationapp.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-station"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    return RunStation(app.arguments().mid(1));
}
