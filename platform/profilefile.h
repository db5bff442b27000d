#pragma once

#include <QString>

#include <optional>

// An INI-style profile file with the semantics of Windows profile files:
//  - section and key names match without regard to case;
//  - blanks around keys and values are trimmed, and one pair of quotes around a value removed;
//  - a read falls back to the default when the file, the section or the key is missing, and is
//    cut to bufferSize - 1 characters (the terminator took the last place of the buffer);
//  - a write creates the file, the section and the key as needed and replaces an existing value
//    in place, keeping every other line as it was.
// The file is Windows-1251 on disk with CRLF line ends, as the program always wrote it; files with
// bare LF read just as well. Every write replaces the whole file atomically (temporary file in the
// same folder, then rename), so an interrupted write leaves the previous file intact.
// A file that has not changed for a few seconds is read once: later reads stat it and, while its
// inode, size and times are the same, answer from the lines read (the reading of every poll goes
// through its file three times).
// What stands at the path is opened without waiting and read up to a bound: a FIFO, a device, a
// link to /dev/zero or a file beyond kMaxProfileFileBytes is damaged. Its reads give the
// defaults, its writes are refused so that it is never replaced by the little a write knows, and
// the log names it once. A symbolic link is written through to the file it ends at.
// Writers of one folder take turns (platform/writelock.h), and each reads the file under its
// turn, so that two programs writing different keys both keep theirs.

/// A settings file larger than this is not one the program wrote: damaged.
inline constexpr qint64 kMaxProfileFileBytes = 16LL * 1024 * 1024;

/// Reads `key` of `section`; returns `defaultValue` when it is missing. The result (or the
/// default) is cut to `bufferSize` - 1 characters.
QString ReadProfileString(const QString& file, const QString& section, const QString& key,
                          const QString& defaultValue, int bufferSize);

/// Writes `key` = `value` in `section`. Returns false when the file could not be replaced, or
/// exists but cannot be read or is damaged, or when the section, key or value holds CR, LF or NUL
/// (which would write lines of its own; said once in the log); the old file is then unchanged.
bool WriteProfileString(const QString& file, const QString& section, const QString& key,
                        const QString& value);

/// Reads `key` of `section` whole; nothing when the file, the section or the key is missing.
/// Unlike ReadProfileString this tells a missing key from an empty value.
std::optional<QString> ReadProfileValue(const QString& file, const QString& section,
                                        const QString& key);

/// Removes `key` from `section`. Returns false when the key was not there or the file could not
/// be replaced; the old file is then unchanged.
bool DeleteProfileKey(const QString& file, const QString& section, const QString& key);

/// Moves the clock the read files are aged by `seconds` ahead, so that a test's file written a
/// moment ago counts as settled; 0 puts it back.
void SetProfileFileClockAheadForTesting(int seconds);
