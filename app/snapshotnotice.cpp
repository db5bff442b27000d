/*
 * Decides whether a finished snapshot deserves a tray balloon, remembering between calls whether a
 * failure was already told.
 */
#include "app/snapshotnotice.h"

#include <QCoreApplication>
#include <QDir>

std::optional<TrayNotice> SnapshotNotice::after(const SnapshotResult& result, bool manual) {
    if (result.saved()) {
        m_failureTold = false;
        if (!manual)
            return std::nullopt;
        return TrayNotice{QCoreApplication::translate("SnapshotNotice", "Снимок сохранён"),
                          QDir::toNativeSeparators(result.path)};
    }
    if (!result.failed() || (!manual && m_failureTold))
        return std::nullopt;
    // A manual failure sets this too, so a periodic one right after it stays quiet.
    m_failureTold = true;
    return TrayNotice{QCoreApplication::translate("SnapshotNotice", "Снимок не сохранён"),
                      QDir::toNativeSeparators(result.path) + u'\n' + result.error};
}
