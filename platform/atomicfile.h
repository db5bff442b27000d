#pragma once

#include <QByteArray>
#include <QString>

/// Replaces the file at `path` with `bytes` atomically: the bytes go to an unnamed file in the
/// same folder, are forced to the disk, get the name AtomicWriteTemporaryName(path) and are
/// renamed over the old file. A process killed at any moment leaves the old or the new file whole
/// (and at worst, killed between naming and renaming, the temporary name, which the next write
/// removes). Returns false when that failed; the old file is then unchanged and no temporary file
/// is left behind. A file the user cannot write is not replaced. In a folder that cannot be
/// written, a file that can is rewritten in place, with its space reserved first so that a full
/// disk fails the write before the old contents are touched.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

/// The name the new contents carry for a moment before they replace `path`.
QString AtomicWriteTemporaryName(const QString& path);

/// Removes what a writer killed between naming and renaming left for `path` (the program does
/// this at start-up; every write does it as well).
void RemoveInterruptedAtomicWrite(const QString& path);

/// Test hook: the following writes fail after this many bytes of the new file were written
/// (negative: no failure). Lets tests show that a failed write leaves the old file intact.
void SetAtomicWriteFailureForTesting(qint64 failAfterBytes);
