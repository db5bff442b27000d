#include "core/autorun.h"

#include "core/generalsettings.h"
#include "platform/atomicfile.h"
#include "platform/registry.h"
#include "platform/writelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString kExecKey = QStringLiteral("Exec=");
const QString kTryExecKey = QStringLiteral("TryExec=");

// One argument in double quotes; inside them the Desktop Entry rules escape ", `, $ and \.
QString quoteArgument(const QString& arg) {
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// The string escapes every value of a desktop file has; on the Exec line, on top of its quoting,
// "%" starts a field code and is doubled to stand for itself.
QString escapeValue(const QString& value, bool fieldCodes) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '%': out += fieldCodes ? QStringLiteral("%%") : QStringLiteral("%"); break;
        default: out += c;
        }
    }
    return out;
}

// The value of `key` ("Exec=") in the autostart file as written, or nothing without a file or
// line.
std::optional<QString> storedValue(const QString& key) {
    QFile f(AutoRunFile());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    bool inEntry = false;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(key))
            return line.mid(key.size());
    }
    return std::nullopt;
}

bool writeEntry(const QString& command, const QString& tryExec) {
    const QString file = AutoRunFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quillon\n"
                                        "Comment=Desktop thermometer\n") +
                         kExecKey + command + u'\n' +
                         // An entry left behind when the program is removed (a package purged,
                         // a portable folder deleted) is then skipped at login instead of failing.
                         kTryExecKey + tryExec + u'\n' +
                         QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    // In its turn, so that what a killed writer left beside it can be cleared.
    const FolderWriteLock lock(file);
    return WriteFileAtomically(file, text.toUtf8(), lock.held());
}

} // namespace

QString AutoRunFile() {
    return UserConfigFolder() + QStringLiteral("autostart/Quillon2.desktop");
}

QString AutoRunCommand(const AppInfo& app) {
    QStringList parts{quoteArgument(app.exePath)};
    for (const QString& arg : app.arguments)
        parts.append(quoteArgument(arg));
    return escapeValue(parts.join(u' '), true);
}

bool IsAutoRunSet(const AppInfo& app) {
    const auto stored = storedValue(kExecKey);
    return stored && *stored == AutoRunCommand(app);
}

bool ApplyAutoRun(bool enable, const AppInfo& app) {
    const bool present = IsAutoRunSet(app);
    // An entry of an older version, written without TryExec, is written anew.
    const QString tryExec = escapeValue(app.exePath, false);
    if (enable && (!present || storedValue(kTryExecKey) != tryExec))
        writeEntry(AutoRunCommand(app), tryExec);
    if (!enable && present)
        QFile::remove(AutoRunFile());
    const bool recorded = IsAutoRunSet(app);
    WriteAutoRunSetting(recorded);
    return recorded;
}
