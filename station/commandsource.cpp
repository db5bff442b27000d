#include "station/commandsource.h"

#include "station/firstnumber.h"

#include <QDateTime>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <unistd.h>

namespace {

/// As much of the standard error as a failure line quotes; the rest is read and dropped.
constexpr qsizetype kErrorsKept = 1024;

/// The first line of `text`, printable ASCII only and short, for a log line.
QString FirstLine(const QByteArray& text) {
    constexpr qsizetype kShown = 80;
    const QByteArray line = text.trimmed().split('\n').value(0).trimmed();
    QString shown;
    for (const char c : line.left(kShown))
        shown += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    if (line.size() > kShown)
        shown += QStringLiteral("...");
    return shown;
}

} // namespace

CommandSource::CommandSource(CommandSettings settings, QObject* parent)
    : ReadingSource(parent), m_settings(std::move(settings)),
      m_interval(std::chrono::minutes(std::max(1, m_settings.everyMinutes))),
      m_schedule(new QTimer(this)), m_deadline(new QTimer(this)) {
    connect(m_schedule, &QTimer::timeout, this, &CommandSource::run);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        stopRun(QStringLiteral("it did not finish within %1 s").arg(m_settings.timeoutMs / 1000.0));
    });
}

CommandSource::~CommandSource() {
    if (m_process) {
        m_process->disconnect(this);
        killGroup();
        m_process->waitForFinished(1000); // a killed shell is gone at once
    }
}

QString CommandSource::describe() const {
    return QStringLiteral("Command \"%1\" every %2 min")
        .arg(m_settings.command)
        .arg(std::max(1, m_settings.everyMinutes));
}

void CommandSource::setInterval(std::chrono::milliseconds every) {
    m_interval = every;
    if (m_schedule->isActive())
        m_schedule->start(m_interval);
}

void CommandSource::start() {
    if (m_settings.command.trimmed().isEmpty()) {
        emit readFailed(QStringLiteral("Command: no command is set"));
        return;
    }
    m_schedule->start(m_interval);
    run();
}

void CommandSource::run() {
    if (m_process)
        return; // still running: a slow command is not piled up every interval
    m_output.clear();
    m_errors.clear();
    m_stopReason.clear();
    m_process = new QProcess(this);
    m_process->setProgram(QStringLiteral("/bin/sh"));
    m_process->setArguments({QStringLiteral("-c"), m_settings.command});
    m_process->setStandardInputFile(QProcess::nullDevice()); // a command that reads waits not
    // Numbers in the C form: in a Russian or German locale printf and awk write "21,5", of which
    // the first number would be a silent 21. The language of messages stays the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("LC_ALL"))) {
        environment.insert(QStringLiteral("LANG"), environment.value(QStringLiteral("LC_ALL")));
        environment.remove(QStringLiteral("LC_ALL"));
    }
    environment.insert(QStringLiteral("LC_NUMERIC"), QStringLiteral("C"));
    m_process->setProcessEnvironment(environment);
    // The shell leads a process group of its own, so that a time limit ends what it started
    // too (`sleep` in a pipeline, a script's children), not only the shell.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CommandSource::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &CommandSource::readErrors);
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                finish(exitCode, status == QProcess::CrashExit);
            });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the others come with finished()
        const QString why = m_process->errorString();
        m_deadline->stop();
        m_process->deleteLater();
        m_process = nullptr;
        emit readFailed(QStringLiteral("Command: /bin/sh cannot be started: %1").arg(why));
    });
    m_process->start();
    if (!m_process)
        return; // start() has already said that the shell could not be started
    m_group = m_process->processId();
    m_deadline->start(m_settings.timeoutMs);
}

void CommandSource::readOutput() {
    const QByteArray more = m_process->readAllStandardOutput();
    if (!m_stopReason.isEmpty())
        return; // already being ended: what it still writes is dropped
    m_output += more;
    if (m_output.size() > m_settings.outputCap)
        stopRun(QStringLiteral("it wrote more than %1 bytes").arg(m_settings.outputCap));
}

void CommandSource::readErrors() {
    const QByteArray more = m_process->readAllStandardError();
    m_errors += more.left(std::max<qsizetype>(0, kErrorsKept - m_errors.size()));
}

void CommandSource::stopRun(const QString& reason) {
    if (!m_stopReason.isEmpty())
        return;
    m_stopReason = reason;
    killGroup(); // finished() follows once the shell is gone
}

void CommandSource::killGroup() {
    if (m_group > 0)
        ::kill(static_cast<pid_t>(-m_group), SIGKILL);
}

void CommandSource::finish(int exitCode, bool crashed) {
    const QDateTime finished = QDateTime::currentDateTimeUtc();
    m_deadline->stop();
    readOutput();
    readErrors();
    // What the command left running in the background is ended with it: a reading command
    // started every few minutes must not pile up leftovers that hold its pipes open.
    killGroup();
    m_group = 0;
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;

    QString why;
    if (!m_stopReason.isEmpty()) {
        why = m_stopReason;
    } else if (crashed) {
        why = QStringLiteral("it was ended by a signal");
    } else if (exitCode != 0) {
        why = QStringLiteral("it exited with status %1").arg(exitCode);
        if (const QString line = FirstLine(m_errors); !line.isEmpty())
            why += QStringLiteral(": ") + line;
    } else if (const auto celsius = FirstNumberOf(m_output); !celsius) {
        why = QStringLiteral("it printed no number: \"%1\"").arg(FirstLine(m_output));
    } else if (!IsPlausibleOutdoorTemperature(*celsius)) {
        why = QStringLiteral("its number %1 is not a temperature within -90..+60 °C").arg(*celsius);
    } else {
        emit readingArrived(StationReading{*celsius, finished});
        return;
    }
    emit readFailed(QStringLiteral("Command \"%1\" failed: %2").arg(m_settings.command, why));
}
