#include "tests/e2e/e2efixture.h"
#include "tests/e2e/plainwindow.h"

#include <QRegularExpression>

#include <functional>
#include <memory>

// The label as a desktop widget, under no window manager and under real ones: its hints, the
// focus, restoring, moving, the stacking hint, clicks through its empty parts, and its look on an
// X server without a compositor.

namespace {

QString focusedWindow() {
    return session->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

class DesktopWidgetE2E : public ProgramTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Each test's session runs its window manager: one is started when the manager changes.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {
        endSession();
        s_windowManager.clear();
    }

    void SetUp() override {
        const QString wm = QString::fromLatin1(GetParam());
        if (!session || s_windowManager != wm) {
            startSession(XSession::Options{wm, true});
            s_windowManager = wm;
        }
        ProgramTest::SetUp();
    }

    bool managed() const { return !s_windowManager.isEmpty(); }
    bool stickySupported() const {
        return !managed() ||
               session->property(QStringLiteral("root"), QStringLiteral("_NET_SUPPORTED"))
                   .contains(QLatin1String("_NET_WM_STATE_STICKY"));
    }

    // The window-manager states of the label window.
    QString states() const {
        return session->property(labelWindow(), QStringLiteral("_NET_WM_STATE"));
    }

    static inline QString s_windowManager;
};

} // namespace

TEST_P(DesktopWidgetE2E, LabelStaysOffTheTaskListAndOnEveryWorkspace) {
    startProgram("[General]\r\nPosMain=100|60\r\n");
    EXPECT_TRUE(waitFor(
        [&] {
            const QString s = states();
            // A window manager that knows no sticky state says it by the workspace number.
            return s.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")) &&
                   s.contains(QLatin1String("_NET_WM_STATE_SKIP_PAGER")) &&
                   (s.contains(QLatin1String("_NET_WM_STATE_STICKY")) || !stickySupported());
        },
        5000))
        << states().toStdString();
    EXPECT_TRUE(session->property(labelWindow(), QStringLiteral("_NET_WM_DESKTOP"))
                    .endsWith(QLatin1String("= 4294967295")))
        << session->property(labelWindow(), QStringLiteral("_NET_WM_DESKTOP")).toStdString();
    if (!managed())
        return;
    const QString id = labelWindow();
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor(
        [] {
            return session->property(QStringLiteral("root"), QStringLiteral("_NET_CURRENT_DESKTOP"))
                .endsWith(QLatin1String("= 1"));
        },
        5000))
        << "the window manager did not switch workspaces";
    QThread::msleep(500);
    EXPECT_EQ(labelWindow(), id) << "the label is gone on the other workspace";
    EXPECT_GT(fillBounds(labelShot()).width(), 50) << "no glyphs on the other workspace";
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
}

TEST_P(DesktopWidgetE2E, StartingACopyLeavesTheFocusWhereItWasAndAClickTakesIt) {
    PlainWindow plain(QRect(600, 350, 200, 120));
    ASSERT_FALSE(plain.id().isEmpty());
    if (managed())
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), plain.id()});
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), plain.id()});
    ASSERT_EQ(focusedWindow(), plain.id());
    startProgram("[General]\r\nPosMain=0|0\r\n");
    QThread::msleep(1000);
    EXPECT_EQ(focusedWindow(), plain.id()) << "the label took the focus by itself";
    // A click on a glyph gives it the focus, so that its keys work.
    click(glyphPoint(), 1);
    EXPECT_TRUE(waitFor([&] { return focusedWindow() == labelWindow(); }, 3000))
        << focusedWindow().toStdString();
    key("Escape");
    EXPECT_TRUE(waitFor(
        [&] { return program->waitForFinished(50) || program->state() == QProcess::NotRunning; },
        5000))
        << "Esc after the click did not reach the label";
}

TEST_P(DesktopWidgetE2E, ShowDesktopLeavesTheLabelOnTheDesktop) {
    if (!managed())
        GTEST_SKIP() << "only a window manager shows the desktop";
    PlainWindow plain(QRect(600, 350, 200, 120));
    ASSERT_FALSE(plain.id().isEmpty());
    auto mapped = [](const QString& id) {
        return session->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
            .contains(QLatin1String("IsViewable"));
    };
    // Whatever fails, the next test starts with the windows shown.
    struct ShownAgain {
        ~ShownAgain() {
            session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("off")});
        }
    } shownAgain;
    // Kept on top or among the other windows, it stays through "show desktop".
    for (const char* winTop : {"0", "1"}) {
        SCOPED_TRACE(winTop);
        // Each start in a folder of its own.
        program = launch(*winTop == '0' ? dir : dir2,
                         "[General]\r\nPosMain=100|60\r\nWinTop=" + QByteArray(winTop) + "\r\n");
        ASSERT_NE(program, nullptr) << "no label window";
        label = session->geometry(labelWindow());
        const QString id = labelWindow();
        // What a "show desktop" key or button does: the client message to the root window.
        session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("on")});
        ASSERT_TRUE(waitFor([&] { return !mapped(plain.id()); }, 3000))
            << "the window manager did not show the desktop";
        QThread::msleep(300);
        EXPECT_TRUE(mapped(id)) << "show desktop hid the label";
        EXPECT_GT(fillBounds(labelShot()).width(), 50) << "no glyphs on the desktop";
        EXPECT_TRUE(
            session->property(QStringLiteral("root"), QStringLiteral("_NET_SHOWING_DESKTOP"))
                .endsWith(QLatin1String("= 1")))
            << "the label ended show desktop";
        session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("off")});
        EXPECT_TRUE(waitFor([&] { return mapped(plain.id()); }, 3000));
        EXPECT_TRUE(mapped(id));
        EXPECT_EQ(session->geometry(id).topLeft(), QPoint(100, 60)) << "not at its stored place";
        // "Впереди" toggled on the shown window keeps the kind of window that stays.
        click(glyphPoint(), 3);
        QThread::msleep(400);
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        const QString toggled = QStringLiteral("WinTop=%1").arg(*winTop == '0' ? 1 : 0);
        const TempFolder& folder = *winTop == '0' ? dir : dir2;
        EXPECT_TRUE(waitFor(
            [&] { return QString::fromLatin1(folder.read("Quillon.ini")).contains(toggled); },
            5000));
        QThread::msleep(300);
        session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("on")});
        ASSERT_TRUE(waitFor([&] { return !mapped(plain.id()); }, 3000));
        QThread::msleep(300);
        EXPECT_TRUE(mapped(id)) << "show desktop hid the label after " << toggled.toStdString();
        session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("off")});
        EXPECT_TRUE(waitFor([&] { return mapped(plain.id()); }, 3000));
        expectOrderlyEnd(program);
        program = nullptr;
    }
}

TEST_P(DesktopWidgetE2E, AScreenThatShrinksBringsTheGlyphsAlongAtOnce) {
    if (managed())
        GTEST_SKIP() << "a window manager may move windows on a screen change by itself";
    const QString xrandr = session->run(QStringLiteral("xrandr"), {});
    const QRegularExpressionMatch output =
        QRegularExpression(QStringLiteral("^(\\S+) connected"), QRegularExpression::MultilineOption)
            .match(xrandr);
    ASSERT_TRUE(output.hasMatch()) << xrandr.toStdString();
    const QSize full = session->screenshot().size();
    const QString name = output.captured(1);
    auto setMode = [&](const QString& mode) {
        bool ok = false;
        session->run(QStringLiteral("xrandr"),
                     {QStringLiteral("--output"), name, QStringLiteral("--mode"), mode}, 5000, &ok);
        return ok;
    };
    // A smaller mode for the virtual screen; it may be there from an earlier run of the suite.
    const QString small = QStringLiteral("quillon-800x480");
    session->run(QStringLiteral("xrandr"),
                 {QStringLiteral("--newmode"), small, QStringLiteral("30"), QStringLiteral("800"),
                  QStringLiteral("840"), QStringLiteral("920"), QStringLiteral("1000"),
                  QStringLiteral("480"), QStringLiteral("483"), QStringLiteral("493"),
                  QStringLiteral("500")});
    session->run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), name, small});
    struct FullSizeAgain {
        std::function<void()> restore;
        ~FullSizeAgain() { restore(); }
    } fullSizeAgain{[&] { setMode(QStringLiteral("%1x%2").arg(full.width()).arg(full.height())); }};

    // The glyphs at the right of the label (778 px wide), close to the right edge of the full
    // screen.
    const int storedX = full.width() - 800;
    startProgram("[General]\r\nPosMain=" + QByteArray::number(storedX) + "|" +
                 QByteArray::number(full.height() / 2) + "\r\n");
    const QRect glyphs = fillBounds(labelShot()); // in the label window
    ASSERT_GT(glyphs.width(), 50);
    const QString id = labelWindow();
    ASSERT_TRUE(setMode(small)) << "the virtual screen cannot change its size";
    const QRect smallScreen(0, 0, 800, 480);
    EXPECT_TRUE(waitFor(
        [&] { return smallScreen.contains(glyphs.translated(session->geometry(id).topLeft())); },
        3000))
        << "the glyphs stayed off the smaller screen at x " << session->geometry(id).x();
    const QRect shown = fillBounds(session->screenshot());
    EXPECT_GE(shown.width(), glyphs.width() - 2) << "the glyphs are not whole on the screen";
    // "PosMain" changes only at exit.
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=%1|").arg(storedX)));
}

TEST_P(DesktopWidgetE2E, TheWindowSwitcherPassesTheLabelBy) {
    if (!managed())
        GTEST_SKIP() << "only a window manager switches windows";
    PlainWindow plain(QRect(600, 350, 200, 120));
    ASSERT_FALSE(plain.id().isEmpty());
    startProgram("[General]\r\nPosMain=0|0\r\n");
    // The label was the window last focused before the plain one: a switcher that lists it
    // would go there first.
    click(glyphPoint(), 1);
    ASSERT_TRUE(waitFor([&] { return focusedWindow() == labelWindow(); }, 3000));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), plain.id()});
    ASSERT_TRUE(waitFor([&] { return focusedWindow() == plain.id(); }, 3000));
    for (int i = 0; i < 2; ++i) {
        key("alt+Tab");
        QThread::msleep(300);
        EXPECT_NE(focusedWindow(), labelWindow()) << "Alt+Tab went to the label";
    }
}

TEST_P(DesktopWidgetE2E, ATrayClickBringsBackAMinimisedLabel) {
    if (!managed())
        GTEST_SKIP() << "only a window manager minimises";
    startProgram("[General]\r\nPosMain=0|0\r\n");
    const QString id = labelWindow();
    const QString icon = trayIconWindow(program);
    ASSERT_FALSE(icon.isEmpty()) << "no icon in the tray";
    xdotool({QStringLiteral("windowminimize"), id});
    if (!waitFor([&] { return labelWindow().isEmpty(); }, 3000)) {
        // Openbox minimises no window of the label's type (the one it keeps on the desktop).
        ASSERT_EQ(labelWindow(), id);
        EXPECT_FALSE(states().contains(QLatin1String("_HIDDEN")));
        GTEST_SKIP() << "the window manager does not minimise the label";
    }
    click(session->geometry(icon).center(), 1);
    EXPECT_TRUE(waitFor([&] { return labelWindow() == id; }, 5000)) << "still minimised";
    EXPECT_FALSE(settings().contains(QStringLiteral("Show=0")));
}

TEST_P(DesktopWidgetE2E, ShowingTheLabelFromTheTrayLeavesTheFocusWhereItWas) {
    PlainWindow plain(QRect(600, 300, 200, 120));
    ASSERT_FALSE(plain.id().isEmpty());
    startProgram("[General]\r\nPosMain=0|0\r\n");
    const QString icon = trayIconWindow(program);
    ASSERT_FALSE(icon.isEmpty()) << "no icon in the tray";
    const QPoint at = session->geometry(icon).center();
    click(at, 1);
    ASSERT_TRUE(waitFor([&] { return labelWindow().isEmpty(); }, 5000)) << "not hidden";
    if (managed())
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), plain.id()});
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), plain.id()});
    ASSERT_EQ(focusedWindow(), plain.id());
    // Beyond the double-click time: the second press of a double click toggles nothing.
    QThread::msleep(700);
    click(at, 1);
    ASSERT_TRUE(waitFor([&] { return !labelWindow().isEmpty(); }, 5000)) << "not shown again";
    QThread::msleep(800);
    EXPECT_EQ(focusedWindow(), plain.id()) << "showing the label took the focus";
}

TEST_P(DesktopWidgetE2E, ALabelStoredFarOffTheScreenStartsWithItsGlyphsOnIt) {
    startProgram("[General]\r\nPosMain=5000|5000\r\n");
    const QRect screen(QPoint(0, 0), session->screenshot().size());
    const QRect glyphs = fillBounds(labelShot()).translated(label.topLeft());
    ASSERT_GT(glyphs.width(), 50) << "no glyphs to be seen";
    EXPECT_TRUE(screen.contains(glyphs.adjusted(-4, -4, 4, 4)));
    // The stored position is left alone until the program ends.
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=5000|5000")));
}

TEST_P(DesktopWidgetE2E, AZeroDelayClickThenMotionDoesNotMoveTheLabel) {
    startProgram("[General]\r\nPosMain=40|40\r\n");
    const QPoint start = label.topLeft();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QPoint g = glyphPoint();
        click(g, 1, true);
        for (int step = 1; step <= 4; ++step) {
            xdotool({QStringLiteral("mousemove"), QString::number(g.x() + 25 * step),
                     QString::number(g.y() + 15 * step)});
            QThread::msleep(60);
        }
        QThread::msleep(300);
        EXPECT_EQ(session->geometry(labelWindow()).topLeft(), start) << "attempt " << attempt;
    }
    // A real drag still moves it.
    drag(glyphPoint(), QPoint(10, 6), 5, 60);
    EXPECT_TRUE(waitFor(
        [&] {
            const QPoint moved = session->geometry(labelWindow()).topLeft() - start;
            return moved.x() >= 30 && moved.y() >= 15;
        },
        3000))
        << "a drag with the button held did not move the label";
}

// Qt's idea of where the label is can lag behind a window manager's reparenting (it was seen to
// say (0,0) for a label at (40,40) on a fresh openbox session); what is stored at the end is
// where the label is on the screen.
TEST_P(DesktopWidgetE2E, ThePositionStoredAtTheEndIsWhereTheLabelIs) {
    startProgram("[General]\r\nPosMain=40|40\r\n");
    const QPoint where = session->geometry(labelWindow()).topLeft();
    EXPECT_EQ(where, QPoint(40, 40));
    click(glyphPoint(), 1, true);
    QThread::msleep(300);
    XSession::stop(program, 10000);
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=%1|%2").arg(where.x()).arg(where.y())))
        << settings().toStdString();
}

TEST_P(DesktopWidgetE2E, TogglingWinTopKeepsTheWindow) {
    startProgram("[General]\r\nPosMain=100|80\r\nWinTop=1\r\n");
    const QString id = labelWindow();
    if (managed())
        EXPECT_TRUE(waitFor([&] { return states().contains(QLatin1String("_ABOVE")); }, 3000));
    for (const char* expected : {"WinTop=0", "WinTop=1"}) {
        ASSERT_TRUE(openMenuAt(glyphPoint())) << "no menu window";
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        EXPECT_TRUE(
            waitFor([&] { return settings().contains(QString::fromLatin1(expected)); }, 5000));
        QThread::msleep(300);
        EXPECT_EQ(labelWindow(), id) << "a new window after " << expected;
        if (managed())
            EXPECT_EQ(states().contains(QLatin1String("_ABOVE")),
                      QByteArray(expected) == "WinTop=1")
                << states().toStdString();
    }
}

TEST_P(DesktopWidgetE2E, ClicksOnTheEmptyPartReachTheWindowBelowAndGlyphsStillTakeThem) {
    // Where the label will be: a window of another program, below it.
    PlainWindow plain(QRect(0, 0, 800, 260));
    ASSERT_FALSE(plain.id().isEmpty());
    startProgram("[General]\r\nPosMain=0|0\r\nWinTop=1\r\n");
    const QRect glyphs = fillBounds(labelShot()).translated(label.topLeft());
    ASSERT_GT(glyphs.left(), 260) << "the default label has its glyphs at the right";
    const QPoint empty(glyphs.left() - 250, glyphs.center().y());
    ASSERT_TRUE(label.contains(empty));
    click(empty, 1);
    EXPECT_TRUE(waitFor([&] { return plain.presses() == 1; }, 3000))
        << "the click 250 px left of the glyphs did not reach the window below";
    click(empty, 3);
    EXPECT_TRUE(waitFor([&] { return plain.presses() == 2; }, 3000));

    EXPECT_TRUE(openMenuAt(glyphPoint())) << "no menu from a glyph";
    EXPECT_EQ(plain.presses(), 2);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopWidgetE2E,
                         ::testing::Values("", "openbox", "xfwm4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? info.param : "none");
                         });

namespace {

class NoCompositorE2E : public ProgramTest {
protected:
    static void SetUpTestSuite() { startSession(XSession::Options{QString(), false}); }

    // Counts of the desktop's colour, of black and of the text fill in the label's rectangle.
    struct Look {
        int root = 0, black = 0, fill = 0, all = 0;
    };
    Look look() const {
        const QImage shot = labelShot();
        Look l;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                l.root += nearColour(p, XSession::kRootColour, 2) ? 1 : 0;
                l.black += nearColour(p, qRgb(0, 0, 0), 24) ? 1 : 0;
                l.fill += nearColour(p, qRgb(204, 64, 255), 12) ? 1 : 0;
                ++l.all;
            }
        }
        return l;
    }

    // The extents of the window's bounding shape: the whole window when it is not shaped.
    QSize shapeExtents() const {
        const QString out =
            session->run(QStringLiteral("xwininfo"),
                         {QStringLiteral("-shape"), QStringLiteral("-id"), labelWindow()});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Window shape extents:\\s+(\\d+)x(\\d+)")).match(out);
        if (out.contains(QLatin1String("No window shape defined")))
            return label.size();
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    }
};

} // namespace

TEST_F(NoCompositorE2E, ThePixelsAroundTheGlyphsShowTheDesktopNotBlack) {
    startProgram("[General]\r\nPosMain=60|40\r\n");
    const Look l = look();
    EXPECT_GT(l.root, l.all / 3) << "the desktop does not show around the glyphs";
    EXPECT_LT(l.black, l.all / 100) << "a black box where the label is";
    EXPECT_GT(l.fill, 200) << "no glyphs";
    // Shaped to the glyphs, so that what lies below shows beside them.
    EXPECT_LT(shapeExtents().width(), label.width() / 2);
}

TEST_F(NoCompositorE2E, ACompositorStartingAndStoppingSwitchesTheLabelLive) {
    startProgram("[General]\r\nPosMain=60|40\r\n");
    EXPECT_LT(shapeExtents().width(), label.width() / 2);
    ASSERT_TRUE(session->startCompositor());
    EXPECT_TRUE(
        waitFor([&] { return look().fill > 200 && look().black < look().all / 100; }, 5000));
    ASSERT_TRUE(session->stopCompositor());
    // Back to painting the desktop itself: a label left transparent would be a black box now.
    QThread::msleep(500);
    const Look l = look();
    EXPECT_GT(l.root, l.all / 3);
    EXPECT_LT(l.black, l.all / 100);
    EXPECT_GT(l.fill, 200);
}
