#pragma once

#include <QString>
#include <QStringList>

// Without a settings file the program asks the servers built into it; a first start is tried
// only when those are on this computer.
inline bool builtInServersAreLocal() {
    for (QString item : QStringLiteral(QUILLON_INTERNET_SERVERS).split(u',')) {
        item = item.trimmed().section(u':', 0, 0);
        if (item != QStringLiteral("localhost") && !item.startsWith(QStringLiteral("127.")))
            return false;
    }
    return true;
}
