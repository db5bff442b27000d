#include "app/snapshotnotice.h"

#include <QDir>

std::optional<TrayNotice> SnapshotNotice::after(const SnapshotResult& result, bool manual) {
    if (result.saved()) {
        m_failureTold = false;
        if (!manual)
            return std::nullopt;
        return TrayNotice{QStringLiteral("Снимок сохранён"), QDir::toNativeSeparators(result.path)};
    }
    if (!result.failed() || (!manual && m_failureTold))
        return std::nullopt;
    m_failureTold = true;
    return TrayNotice{QStringLiteral("Снимок не сохранён"),
                      QDir::toNativeSeparators(result.path) + u'\n' + result.error};
}
