// Writes settings of a settings file through the program's own settings layer.
//
//   settingswriter_helper FILE
//     writes one setting over and over until it is killed: the fault tests kill it at random
//     moments and look at what is left.
//   settingswriter_helper FILE PREFIX COUNT
//     writes PREFIX0 .. PREFIX<COUNT-1> once each, as another copy does the same with another
//     prefix; prints the name of every write that reported a failure, and ends.
#include "core/settings.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4)
        return 2;
    SetSettingsFile(QString::fromLocal8Bit(argv[1]));
    if (argc == 4) {
        const QString prefix = QString::fromLocal8Bit(argv[2]);
        const int count = QString::fromLocal8Bit(argv[3]).toInt();
        for (int i = 0; i < count; ++i) {
            const QString key = prefix + QString::number(i);
            if (!WriteGeneralValue(key, QString::number(i)))
                std::printf("%s\n", qPrintable(key));
        }
        return 0;
    }
    for (qint64 i = 1;; ++i) {
        // Odd and even values differ in length, so that the file grows and shrinks.
        const QString value = QString::number(i) + (i % 2 ? QString(40, u'x') : QString());
        WriteGeneralValue(QStringLiteral("Counter"), value);
    }
}
