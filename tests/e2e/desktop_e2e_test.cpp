#include "tests/e2e/e2efixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

// The built program in a real X session, driven from outside with xdotool and observed through
// screenshots, its settings file and the files it writes.

namespace {

class DesktopE2E : public ProgramTest {};

} // namespace

TEST_F(DesktopE2E, LabelShowsWithPerPixelTransparencyOverTheDesktop) {
    startProgram("[General]\r\nPosMain=60|40\r\nWinTop=1\r\n");
    EXPECT_EQ(label.topLeft(), QPoint(60, 40));
    ASSERT_GT(label.width(), 200);
    const QImage shot = labelShot();
    int root = 0, textFill = 0, other = 0;
    const QRgb textColour = qRgb(204, 64, 255); // 0xFF40CC of the default appearance
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (nearColour(p, XSession::kRootColour, 2))
                ++root;
            else if (nearColour(p, textColour, 12))
                ++textFill;
            else
                ++other;
        }
    }
    const int all = shot.width() * shot.height();
    // The desktop shows through around the glyphs, the glyphs are drawn, and the half-transparent
    // shadow blends with the desktop colour.
    EXPECT_GT(root, all / 3) << "the window is not see-through";
    EXPECT_GT(textFill, 200) << "no text fill drawn";
    EXPECT_GT(other, 200) << "no border or blended shadow";
}

TEST_F(DesktopE2E, ClockTicksEverySecondAndTheMinuteFormatHoldsStill) {
    startProgram("[General]\r\nPosMain=0|0\r\nMode=1\r\nClckFrmt=2\r\n");
    const QImage first = labelShot();
    QThread::msleep(1100);
    const QImage second = labelShot();
    EXPECT_NE(first, second) << "format 9:00:00 did not tick";
    expectOrderlyEnd(program);
    program = nullptr;

    TempFolder other;
    std::swap(dir, other);
    // Keep clear of a minute change while looking.
    const int s = QTime::currentTime().second();
    if (s >= 55)
        QThread::msleep((61 - s) * 1000);
    startProgram("[General]\r\nPosMain=0|0\r\nMode=1\r\nClckFrmt=1\r\n");
    const QImage a = labelShot();
    QThread::msleep(1200);
    const QImage b = labelShot();
    EXPECT_EQ(a, b) << "format 9:00 changed within a minute";
}

TEST_F(DesktopE2E, MenuOpensOnTheRightButtonAndTogglingWinTopIsWritten) {
    startProgram("[General]\r\nPosMain=100|80\r\nWinTop=1\r\n");
    ASSERT_TRUE(openMenuAt(glyphPoint())) << "no menu window";
    // First item "Скрыть", second "Впереди".
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([this] { return settings().contains(QStringLiteral("WinTop=0")); }, 5000))
        << settings().toStdString();
    // Leaving the topmost layer neither hides nor moves the label.
    EXPECT_TRUE(waitFor(
        [this] { return !labelWindow().isEmpty() && session->geometry(labelWindow()) == label; },
        3000));
}

TEST_F(DesktopE2E, ShiftF5WritesASnapshotAndEscEndsTheProgram) {
    const QByteArray shots = (dir.path() + QStringLiteral("shots/")).toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(shots));
    startProgram("[General]\r\nPosMain=20|20\r\nScrShot=" + shots + "|0|5|E2E_|3|0|0\r\n");
    focusLabel();
    xdotool({QStringLiteral("key"), QStringLiteral("shift+F5")});
    const QString png = QString::fromLocal8Bit(shots) + QStringLiteral("E2E_0000.png");
    ASSERT_TRUE(waitFor([&] { return QFileInfo(png).size() > 0; }, 5000)) << "no snapshot written";
    QImage snapshot;
    ASSERT_TRUE(waitFor([&] { return snapshot.load(png, "PNG"); }, 2000));
    EXPECT_TRUE(snapshot.hasAlphaChannel());
    EXPECT_GT(snapshot.width(), 10);

    focusLabel();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(program->waitForFinished(5000)) << "Esc did not end the program";
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=20|20")));
}

TEST_F(DesktopE2E, TrayHoldsTheDigitsItsMenuAndItsLeftClickHidesTheLabel) {
    startProgram("[General]\r\nPosMain=0|0\r\n");
    ASSERT_FALSE(trayerWindows(*session).isEmpty());
    // The icon is embedded into the tray: a window of the program inside trayer's tree.
    const QString iconWindow = trayIconWindow(program);
    ASSERT_FALSE(iconWindow.isEmpty()) << "no icon in the tray";
    const QRect icon = session->geometry(iconWindow);
    EXPECT_LE(icon.width(), 64);
    // The digital icon: « 0°» in the digit colour for t >= 0 (red by default).
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = session->screenshot().copy(icon);
            int red = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    red += nearColour(shot.pixel(x, y), qRgb(255, 0, 0), 40) ? 1 : 0;
            return red >= 5;
        },
        3000))
        << "no digits in the tray icon";
    const QPoint c = icon.center();
    // The right button opens the same popup menu; Esc closes it without a command.
    const int before = session->windowsOf(program->processId()).size();
    ASSERT_TRUE(openMenuAt(c)) << "no menu from the tray icon";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(
        waitFor([&] { return session->windowsOf(program->processId()).size() == before; }, 5000));
    EXPECT_FALSE(labelWindow().isEmpty());
    xdotool({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([this] { return labelWindow().isEmpty(); }, 5000)) << "label still shown";
    EXPECT_TRUE(waitFor([this] { return settings().contains(QStringLiteral("Show=0")); }, 3000));
}

TEST_F(DesktopE2E, TemplatesTravelBetweenTwoRunningCopiesThroughTheClipboard) {
    startProgram(
        "[General]\r\nPosMain=0|0\r\n[Vid]\r\nTxt=1|0|123456|DefTxt.png|255|0|100|100|0|0\r\n");
    second = launch(dir2, "[General]\r\nPosMain=0|300\r\n");
    ASSERT_NE(second, nullptr);
    auto settingsOfSecond = [this] { return QString::fromLatin1(dir2.read("Quillon.ini")); };
    const QByteArray withoutAppearance = "[General]\r\nPosMain=0|300\r\n";
    const QString pasted = QStringLiteral("Txt=1|0|123456|");

    // Base64 form.
    focus(program);
    key("ctrl+c");
    focus(second);
    key("ctrl+v");
    EXPECT_TRUE(waitFor([&] { return settingsOfSecond().contains(pasted); }, 5000))
        << settingsOfSecond().toStdString();

    // Plain form.
    dir2.write("Quillon.ini", withoutAppearance);
    focus(program);
    key("ctrl+shift+c");
    focus(second);
    key("ctrl+shift+v");
    EXPECT_TRUE(waitFor([&] { return settingsOfSecond().contains(pasted); }, 5000))
        << settingsOfSecond().toStdString();

    // The plain form pasted as Base64 is refused with the format message, and nothing is saved.
    dir2.write("Quillon.ini", withoutAppearance);
    const int windows = session->windowsOf(second->processId()).size();
    focus(second);
    key("ctrl+v");
    EXPECT_TRUE(
        waitFor([&] { return session->windowsOf(second->processId()).size() > windows; }, 5000))
        << "no message box";
    EXPECT_FALSE(settingsOfSecond().contains(QStringLiteral("Txt=")));
}

TEST_F(DesktopE2E, LeftButtonDragsTheLabel) {
    startProgram("[General]\r\nPosMain=40|40\r\n");
    drag(glyphPoint(), QPoint(10, 6), 5, 50);
    EXPECT_TRUE(waitFor(
        [this] { return session->geometry(labelWindow()).topLeft() == QPoint(90, 70); }, 3000))
        << session->geometry(labelWindow()).x() << "," << session->geometry(labelWindow()).y();
    // The orderly shut-down writes where the label was left.
    expectOrderlyEnd(program);
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=90|70"))) << settings().toStdString();
}

namespace {

// Of the 2 x 2 blocks of `shot` that are not all desktop, the share holding more than one colour,
// for the blocks of that grid of the four that gives the fewest: nearly 0 for a picture drawn
// at scale 1 and doubled, whichever screen pixel it starts on.
double finestBlockShare(const QImage& shot) {
    double fewest = 1;
    for (int grid = 0; grid < 4; ++grid) {
        int drawn = 0, mixed = 0;
        for (int y = grid / 2; y + 1 < shot.height(); y += 2) {
            for (int x = grid % 2; x + 1 < shot.width(); x += 2) {
                const QRgb p[4] = {shot.pixel(x, y), shot.pixel(x + 1, y), shot.pixel(x, y + 1),
                                   shot.pixel(x + 1, y + 1)};
                bool desktop = true, same = true;
                for (QRgb q : p) {
                    desktop = desktop && nearColour(q, XSession::kRootColour, 2);
                    same = same && q == p[0];
                }
                drawn += !desktop;
                mixed += !desktop && !same;
            }
        }
        if (drawn > 0)
            fewest = std::min(fewest, double(mixed) / drawn);
    }
    return fewest;
}

} // namespace

TEST_F(DesktopE2E, AtScaleTwoTheLabelIsSharpTakesThePointerOnItsGlyphsAndKeepsItsPlace) {
    QProcessEnvironment scale2;
    scale2.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    startProgram("[General]\r\nPosMain=30|20\r\n[Vid]\r\nFnt=Arial|60|0|0|0|204\r\n", scale2);
    // The place is kept in logical pixels; the screen has twice as many.
    EXPECT_EQ(label.topLeft(), QPoint(60, 40));
    ASSERT_GT(label.width(), 400);
    EXPECT_GT(finestBlockShare(labelShot()), 0.3) << "the label is scale 1 doubled";
    // The input shape follows the glyphs in device pixels: a press on one drags the label.
    drag(glyphPoint(), QPoint(8, 4), 5, 50);
    EXPECT_TRUE(waitFor(
        [this] { return session->geometry(labelWindow()).topLeft() == QPoint(100, 60); }, 3000))
        << session->geometry(labelWindow()).x() << "," << session->geometry(labelWindow()).y();
    expectOrderlyEnd(program);
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=50|30"))) << settings().toStdString();
}

TEST_F(DesktopE2E, AtScaleTwoTheTrayDigitsFillTheIconAtItsPixelSizeWithTheRingWhole) {
    QProcessEnvironment scale2;
    scale2.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    startProgram("[General]\r\nPosMain=0|0\r\n", scale2);
    const QString iconWindow = trayIconWindow(program);
    ASSERT_FALSE(iconWindow.isEmpty()) << "no icon in the tray";
    // The size the tray host gave the icon, in the screen's pixels.
    const QRect icon = session->geometry(iconWindow);
    // The icon is the square in the middle of the window Qt gives it.
    const int side = std::min(icon.width(), icon.height());
    ASSERT_GE(side, 16);
    const QRect square((icon.width() - side) / 2, (icon.height() - side) / 2, side, side);
    // " 0°" in the digit colour (red by default): the reading restored from a fresh registry.
    QImage shot;
    QRect digits;
    auto red = [&](int x, int y) {
        return shot.valid(x, y) && nearColour(shot.pixel(x, y), qRgb(255, 0, 0), 40);
    };
    ASSERT_TRUE(waitFor(
        [&] {
            shot = session->screenshot().copy(icon);
            digits = QRect();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (red(x, y))
                        digits |= QRect(x, y, 1, 1);
            return digits.width() >= 6;
        },
        5000))
        << "no digits in the tray icon";
    if (std::getenv("QUILLON_E2E_KEEP"))
        shot.save(QStringLiteral("/tmp/tray_scale2.png"));
    // The picture grows with the icon, as a 16-pixel one would fill 16 pixels; not a 16-pixel
    // picture's worth in a larger icon.
    EXPECT_GE(digits.height() * 5, side * 2) << digits.height() << " of " << side;
    // Drawn at the icon's own pixels, not a half-size picture doubled: somewhere a stroke one
    // screen pixel wide.
    bool finePixel = false;
    for (int y = 0; y < shot.height() && !finePixel; ++y)
        for (int x = 0; x < shot.width() && !finePixel; ++x)
            finePixel = red(x, y) &&
                        ((!red(x - 1, y) && !red(x + 1, y)) || (!red(x, y - 1) && !red(x, y + 1)));
    EXPECT_TRUE(finePixel) << "the digits are a smaller picture scaled up";
    // The degree ring, the rightmost and topmost part, is inside the icon with a free edge
    // around it: not cut off by the icon's right or top edge.
    EXPECT_TRUE(square.contains(digits)) << "digits beyond the icon";
    EXPECT_LT(digits.right(), square.right()) << "the ring touches the right edge";
    EXPECT_GT(digits.top(), square.top()) << "the ring touches the top edge";
    int ringColumns = 0;
    for (int x = digits.right(); x > digits.right() - side / 4; --x)
        for (int y = digits.top(); y <= digits.bottom(); ++y)
            if (red(x, y)) {
                ++ringColumns;
                break;
            }
    EXPECT_GE(ringColumns, 3) << "no degree ring at the right";
}

namespace {

const QStringList kTrayerArgs = {
    QStringLiteral("--edge"),  QStringLiteral("bottom"),        QStringLiteral("--align"),
    QStringLiteral("right"),   QStringLiteral("--widthtype"),   QStringLiteral("pixel"),
    QStringLiteral("--width"), QStringLiteral("120"),           QStringLiteral("--height"),
    QStringLiteral("24"),      QStringLiteral("--SetDockType"), QStringLiteral("true")};

} // namespace

TEST_F(DesktopE2E, TheIconDocksWhenATrayHostAppearsAndComesBackWhenItRestarts) {
    // The session's own tray host goes first (its process id from its window).
    for (const QString& w : trayerWindows(*session)) {
        const QString pid = session->property(w, QStringLiteral("_NET_WM_PID")).section(u'=', 1);
        if (pid.trimmed().toLongLong() > 0)
            ::kill(static_cast<pid_t>(pid.trimmed().toLongLong()), SIGTERM);
    }
    ASSERT_TRUE(waitFor([&] { return trayerWindows(*session).isEmpty(); }, 5000));
    startProgram("[General]\r\nPosMain=0|0\r\n");
    auto iconDocked = [&] { return !dockedIcon(program).isEmpty(); };
    QThread::msleep(1000);
    EXPECT_FALSE(labelWindow().isEmpty()); // running, without an icon
    // A tray host appears: the icon docks.
    QProcess* tray = session->start(QStringLiteral("trayer"), kTrayerArgs);
    EXPECT_TRUE(waitFor(iconDocked, 10000)) << "no icon in the late tray";
    // It restarts: the icon comes back in the new one.
    XSession::stop(tray);
    ASSERT_TRUE(waitFor([&] { return trayerWindows(*session).isEmpty(); }, 5000));
    session->start(QStringLiteral("trayer"), kTrayerArgs);
    EXPECT_TRUE(waitFor(iconDocked, 10000)) << "no icon in the restarted tray";
    EXPECT_EQ(program->state(), QProcess::Running);
    // Nothing was said about the missing tray.
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("tray"), Qt::CaseInsensitive))
        << errors.toStdString();
}
