#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Tells when the configuration file has changed, so that a running station (the user unit)
// takes up what `quillon-station --city X --save` wrote without a restart. The folder is
// watched as well: an editor or QSettings replaces the file, and it may not exist yet. The folder
// is the client's too, whose files change all day; only a change of this file counts.
class ConfigWatch : public QObject {
    Q_OBJECT
public:
    explicit ConfigWatch(const QString& path, QObject* parent = nullptr);

signals:
    /// The file changed, appeared or went away (once for a burst of changes).
    void changed();

private:
    void rearm();
    QString signature() const;

    QString m_path;
    QString m_seen; // the file's state when last looked at
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
