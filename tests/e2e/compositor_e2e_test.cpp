#include "tests/e2e/e2efixture.h"
#include "tests/e2e/plainwindow.h"

#include <QRegularExpression>

#include <ostream>

// The label as a desktop widget under the window managers of the big desktops: KWin on X11, and
// KWin and mutter as Wayland compositors with the label on their XWayland. Each keeps the
// stored place, lets a drag move the label, keeps it above the active window with "Впереди"
// and among the others without, shows it on every desktop and lets clicks on its empty parts
// through to the window below.

namespace {

struct Desktop {
    const char* name;
    const char* windowManager;     // on Xvfb
    const char* waylandCompositor; // or as the Wayland compositor, with XWayland
};

const Desktop kDesktops[] = {
    {"kwin_x11", "kwin_x11", ""},
    {"kwin_wayland", "", "kwin_wayland"},
    {"mutter", "", "mutter"},
};

// Test names and failures name the desktop, not the bytes of the parameter.
void PrintTo(const Desktop& desktop, std::ostream* os) {
    *os << desktop.name;
}

// A screen as large as a laptop's, so that the stored place is not the middle of it.
const QSize kScreen(1280, 800);
const QPoint kStored(300, 200);

class CompositorE2E : public ProgramTest, public ::testing::WithParamInterface<Desktop> {
protected:
    // One session for the tests of one desktop: a compositor takes seconds to start.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {
        endSession();
        s_desktop.clear();
    }

    void SetUp() override {
        const Desktop& d = GetParam();
        if (!session || s_desktop != QLatin1String(d.name)) {
            XSession::Options options;
            options.windowManager = QString::fromLatin1(d.windowManager);
            options.waylandCompositor = QString::fromLatin1(d.waylandCompositor);
            // These composite by themselves.
            options.compositor = false;
            options.screen = kScreen;
            startSession(options);
            s_desktop = QString::fromLatin1(d.name);
        }
        ProgramTest::SetUp();
    }

    bool onWayland() const { return !session->waylandDisplay().isEmpty(); }

    QString rootProperty(const char* name) const {
        return session->property(QStringLiteral("root"), QString::fromLatin1(name));
    }

    // The window ids the window manager stacks, bottom first.
    QStringList stacking() const {
        QStringList ids;
        const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = id.globalMatch(rootProperty("_NET_CLIENT_LIST_STACKING").section(u'#', 1));
             it.hasNext();)
            ids << QString::number(it.next().captured().toULongLong(nullptr, 16));
        return ids;
    }
    bool stackedAbove(const QString& upper, const QString& lower) const {
        const QStringList ids = stacking();
        return ids.contains(upper) && ids.contains(lower) &&
               ids.indexOf(upper) > ids.indexOf(lower);
    }

    QPoint labelAt() const { return session->geometry(labelWindow()).topLeft(); }

    // Starts the label and waits for its glyphs: these desktops show no root colour to tell
    // the first frame by.
    void startLabel(const QByteArray& ini) {
        startProgram(ini);
        EXPECT_TRUE(waitFor([&] { return fillBounds(labelShot()).width() > 50; }, 10000))
            << "no glyphs where the label is";
    }

    void activate(const QString& id) const {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        QThread::msleep(300);
    }

    // "Впереди" from the label's menu, and its word in the settings.
    void toggleWinTop(const char* expected) {
        ASSERT_TRUE(openMenuAt(glyphPoint())) << "no menu window";
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        ASSERT_TRUE(
            waitFor([&] { return settings().contains(QString::fromLatin1(expected)); }, 5000))
            << expected;
        QThread::msleep(300);
    }

    static inline QString s_desktop;
};

} // namespace

TEST_P(CompositorE2E, TheStoredPlaceIsKeptAcrossRestarts) {
    startLabel("[General]\r\nPosMain=300|200\r\n");
    EXPECT_EQ(labelAt(), kStored) << "not at its stored place";
    XSession::stop(program, 10000);
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=300|200"))) << settings().toStdString();
    expectOrderlyEnd(program);
    // The second start reads what the first one wrote.
    program = launch(dir2, dir.read("Quillon.ini"));
    ASSERT_NE(program, nullptr) << "no label window the second time";
    EXPECT_EQ(labelAt(), kStored);
}

TEST_P(CompositorE2E, ADragMovesTheLabelAndTheEndStoresWhereItWent) {
    startLabel("[General]\r\nPosMain=300|200\r\n");
    ASSERT_EQ(labelAt(), kStored);
    drag(glyphPoint(), QPoint(10, 6), 8, 60);
    QPoint moved;
    EXPECT_TRUE(waitFor(
        [&] {
            moved = labelAt() - kStored;
            return moved.x() >= 60 && moved.y() >= 35;
        },
        3000))
        << "a drag of 80 x 48 moved the label by " << moved.x() << " x " << moved.y();
    const QPoint where = labelAt();
    XSession::stop(program, 10000);
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=%1|%2").arg(where.x()).arg(where.y())))
        << settings().toStdString();
}

TEST_P(CompositorE2E, WinTopKeepsTheLabelAboveTheActiveWindowAndWithoutItAmongTheOthers) {
    startLabel("[General]\r\nPosMain=300|200\r\nWinTop=1\r\n");
    PlainWindow plain(QRect(250, 150, 500, 300));
    ASSERT_FALSE(plain.id().isEmpty());
    activate(plain.id());
    EXPECT_TRUE(stackedAbove(labelWindow(), plain.id()))
        << "the active window went above the label with WinTop=1";
    toggleWinTop("WinTop=0");
    activate(plain.id());
    EXPECT_TRUE(stackedAbove(plain.id(), labelWindow()))
        << "the label stayed above the active window without WinTop";
    // A click on the label raises it among the others.
    click(glyphPoint(), 1);
    EXPECT_TRUE(waitFor([&] { return stackedAbove(labelWindow(), plain.id()); }, 3000));
    toggleWinTop("WinTop=1");
    activate(plain.id());
    EXPECT_TRUE(stackedAbove(labelWindow(), plain.id()));
}

TEST_P(CompositorE2E, TheLabelIsOnEveryDesktopAndOffTheTaskList) {
    startLabel("[General]\r\nPosMain=300|200\r\n");
    const QString id = labelWindow();
    // The window manager's own word: it writes the desktop and the states it keeps.
    EXPECT_TRUE(waitFor(
        [&] {
            return session->property(id, QStringLiteral("_NET_WM_DESKTOP"))
                .endsWith(QLatin1String("= 4294967295"));
        },
        3000))
        << session->property(id, QStringLiteral("_NET_WM_DESKTOP")).toStdString();
    const QString states = session->property(id, QStringLiteral("_NET_WM_STATE"));
    EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")) &&
                states.contains(QLatin1String("_NET_WM_STATE_SKIP_PAGER")))
        << states.toStdString();

    PlainWindow plain(QRect(700, 500, 300, 200));
    ASSERT_FALSE(plain.id().isEmpty());
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    struct BackToTheFirst {
        ~BackToTheFirst() {
            session->run(QStringLiteral("xdotool"),
                         {QStringLiteral("set_desktop"), QStringLiteral("0")});
        }
    } backToTheFirst;
    ASSERT_TRUE(waitFor(
        [&] { return rootProperty("_NET_CURRENT_DESKTOP").endsWith(QLatin1String("= 1")); }, 5000))
        << "the window manager did not switch desktops";
    QThread::msleep(500);
    EXPECT_EQ(labelWindow(), id) << "the label is gone on the other desktop";
    EXPECT_EQ(labelAt(), kStored);
    if (onWayland())
        return; // what XWayland windows look like is the compositor's, and not read here
    // What the compositor shows: the label, and not the window left on the first desktop.
    const QImage shot = session->screenshot();
    EXPECT_GT(fillBounds(shot.copy(label)).width(), 50) << "no glyphs on the other desktop";
    EXPECT_FALSE(nearColour(shot.pixel(850, 600), qRgb(255, 255, 255), 8))
        << "the screen did not change with the desktop";
}

TEST_P(CompositorE2E, ClicksOnTheEmptyPartReachTheWindowBelow) {
    PlainWindow plain(QRect(250, 150, 900, 400));
    ASSERT_FALSE(plain.id().isEmpty());
    startLabel("[General]\r\nPosMain=300|200\r\nWinTop=1\r\n");
    const QRect glyphs = fillBounds(labelShot()).translated(label.topLeft());
    ASSERT_GT(glyphs.left(), label.left() + 260) << "the default label has its glyphs at the right";
    const QPoint empty(glyphs.left() - 250, glyphs.center().y());
    click(empty, 1);
    EXPECT_TRUE(waitFor([&] { return plain.presses() == 1; }, 3000))
        << "the click 250 px left of the glyphs did not reach the window below";
    EXPECT_TRUE(openMenuAt(glyphPoint())) << "no menu from a glyph";
    EXPECT_EQ(plain.presses(), 1) << "the click on a glyph went through";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

INSTANTIATE_TEST_SUITE_P(Desktops, CompositorE2E, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param.name);
                         });

// "Show desktop" under a desktop shell: KWin raises the shell's background window over the
// windows, all but those kept above, and mutter hides them.
TEST_P(CompositorE2E, ShowDesktopLeavesTheLabelAboveTheDesktopWithWinTop) {
    PlainWindow background(QRect(QPoint(0, 0), kScreen), true);
    ASSERT_FALSE(background.id().isEmpty());
    PlainWindow plain(QRect(700, 500, 300, 200));
    ASSERT_FALSE(plain.id().isEmpty());
    startLabel("[General]\r\nPosMain=300|200\r\nWinTop=1\r\n");
    struct ShownAgain {
        ~ShownAgain() {
            session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("off")});
        }
    } shownAgain;
    session->run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("on")});
    ASSERT_TRUE(waitFor(
        [&] { return rootProperty("_NET_SHOWING_DESKTOP").endsWith(QLatin1String("= 1")); }, 3000))
        << "the window manager did not show the desktop";
    QThread::msleep(500);
    auto viewable = [](const QString& id) {
        return session->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
            .contains(QLatin1String("IsViewable"));
    };
    // What shows the desktop: the other window is hidden or under the desktop now.
    if (onWayland() && viewable(plain.id()) && !stackedAbove(background.id(), plain.id()))
        GTEST_SKIP() << "the compositor hides windows from the desktop in its own drawing, "
                        "which the X side cannot read";
    ASSERT_TRUE(!viewable(plain.id()) || stackedAbove(background.id(), plain.id()))
        << "the other window is still over the desktop";
    EXPECT_TRUE(viewable(labelWindow())) << "show desktop withdrew the label";
    EXPECT_TRUE(stackedAbove(labelWindow(), background.id())) << "the desktop went over the label";
    if (onWayland())
        return; // what XWayland windows look like is the compositor's, and not read here
    EXPECT_GT(fillBounds(session->screenshot().copy(label)).width(), 50)
        << "the label is not to be seen on the desktop";
}

// A window manager may hide the tool windows of a program that is not active while it has
// another window open; the label is not such a tool window.
TEST_P(CompositorE2E, TheLabelStaysWhileItsEditorIsOpenAndAnotherProgramIsActive) {
    startLabel("[General]\r\nPosMain=300|200\r\n");
    const int windows = session->windowsOf(program->processId()).size();
    const QPoint g = glyphPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("1")});
    ASSERT_TRUE(
        waitFor([&] { return session->windowsOf(program->processId()).size() > windows; }, 8000))
        << "no editor window";
    PlainWindow plain(QRect(50, 600, 200, 120));
    ASSERT_FALSE(plain.id().isEmpty());
    activate(plain.id());
    QThread::msleep(500);
    EXPECT_TRUE(session->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), labelWindow()})
                    .contains(QLatin1String("IsViewable")))
        << "the label was withdrawn";
    if (onWayland())
        return; // what XWayland windows look like is the compositor's, and not read here
    EXPECT_GT(fillBounds(session->screenshot().copy(label)).width(), 50)
        << "the label is not to be seen while another program is active";
}

TEST_P(CompositorE2E, TheWindowSwitcherPassesTheLabelBy) {
    PlainWindow first(QRect(100, 550, 200, 120));
    PlainWindow second(QRect(800, 550, 200, 120));
    ASSERT_FALSE(first.id().isEmpty());
    ASSERT_FALSE(second.id().isEmpty());
    startLabel("[General]\r\nPosMain=300|200\r\n");
    auto focused = [] {
        return session->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
            .trimmed();
    };
    activate(first.id());
    // The label was focused last before the second window: a switcher that lists it goes
    // there first.
    click(glyphPoint(), 1);
    ASSERT_TRUE(waitFor([&] { return focused() == labelWindow(); }, 3000))
        << "a click on a glyph did not focus the label";
    activate(second.id());
    ASSERT_TRUE(waitFor([&] { return focused() == second.id(); }, 3000));
    key("alt+Tab");
    QThread::msleep(500);
    EXPECT_NE(focused(), labelWindow()) << "Alt+Tab went to the label";
    if (focused() == second.id())
        GTEST_SKIP() << (onWayland() ? "keys sent through XWayland do not reach the compositor's "
                                       "window switcher"
                                     : "no window switcher answered Alt+Tab");
    EXPECT_EQ(focused(), first.id());
}

// Native Wayland is the fallback: the compositor places the label and tells it nothing, so the
// place stored stays as it was; the program still starts, draws, and ends in order, and says
// nothing of a tray it cannot reach.
TEST_P(CompositorE2E, NativeWaylandDrawsEndsInOrderAndKeepsTheStoredPlace) {
    if (!onWayland())
        GTEST_SKIP() << "an X11 session has no Wayland compositor";
    const QString exe = copyProgram(dir);
    ASSERT_FALSE(exe.isEmpty());
    dir.write("Quillon.ini",
              "[General]\r\nProvIP0=127.0.0.1:1\r\nProvIP1=127.0.0.1:1\r\nPosMain=300|200\r\n");
    QProcess native;
    QProcessEnvironment env = session->environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // The client's protocol log tells a frame handed to the compositor.
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    // Under the leak checker: what Qt's Wayland plugin and Mesa keep to the end is told by the
    // libraries on its stack, which only the slow unwinder sees through their frames.
    if (env.contains(QStringLiteral("LSAN_OPTIONS")))
        env.insert(QStringLiteral("LSAN_OPTIONS"), env.value(QStringLiteral("LSAN_OPTIONS")) +
                                                       QStringLiteral(":fast_unwind_on_malloc=0"));
    native.setProcessEnvironment(env);
    native.setWorkingDirectory(dir.path());
    native.start(exe, {});
    ASSERT_TRUE(native.waitForStarted(5000));
    QByteArray log;
    const QRegularExpression frame(QStringLiteral("wl_surface@\\d+\\.attach\\(wl_buffer@"));
    const bool drew = waitFor(
        [&] {
            native.waitForReadyRead(20);
            log += native.readAllStandardError();
            return frame.match(QString::fromLatin1(log)).hasMatch();
        },
        10000);
    EXPECT_TRUE(drew) << "no frame reached the compositor";
    QThread::msleep(500);
    native.terminate();
    EXPECT_TRUE(native.waitForFinished(10000)) << "SIGTERM did not end it";
    log += native.readAllStandardError();
    EXPECT_EQ(native.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(native.exitCode(), 0);
    QStringList said;
    for (const QByteArray& line : log.split('\n'))
        if (!line.isEmpty() && !line.startsWith('[') && !line.startsWith(' '))
            said << QString::fromLocal8Bit(line);
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=300|200"))) << settings().toStdString();
}
