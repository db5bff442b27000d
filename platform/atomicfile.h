#pragma once

#include <QByteArray>
#include <QString>

/// Replaces the file at `path` with `bytes` atomically: the bytes go to an unnamed file in the
/// same folder, are forced to the disk, get a temporary name of their own (see
/// IsAtomicWriteTemporaryName) and are renamed over the old file. A process killed at any moment
/// leaves the old or the new file whole (and at worst, killed between naming and renaming, the
/// temporary name, which a later write removes). Returns false when that failed; the old file is
/// then unchanged and no temporary file is left behind. A file the user cannot write is not
/// replaced. In a folder that cannot be written, a file that can is rewritten in place, with its
/// space reserved first so that a full disk fails the write before the old contents are touched.
/// A symbolic link (or a chain of them) is written through: the file it ends at is replaced in
/// its own folder and the link stays. `clearLeftovers` removes the temporary names that killed
/// writers left beside the file; only a caller holding the folder's FolderWriteLock may ask for
/// that, since without it another writer's name could be among them.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, bool clearLeftovers = false);

/// The file a write of `path` replaces: `path` with every symbolic link on the way to the last
/// component followed (relative links from their own folder). Empty for a loop of links.
QString AtomicWriteTarget(const QString& path);

/// Whether `fileName` (a name in the folder of `path`'s target) is a temporary name of a write
/// of `path`: "NAME.new" (as older copies of the program named it) or "NAME.new-" and more.
bool IsAtomicWriteTemporaryName(const QString& path, const QString& fileName);

/// Removes what writers killed between naming and renaming left for `path` (the program does
/// this at start-up, under the folder's FolderWriteLock).
void RemoveInterruptedAtomicWrite(const QString& path);

/// Test hook: the following writes fail after this many bytes of the new file were written
/// (negative: no failure). Lets tests show that a failed write leaves the old file intact.
void SetAtomicWriteFailureForTesting(qint64 failAfterBytes);
