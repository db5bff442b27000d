#pragma once

#include <QDBusConnection>
#include <QObject>

/// Tells when the computer wakes from sleep, through logind's PrepareForSleep signal on the
/// system bus. Where there is no system bus or no logind nothing is reported and nothing is
/// printed; the wall-clock watch of the time source (a timer descriptor that the kernel cancels
/// when the clock is set and on a resume) still notices a resume, this is the system's own word.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    /// Watches logind on the system bus.
    explicit SleepWatcher(QObject* parent = nullptr);
    /// Watches the given bus (tests use a private one).
    explicit SleepWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    /// True when the signal is being listened to.
    bool isWatching() const { return m_watching; }

signals:
    /// The computer has just resumed.
    void resumed();

private slots:
    void onPrepareForSleep(bool goingToSleep);

private:
    bool m_watching = false;
};
