// Writes readings into a readings file as fast as it can, as a copy of the program would at its
// pace: readingswriter_helper FILE COUNT SERVER. Prints "written W skipped S" at the end.
#include "readings/readingsstore.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const long count = std::atol(argv[2]);
    const QString server = QString::fromLocal8Bit(argv[3]);
    ReadingsStore store(file);
    // Every reading is a new row, after the last one kept.
    const auto last = store.latest();
    const qint64 t = last ? last->time + 1 : QDateTime::currentSecsSinceEpoch() - 86400;
    long written = 0;
    long skipped = 0;
    for (long i = 0; i < count; ++i) {
        const auto r = store.record({t + i, double(i % 300) / 10, double(i % 300) / 10, server});
        if (r == ReadingsStore::WriteResult::Written)
            ++written;
        else if (r == ReadingsStore::WriteResult::Skipped)
            ++skipped;
        if (i == 0) {
            // The first row is in: whoever waits for the file to exist may start now.
            std::printf("started\n");
            std::fflush(stdout);
        }
    }
    std::printf("written %ld skipped %ld\n", written, skipped);
    return 0;
}
