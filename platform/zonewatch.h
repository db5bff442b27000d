#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Watches a time-zone file and the folder it is in (a new zone is usually a new link or file
// put in the old one's place by a rename) and says whether either changed since last asked.
// Events of other entries of the folder are read and dropped.
class ZoneFileWatch final : public QObject {
public:
    explicit ZoneFileWatch(const QString& path, QObject* parent = nullptr);
    ~ZoneFileWatch() override;

    /// Whether the watch is in place (inotify there, the folder watchable).
    bool working() const { return m_notifier != nullptr; }
    /// Whether the zone may have changed since the last call; true on the first.
    bool takeChange();

private:
    void watchFile();
    void readEvents();

    int m_fd = -1;
    int m_fileWatch = -1;
    QString m_path;
    QByteArray m_name;
    QSocketNotifier* m_notifier = nullptr;
    bool m_changed = true;
};
