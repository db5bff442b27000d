#pragma once

#include <QByteArray>
#include <QString>

/// Replaces the file at `path` with `bytes` atomically: the bytes go to a temporary file in the
/// same folder, which is then renamed over the old one. Returns false when that failed; the old
/// file is then unchanged and no temporary file is left behind.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

/// Test hook: the following writes fail after this many bytes of the new file were written
/// (negative: no failure). Lets tests show that a failed write leaves the old file intact.
void SetAtomicWriteFailureForTesting(qint64 failAfterBytes);
