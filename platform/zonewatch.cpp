#include "platform/zonewatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

ZoneFileWatch::ZoneFileWatch(const QString& path, QObject* parent)
    : QObject(parent), m_path(path) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    const QFileInfo info(path);
    m_name = QFile::encodeName(info.fileName());
    if (::inotify_add_watch(m_fd, QFile::encodeName(info.absolutePath()).constData(),
                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE |
                                IN_ATTRIB) < 0)
        return;
    watchFile();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

ZoneFileWatch::~ZoneFileWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ZoneFileWatch::takeChange() {
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

void ZoneFileWatch::watchFile() {
    // Follows a link to the zone it names: a new copy of that zone changes the time as well.
    m_fileWatch = ::inotify_add_watch(m_fd, QFile::encodeName(m_path).constData(),
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                          IN_MOVE_SELF);
}

void ZoneFileWatch::readEvents() {
    alignas(inotify_event) char buffer[4096];
    bool ours = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events of the folder name their entry; those of the file itself name none.
            if (e->wd == m_fileWatch || (e->len > 0 && m_name == e->name))
                ours = true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    if (!ours)
        return;
    m_changed = true;
    // The name may lead to another file now.
    if (m_fileWatch >= 0)
        ::inotify_rm_watch(m_fd, m_fileWatch);
    watchFile();
}
