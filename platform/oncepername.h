#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

// What is said in the log once a run for each file or name, from any thread: a fault that
// repeats at every redraw or read must not flood the log.
class OncePerName {
public:
    /// True the first time `name` is asked for, false ever after.
    bool first(const QString& name) {
        QMutexLocker lock(&m_mutex);
        if (m_seen.contains(name))
            return false;
        m_seen.insert(name);
        return true;
    }

private:
    QMutex m_mutex;
    QSet<QString> m_seen;
};
