#pragma once

#include "tests/e2e/sessiontest.h"

#include <QProcess>
#include <QRect>
#include <QString>

// A plain window of another program in the suite's session, to click at, to hold the focus
// and to stack the label against. It counts the button presses it receives.
class PlainWindow {
public:
    /// With `desktopType`, the window has the type of a desktop shell's background window.
    explicit PlainWindow(const QRect& where, bool desktopType = false) {
        m_process.setProcessEnvironment(session->environment());
        QStringList args{QStringLiteral("plainwindow"), QString::number(where.x()),
                         QString::number(where.y()), QString::number(where.width()),
                         QString::number(where.height())};
        if (desktopType)
            args << QStringLiteral("desktop");
        m_process.start(QStringLiteral(QUILLON_XHELPER), args);
        waitFor(
            [this] {
                read();
                return !m_id.isEmpty();
            },
            5000);
        QThread::msleep(300);
    }
    ~PlainWindow() {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    /// Its window id as xdotool prints it; empty when it did not map.
    const QString& id() const { return m_id; }
    int presses() {
        read();
        return m_presses;
    }

private:
    void read() {
        m_process.waitForReadyRead(20);
        while (m_process.canReadLine()) {
            const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("ready ")))
                m_id = line.mid(6);
            else if (line.startsWith(QLatin1String("press ")))
                ++m_presses;
        }
    }
    QProcess m_process;
    QString m_id;
    int m_presses = 0;
};
