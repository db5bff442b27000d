// Writes one setting of a settings file over and over through the program's own settings layer,
// until it is killed: the fault tests kill it at random moments and look at what is left.
//
//   settingswriter_helper FILE
#include "core/settings.h"

#include <QCoreApplication>
#include <QString>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    SetSettingsFile(QString::fromLocal8Bit(argv[1]));
    for (qint64 i = 1;; ++i) {
        // Odd and even values differ in length, so that the file grows and shrinks.
        const QString value = QString::number(i) + (i % 2 ? QString(40, u'x') : QString());
        WriteGeneralValue(QStringLiteral("Counter"), value);
    }
}
