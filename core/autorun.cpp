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

// The string escapes every value of a desktop file has, on top of the Exec quoting; "%" starts a
// field code there and is doubled to stand for itself.
QString escapeValue(const QString& value) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '%': out += QStringLiteral("%%"); break;
        default: out += c;
        }
    }
    return out;
}

// The Exec line of the autostart file as written, or nothing without a file or line.
std::optional<QString> storedCommand() {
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
        if (inEntry && line.startsWith(kExecKey))
            return line.mid(kExecKey.size());
    }
    return std::nullopt;
}

bool writeEntry(const QString& command) {
    const QString file = AutoRunFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quillon\n"
                                        "Comment=Desktop thermometer\n") +
                         kExecKey + command + u'\n' +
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
    return escapeValue(parts.join(u' '));
}

bool IsAutoRunSet(const AppInfo& app) {
    const auto stored = storedCommand();
    return stored && *stored == AutoRunCommand(app);
}

bool ApplyAutoRun(bool enable, const AppInfo& app) {
    const bool present = IsAutoRunSet(app);
    if (enable && !present)
        writeEntry(AutoRunCommand(app));
    if (!enable && present)
        QFile::remove(AutoRunFile());
    const bool recorded = IsAutoRunSet(app);
    WriteAutoRunSetting(recorded);
    return recorded;
}
