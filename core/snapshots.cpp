#include "core/snapshots.h"

#include "core/generalsettings.h"
#include "platform/timesource.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

bool SetSnapshotFolder(SnapshotSettings& s, const QString& path,
                       const QString& snapshotDefaultFolder) {
    // With both the argument and the stored folder empty, the candidate is empty too and the
    // default folder is taken.
    const QString candidate = path.isEmpty() ? s.snapshotFolder : path;
    if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
        s.snapshotFolder = candidate.endsWith(u'/') ? candidate : candidate + u'/';
        return true;
    }
    QDir().mkpath(snapshotDefaultFolder);
    s.snapshotFolder = snapshotDefaultFolder;
    WriteSnapshotSetting(s);
    return false;
}

std::optional<QString> WritableSnapshotFolder(const QString& typed) {
    QString path = typed.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    // Only "~" alone or a leading "~/" is expanded: "~/shots" becomes the home path plus "/shots",
    // while "~abc" stays a relative name.
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    const QFileInfo info(path);
    if (!info.isDir() || !info.isWritable())
        return std::nullopt;
    const QString absolute = info.absoluteFilePath();
    return absolute.endsWith(u'/') ? absolute : absolute + u'/';
}

bool SetTypedSnapshotFolder(SnapshotSettings& s, const QString& typed,
                            const QString& snapshotDefaultFolder) {
    // Blank text selects the current folder, which must then pass the same check as a typed one.
    const QString candidate = typed.trimmed().isEmpty() ? s.snapshotFolder : typed;
    if (const auto folder = WritableSnapshotFolder(candidate)) {
        s.snapshotFolder = *folder;
        return true;
    }
    // Nothing is made here: the default folder is made by the first snapshot that needs it.
    s.snapshotFolder = snapshotDefaultFolder;
    WriteSnapshotSetting(s);
    return false;
}

bool IsSafeSnapshotPrefix(const QString& prefix) {
    if (prefix.contains(u'/') || prefix.contains(u'\\') || prefix.contains(QStringLiteral("..")))
        return false;
    return std::none_of(prefix.begin(), prefix.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

QString NextSnapshotName(SnapshotSettings& s, bool advance, const QDateTime& now) {
    // Whatever put an unsafe prefix into the record, no name made of it leaves the folder.
    if (!IsSafeSnapshotPrefix(s.snapshotPrefix))
        s.snapshotPrefix = kDefaultSnapshotPrefix;
    QString variable;
    switch (s.snapshotNaming) {
    case 0:
        if (s.snapshotPrefix.isEmpty())
            s.snapshotPrefix = kDefaultSnapshotPrefix;
        break;
    case 2: variable = now.toString(QStringLiteral("dd_MM_yyyy__HH_mm_ss")); break;
    case 3: {
        variable = QStringLiteral("%1").arg(s.snapshotCounter, 4, 10, QLatin1Char('0'));
        const int following = s.snapshotCounter < 9999 ? s.snapshotCounter + 1 : 0;
        if (advance)
            s.snapshotCounter = following;
        break;
    }
    default: variable = now.toString(QStringLiteral("yyyy_MM_dd__HH_mm_ss")); break;
    }
    return s.snapshotPrefix + variable + QStringLiteral(".png");
}

SnapshotScheduler::SnapshotScheduler(TimeSource& time, SnapshotSettings& settings,
                                     std::function<void()> takeSnapshot)
    : m_settings(settings), m_takeSnapshot(std::move(takeSnapshot)), m_timer(time.createTimer()) {
    m_timer->setInterval(1000);
    m_timer->setHandler([this] { tick(); });
}

// Defined here because unique_ptr needs the complete Timer type to delete it, and the header only
// forward-declares Timer.
SnapshotScheduler::~SnapshotScheduler() = default;

void SnapshotScheduler::ScrTimerSet(bool fAct) {
    m_timer->setEnabled(false);
    if (fAct && m_settings.snapshotAuto == 1) {
        m_countdown =
            std::clamp(m_settings.snapshotMinutes, kSnapshotMinutesMin, kSnapshotMinutesMax) * 60;
        m_timer->setEnabled(true);
    }
}

bool SnapshotScheduler::isRunning() const {
    return m_timer->isEnabled();
}

void SnapshotScheduler::takeSnapshot() {
    if (m_takeSnapshot)
        m_takeSnapshot();
}

void SnapshotScheduler::mnuScrShort() {
    takeSnapshot();
    // Written after the callback, so a counter that it moved on is stored with its new value.
    if (m_settings.snapshotKeepCounter == 1 && m_settings.snapshotNaming == 3)
        WriteSnapshotSetting(m_settings);
}

void SnapshotScheduler::tick() {
    m_countdown -= 1;
    if (m_countdown < 1) {
        mnuScrShort();
        // Restarting this way rereads the settings: a changed period applies from here, and if
        // periodic saving was switched off the timer stays stopped.
        ScrTimerSet(true);
    }
}
