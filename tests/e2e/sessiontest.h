#pragma once

#include "tests/e2e/xsession.h"

#include <QPoint>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

/// The session of the suite that runs now; each suite makes its own.
inline XSession* session = nullptr;

// A suite with an X session of its own: started before its first test and ended after its last.
// Where no session could start, its tests are skipped rather than failed.
class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startSession(); }
    static void TearDownTestSuite() { endSession(); }

    /// Ends the session there is, if any, and starts one with `options`.
    static void startSession(const XSession::Options& options = {}) {
        delete session;
        session = new XSession(options);
    }
    static void endSession() {
        delete session;
        session = nullptr;
    }

    void SetUp() override {
        if (!session->error().isEmpty())
            GTEST_SKIP() << session->error().toStdString();
    }

    void xdotool(const QStringList& args) const {
        bool ok = false;
        session->run(QStringLiteral("xdotool"), args, 5000, &ok);
        EXPECT_TRUE(ok) << args.join(u' ').toStdString();
    }

    /// Presses the left button at `from`, moves the pointer `steps` times by `step` with
    /// `pauseMs` after each move, as a hand would, and lets go.
    void drag(const QPoint& from, const QPoint& step, int steps, int pauseMs) const {
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + step * i;
            xdotool(
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
            QThread::msleep(pauseMs);
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
};
