#include "platform/atomicfile.h"

#include <QSaveFile>

namespace {
qint64 g_failAfterBytes = -1;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const bool injectFailure = g_failAfterBytes >= 0 && g_failAfterBytes < bytes.size();
    const QByteArray written = injectFailure ? bytes.left(g_failAfterBytes) : bytes;
    if (out.write(written) != written.size() || injectFailure) {
        out.cancelWriting();
        out.commit(); // discards the temporary file
        return false;
    }
    return out.commit();
}

void SetAtomicWriteFailureForTesting(qint64 failAfterBytes) {
    g_failAfterBytes = failAfterBytes;
}
