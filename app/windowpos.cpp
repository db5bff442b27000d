#include "app/windowpos.h"

#include "core/settings.h"

#include <QStringList>
#include <QWidget>

QString WindowPosText(const QWidget& window) {
    return QStringLiteral("%1|%2").arg(window.x()).arg(window.y());
}

void SaveWindowPos(const QString& key, const QWidget& window) {
    WriteGeneralValue(key, WindowPosText(window));
}

void RestoreWindowPos(const QString& key, QWidget& window) {
    const QStringList fields = ReadGeneralValue(key, WindowPosText(window)).split(u'|');
    if (fields.size() < 2)
        return;
    const auto left = StrictInt(fields[0]);
    const auto top = StrictInt(fields[1]);
    if (left && top)
        window.move(*left, *top);
}
