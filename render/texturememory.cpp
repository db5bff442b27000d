/*
 * Keeps one running sum of the bytes held by all shares. A share's own count and the sum change
 * together under one mutex, so the sum stays equal to what the shares hold.
 */
#include "render/texturememory.h"

#include "platform/oncepername.h"

#include <QMutex>
#include <QSet>

#include <atomic>

namespace {

QMutex g_mutex;
qint64 g_inUse = 0;
// Atomic because take() reads it while already holding g_mutex.
std::atomic<qint64> g_limit{0};

} // namespace

qint64 TextureMemoryLimit() {
    const qint64 limit = g_limit.load();
    return limit > 0 ? limit : kMaxTextureMemoryBytes;
}

bool TextureMemoryShare::take(qint64 bytes) {
    QMutexLocker lock(&g_mutex);
    // The old share goes back first: 100 MB growing to 200 MB is weighed as 200 against the
    // others, not 300.
    g_inUse -= m_bytes;
    m_bytes = 0;
    if (bytes < 0 || g_inUse + bytes > TextureMemoryLimit())
        return false;
    g_inUse += bytes;
    m_bytes = bytes;
    return true;
}

void TextureMemoryShare::release() {
    QMutexLocker lock(&g_mutex);
    g_inUse -= m_bytes;
    m_bytes = 0;
}

qint64 TextureMemoryInUse() {
    QMutexLocker lock(&g_mutex);
    return g_inUse;
}

void SetTextureMemoryLimitForTesting(qint64 bytes) {
    g_limit = bytes;
}

void ReportTextureBeyondMemory(const QString& name, qint64 bytes) {
    static OncePerName reported;
    if (!reported.first(name))
        return;
    constexpr double kMB = 1024.0 * 1024.0;
    qWarning("Texture %s is not painted: its %.1f MB of pixels would take the textures in use "
             "beyond %.1f MB",
             qUtf8Printable(name), double(bytes) / kMB, double(TextureMemoryLimit()) / kMB);
}
