#include "platform/profilefile.h"

#include "platform/atomicfile.h"
#include "platform/cp1251.h"
#include "platform/oncepername.h"
#include "platform/writelock.h"

#include <QFile>
#include <QStringList>
#include <QtDebug>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace {

QString trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin).toString();
}

QString unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::atomic<int> clockAhead{0}; // seconds, for tests

// Whether a file last changed at `changed` can change again without its times moving: file
// systems keep times in coarse steps, so a write in place of the same size a moment after
// another can leave them as they were. Two seconds on, any later write moves them.
bool recentlyChanged(const struct stat& changed) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += clockAhead.load();
    const auto latest = std::max(changed.st_mtim.tv_sec, changed.st_ctim.tv_sec);
    return now.tv_sec - latest < 2;
}

// The lines of the files read last, with what stat said of each file then. The reading of
// every poll reads its file three times over; a file whose identity, size and times are those
// it had when it was read holds the same lines (a replacement by rename is a new inode, a
// write in place moves its times).
class ReadFiles {
public:
    std::optional<QStringList> find(const QString& path, const struct stat& now) {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries)
            if (e.path == path && sameFile(e.seen, now))
                return e.lines;
        return std::nullopt;
    }
    void keep(const QString& path, const struct stat& seen, const QStringList& lines) {
        std::lock_guard lock(m_mutex);
        forgetLocked(path);
        if (m_entries.size() >= kKept)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({path, seen, lines});
    }
    void forget(const QString& path) {
        std::lock_guard lock(m_mutex);
        forgetLocked(path);
    }

private:
    static constexpr size_t kKept = 4;
    struct Entry {
        QString path;
        struct stat seen;
        QStringList lines;
    };
    void forgetLocked(const QString& path) {
        std::erase_if(m_entries, [&](const Entry& e) { return e.path == path; });
    }
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

ReadFiles& readFiles() {
    static ReadFiles files;
    return files;
}

// What a read of a profile file found.
struct StoredLines {
    enum State {
        Absent,     ///< no file there: reads give defaults, a write creates it
        Read,       ///< `lines` hold it
        Unreadable, ///< there, but it may not be read: a write must not replace it with one key
        Damaged,    ///< not an ordinary file of at most kMaxProfileFileBytes: left alone
    };
    State state = Absent;
    QStringList lines;
};

// Said once for each file a run: the reads go on with defaults, and a write refused because
// of it is told by whoever asked for the write.
void noteDamagedFile(const QString& path, const char* why) {
    static OncePerName told;
    if (!told.first(path))
        return;
    qWarning().noquote() << "Quillon:" << path << why
                         << "- its settings are not read and the program does not write over it";
}

// Reads the whole file from `fd`, at most kMaxProfileFileBytes; nothing when there is more.
std::optional<QByteArray> readBounded(int fd) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        if (bytes.size() + n > kMaxProfileFileBytes)
            return std::nullopt;
        bytes.append(buffer, n);
    }
}

// The file's lines without their line ends. Whatever stands at the path, the read neither
// waits (a FIFO would until a writer came) nor takes more than the bound (a link to /dev/zero).
StoredLines readLines(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat before {};
    const bool regular = ::stat(encoded.constData(), &before) == 0 && S_ISREG(before.st_mode);
    if (regular)
        if (auto lines = readFiles().find(path, before))
            return {StoredLines::Read, *lines};
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        // A socket cannot be opened at all; anything else refused is the user's file.
        return {errno == ENXIO ? StoredLines::Damaged : StoredLines::Unreadable, {}};
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return {StoredLines::Unreadable, {}};
    if (!S_ISREG(opened.st_mode)) {
        noteDamagedFile(path, "is not an ordinary file");
        return {StoredLines::Damaged, {}};
    }
    const auto bytes = opened.st_size > kMaxProfileFileBytes ? std::nullopt : readBounded(fd);
    if (!bytes) {
        noteDamagedFile(path, "is larger than 16 MB");
        return {StoredLines::Damaged, {}};
    }
    QString text = fromCp1251(*bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    // Kept only when the file read is still the one stat saw before, and has been for a while.
    struct stat after {};
    if (regular && ::fstat(fd, &after) == 0 && sameFile(before, after) && !recentlyChanged(after))
        readFiles().keep(path, before, lines);
    return {StoredLines::Read, lines};
}

std::optional<QString> sectionName(const QString& line) {
    const QString t = trimBlanks(line);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0)
            return trimBlanks(QStringView(t).mid(1, close - 1));
    }
    return std::nullopt;
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyLine(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const QString key = trimBlanks(QStringView(line).left(eq));
    if (key.isEmpty() || key.startsWith(u';'))
        return std::nullopt;
    return KeyLine{key, unquote(trimBlanks(QStringView(line).mid(eq + 1)))};
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool holdsLineBreakOrNul(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

// Told once a run: a caller that lets such a text through is a fault to find, not a state for
// the user to act on, and a flood of them must not flood the log.
void noteRefusedText(const QString& file, const QString& section, const QString& key) {
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    qWarning().noquote() << "Quillon: refused to write a line break or NUL into" << file << "["
                         << section.left(40) << "]" << key.left(40);
}

bool writeLines(const QString& path, const QStringList& lines, bool clearLeftovers) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += toCp1251(line);
        bytes += "\r\n";
    }
    readFiles().forget(path);
    return WriteFileAtomically(path, bytes, clearLeftovers);
}

// Index of the line holding `key` of `section`, if there is one.
std::optional<qsizetype> findKeyLine(const QStringList& lines, const QString& section,
                                     const QString& key) {
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = keyLine(lines[i]); kv && sameName(kv->key, key))
            return i;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> ReadProfileValue(const QString& file, const QString& section,
                                        const QString& key) {
    const StoredLines stored = readLines(file);
    const auto index = findKeyLine(stored.lines, section, key);
    if (!index)
        return std::nullopt;
    return keyLine(stored.lines[*index])->value;
}

bool DeleteProfileKey(const QString& file, const QString& section, const QString& key) {
    const FolderWriteLock lock(AtomicWriteTarget(file));
    StoredLines stored = readLines(file);
    if (stored.state != StoredLines::Read)
        return false;
    const auto index = findKeyLine(stored.lines, section, key);
    if (!index)
        return false;
    stored.lines.removeAt(*index);
    return writeLines(file, stored.lines, lock.held());
}

QString ReadProfileString(const QString& file, const QString& section, const QString& key,
                          const QString& defaultValue, int bufferSize) {
    const qsizetype limit = bufferSize > 0 ? bufferSize - 1 : 0;
    return ReadProfileValue(file, section, key).value_or(defaultValue).left(limit);
}

bool WriteProfileString(const QString& file, const QString& section, const QString& key,
                        const QString& value) {
    // A line break in any part would write lines of the caller's text's choosing (a section and
    // keys of its own); NUL ends the text for other readers of the file.
    if (holdsLineBreakOrNul(section) || holdsLineBreakOrNul(key) || holdsLineBreakOrNul(value)) {
        noteRefusedText(file, section, key);
        return false;
    }
    // Read under the lock: another writer's key that went in a moment ago stays.
    const FolderWriteLock lock(AtomicWriteTarget(file));
    const StoredLines stored = readLines(file);
    // A file that is there but cannot be read must not be replaced by one holding only this key,
    // nor a damaged one by what little of it this write knows.
    if (stored.state == StoredLines::Unreadable || stored.state == StoredLines::Damaged)
        return false;
    QStringList lines = stored.lines;
    const QString newLine = key + u'=' + value;

    qsizetype sectionStart = -1; // index of the header line
    qsizetype lastKeyInSection = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (sectionStart >= 0)
                break; // left the section without finding the key
            if (sameName(*name, section)) {
                sectionStart = i;
                lastKeyInSection = i;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (const auto kv = keyLine(lines[i])) {
            if (sameName(kv->key, key)) {
                lines[i] = kv->key + u'=' + value; // keep the stored spelling of the key
                return writeLines(file, lines, lock.held());
            }
            lastKeyInSection = i;
        }
    }

    if (sectionStart < 0) {
        lines.append(u'[' + section + u']');
        lines.append(newLine);
    } else {
        lines.insert(lastKeyInSection + 1, newLine);
    }
    return writeLines(file, lines, lock.held());
}

void SetProfileFileClockAheadForTesting(int seconds) {
    clockAhead = seconds;
}
