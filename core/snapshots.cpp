#include "core/snapshots.h"

#include "core/settings.h"
#include "platform/timesource.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kKey = QStringLiteral("ScrShot");
const QString kDefaultPrefix = QStringLiteral("ZqScr_");

int fieldOr(const QStringList& f, int i, int fallback) {
    if (i >= f.size())
        return fallback;
    return StrictInt(f[i]).value_or(fallback);
}

} // namespace

SnapshotSettings LoadSnapshotSettings(const QString& snapshotDefaultFolder) {
    const QString stored = ReadGeneralValue(kKey, snapshotDefaultFolder + QStringLiteral("|0|5|") +
                                                      kDefaultPrefix + QStringLiteral("|1|0|0"));
    const QStringList f = stored.split(u'|');
    SnapshotSettings s;
    s.snapshotFolder = f.value(0);
    s.snapshotAuto = fieldOr(f, 1, 0);
    s.snapshotMinutes = fieldOr(f, 2, 5);
    s.snapshotPrefix = f.size() > 3 ? f[3] : kDefaultPrefix;
    s.snapshotNaming = fieldOr(f, 4, 1);
    s.snapshotKeepCounter = fieldOr(f, 6, 0);
    const int counter = fieldOr(f, 5, 0);
    s.snapshotCounter = s.snapshotKeepCounter == 1 && counter >= 0 && counter <= 9999 ? counter : 0;
    return s;
}

void SaveSnapshotSettings(const SnapshotSettings& s) {
    WriteGeneralValue(kKey, QStringList{s.snapshotFolder, QString::number(s.snapshotAuto),
                                        QString::number(s.snapshotMinutes), s.snapshotPrefix,
                                        QString::number(s.snapshotNaming),
                                        QString::number(s.snapshotCounter),
                                        QString::number(s.snapshotKeepCounter)}
                                .join(u'|'));
}

bool SetSnapshotFolder(SnapshotSettings& s, const QString& path,
                       const QString& snapshotDefaultFolder) {
    const QString candidate = path.isEmpty() ? s.snapshotFolder : path;
    if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
        s.snapshotFolder = candidate.endsWith(u'/') ? candidate : candidate + u'/';
        return true;
    }
    QDir().mkpath(snapshotDefaultFolder);
    s.snapshotFolder = snapshotDefaultFolder;
    SaveSnapshotSettings(s);
    return false;
}

std::optional<QString> WritableSnapshotFolder(const QString& typed) {
    QString path = typed.trimmed();
    if (path.isEmpty())
        return std::nullopt;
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
    const QString candidate = typed.trimmed().isEmpty() ? s.snapshotFolder : typed;
    if (const auto folder = WritableSnapshotFolder(candidate)) {
        s.snapshotFolder = *folder;
        return true;
    }
    QDir().mkpath(snapshotDefaultFolder);
    s.snapshotFolder = snapshotDefaultFolder;
    SaveSnapshotSettings(s);
    return false;
}

QString NextSnapshotName(SnapshotSettings& s, bool advance, const QDateTime& now) {
    QString variable;
    switch (s.snapshotNaming) {
    case 0:
        if (s.snapshotPrefix.isEmpty())
            s.snapshotPrefix = kDefaultPrefix;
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

SnapshotScheduler::~SnapshotScheduler() = default;

void SnapshotScheduler::ScrTimerSet(bool fAct) {
    m_timer->setEnabled(false);
    if (fAct && m_settings.snapshotAuto == 1) {
        m_countdown = m_settings.snapshotMinutes * 60;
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
    if (m_settings.snapshotKeepCounter == 1 && m_settings.snapshotNaming == 3)
        SaveSnapshotSettings(m_settings);
}

void SnapshotScheduler::tick() {
    m_countdown -= 1;
    if (m_countdown < 1) {
        mnuScrShort();
        ScrTimerSet(true);
    }
}
