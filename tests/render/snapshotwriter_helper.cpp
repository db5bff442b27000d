// Saves one snapshot through the program's own snapshot writer and says what became of it, so
// that the fault tests can run it where the process itself must be limited: a largest file size
// (a disk that fills up under the writer), another user, a folder with a FIFO in it.
//
//   snapshotwriter_helper FOLDER NAME counted|replace [FILE-SIZE-LIMIT]
//
// Prints "saved", "failed" or "none", a tab, the path, a tab and the reason; the counted names
// are NAME0001.png, NAME0002.png and so on.
#include "render/labelsnapshot.h"

#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const bool counted = qstrcmp(argv[3], "counted") == 0;
    if (argc == 5) {
        // Beyond the limit a write fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = std::strtoull(argv[4], nullptr, 10);
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 3;
    }
    // Noise, so that the PNG is far larger than a file-size limit of a few kilobytes.
    QImage picture(256, 128, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator noise(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, 0xFF000000u | (noise.generate() & 0xFFFFFF));
    int number = 0;
    SnapshotTarget target;
    target.folder = folder;
    target.newNamesOnly = counted;
    target.nextName = [&] {
        return counted ? name + QStringLiteral("%1.png").arg(++number, 4, 10, QLatin1Char('0'))
                       : name;
    };
    const SnapshotResult r = SaveLabelSnapshot(picture, 256, 128, 0, target);
    const char* status = r.saved() ? "saved" : r.failed() ? "failed" : "none";
    std::printf("%s\t%s\t%s\n", status, r.path.toLocal8Bit().constData(),
                r.error.toUtf8().constData());
    return 0;
}
