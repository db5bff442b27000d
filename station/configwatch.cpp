/*
 * Turns file-system events on one file and its folder into a single changed() when the file's
 * state really differs. Each event restarts a settle timer, and only its timeout compares a fresh
 * signature with the remembered one and replaces it.
 */
#include "station/configwatch.h"

#include <QDir>
#include <QFileInfo>

ConfigWatch::ConfigWatch(const QString& path, QObject* parent)
    : QObject(parent), m_path(QFileInfo(path).absoluteFilePath()) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(300); // a save is several writes and a rename
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // The watches are renewed before the signature is taken, so a write that lands after this
        // look still raises an event.
        rearm();
        const QString now = signature();
        if (now != m_seen) {
            m_seen = now;
            emit changed();
        }
    });
    auto touched = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, touched);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    rearm();
    m_seen = signature();
}

QString ConfigWatch::signature() const {
    const QFileInfo info(m_path);
    // The empty signature makes appearing and vanishing count as changes too.
    if (!info.exists())
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size())
        .arg(info.metadataChangeTime().toMSecsSinceEpoch());
}

void ConfigWatch::rearm() {
    // A replaced file is a new inode, which the watcher lost sight of.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
}
