#include "platform/profilefile.h"

#include "platform/atomicfile.h"
#include "platform/cp1251.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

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

// The file's lines without their line ends; a missing file has none.
std::optional<QStringList> readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = fromCp1251(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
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

bool writeLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += toCp1251(line);
        bytes += "\r\n";
    }
    return WriteFileAtomically(path, bytes);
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
    const auto lines = readLines(file);
    if (!lines)
        return std::nullopt;
    const auto index = findKeyLine(*lines, section, key);
    if (!index)
        return std::nullopt;
    return keyLine((*lines)[*index])->value;
}

bool DeleteProfileKey(const QString& file, const QString& section, const QString& key) {
    auto lines = readLines(file);
    if (!lines)
        return false;
    const auto index = findKeyLine(*lines, section, key);
    if (!index)
        return false;
    lines->removeAt(*index);
    return writeLines(file, *lines);
}

QString ReadProfileString(const QString& file, const QString& section, const QString& key,
                          const QString& defaultValue, int bufferSize) {
    const qsizetype limit = bufferSize > 0 ? bufferSize - 1 : 0;
    return ReadProfileValue(file, section, key).value_or(defaultValue).left(limit);
}

bool WriteProfileString(const QString& file, const QString& section, const QString& key,
                        const QString& value) {
    const auto stored = readLines(file);
    // A file that is there but cannot be read must not be replaced by one holding only this key.
    if (!stored && QFileInfo::exists(file))
        return false;
    QStringList lines = stored.value_or(QStringList{});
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
                return writeLines(file, lines);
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
    return writeLines(file, lines);
}
