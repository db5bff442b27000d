#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the user-interface thread, so that being
// killed politely, Ctrl+C in a terminal and the end of a desktop session all take the program's
// orderly shut-down path. The signal handler only writes a byte into a pipe; everything else
// happens in the event loop.
class ShutdownSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignalWatcher(QObject* parent = nullptr);
    ~ShutdownSignalWatcher() override;

signals:
    /// One of the watched signals arrived.
    void shutdownRequested(int signalNumber);

private:
    void drain();
    std::unique_ptr<QSocketNotifier> m_notifier;
};
