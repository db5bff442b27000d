#pragma once

#include "station/readingsource.h"

#include <QByteArray>
#include <QString>

#include <chrono>

class QProcess;
class QTimer;

/// The user's own command from their own configuration file, run as they would run it in a
/// terminal. Its limits keep a command that hangs or floods from hurting the station.
struct CommandSettings {
    QString command;
    int everyMinutes = 15;
    int timeoutMs = 10000;
    int outputCap = 64 * 1024;
};

/// Readings from a command run through /bin/sh: the first number of its standard output, observed
/// when it finished. A command that fails, hangs past its limit, floods its output or prints no
/// number is a failed read; a run never starts while the one before is still going.
class CommandSource : public ReadingSource {
    Q_OBJECT
public:
    explicit CommandSource(CommandSettings settings, QObject* parent = nullptr);
    ~CommandSource() override;

    void start() override;
    QString describe() const override;

    /// Runs the command this often instead of every `everyMinutes` (tests pass minutes in
    /// milliseconds).
    void setInterval(std::chrono::milliseconds every);
    /// Whether a run of the command is under way.
    bool isRunning() const { return m_process != nullptr; }

private:
    void run();
    void readOutput();
    void readErrors();
    void stopRun(const QString& reason);
    void finish(int exitCode, bool crashed);
    void killGroup();

    CommandSettings m_settings;
    std::chrono::milliseconds m_interval;
    QTimer* m_schedule = nullptr;
    QTimer* m_deadline = nullptr;
    QProcess* m_process = nullptr;
    qint64 m_group = 0; ///< the process group of the run: the shell and all it started
    QByteArray m_output;
    QByteArray m_errors;
    QString m_stopReason; ///< why the station ended the run itself
};
