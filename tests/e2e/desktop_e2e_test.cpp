#include "tests/e2e/xsession.h"
#include "tests/support/tempfolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

// The built program in a real X session, driven from outside with xdotool and observed through
// screenshots, its settings file and the files it writes.

namespace {

XSession* session = nullptr;

bool nearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), to + u'/' + it.fileName());
    }
}

class DesktopE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session = new XSession; }
    static void TearDownTestSuite() {
        delete session;
        session = nullptr;
    }

    void SetUp() override {
        if (!session->error().isEmpty())
            GTEST_SKIP() << session->error().toStdString();
    }

    void TearDown() override {
        if (program)
            XSession::stop(program);
    }

    // The program with its "Texture/" in a folder of its own, started with `ini` as its settings.
    void startProgram(const QByteArray& ini) {
        const QString exe = dir.file("quillon");
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_EXE), exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString textures = QFileInfo(QStringLiteral(QUILLON_EXE)).absolutePath() + QStringLiteral("/Texture");
        copyFolder(textures, dir.file("Texture"));
        dir.write("Quillon.ini", ini);
        program = session->start(exe, {}, dir.path());
        ASSERT_EQ(program->state(), QProcess::Running);
        ASSERT_TRUE(waitFor([this] { return !labelWindow().isEmpty(); }, 10000)) << "no label window";
        // The first frame is composited shortly after the window maps.
        QThread::msleep(600);
        label = session->geometry(labelWindow());
    }

    // The program's largest mapped window: the label (the tray icon is small).
    QString labelWindow() const {
        QString best;
        int bestArea = 0;
        for (const QString& id : session->windowsOf(program->processId())) {
            const QRect g = session->geometry(id);
            if (g.width() * g.height() > bestArea && g.width() > 100) {
                bestArea = g.width() * g.height();
                best = id;
            }
        }
        return best;
    }

    QString settings() const { return QString::fromLatin1(dir.read("Quillon.ini")); }

    QImage labelShot() const { return session->screenshot().copy(label); }

    void xdotool(const QStringList& args) const {
        bool ok = false;
        session->run(QStringLiteral("xdotool"), args, 5000, &ok);
        EXPECT_TRUE(ok) << args.join(u' ').toStdString();
    }

    void focusLabel() const { xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), labelWindow()}); }

    TempFolder dir;
    QProcess* program = nullptr;
    QRect label;
};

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
    XSession::stop(program);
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
    const int before = session->windowsOf(program->processId()).size();
    const QPoint c = label.center();
    xdotool({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()), QStringLiteral("click"),
             QStringLiteral("3")});
    ASSERT_TRUE(waitFor([&] { return session->windowsOf(program->processId()).size() > before; }, 5000))
        << "no menu window";
    QThread::msleep(200);
    // First item "Скрыть", second "Впереди".
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([this] { return settings().contains(QStringLiteral("WinTop=0")); }, 5000)) << settings().toStdString();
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

TEST_F(DesktopE2E, TrayHoldsTheIconAndItsLeftClickHidesTheLabel) {
    startProgram("[General]\r\nPosMain=0|0\r\n");
    const QStringList trayers = session->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
                                    .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(trayers.isEmpty());
    // The icon is embedded into the tray: a window of the program inside trayer's tree.
    QString iconWindow;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList ours = session->windowsOf(program->processId());
            for (const QString& t : trayers) {
                const QString tree = session->tree(t);
                for (const QString& id : ours) {
                    const QString hex = QStringLiteral("0x%1").arg(id.toULongLong(), 0, 16);
                    if (tree.contains(hex + u' ')) {
                        iconWindow = id;
                        return true;
                    }
                }
            }
            return false;
        },
        8000))
        << "no icon in the tray";
    const QRect icon = session->geometry(iconWindow);
    EXPECT_LE(icon.width(), 64);
    const QPoint c = icon.center();
    xdotool({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    EXPECT_TRUE(waitFor([this] { return labelWindow().isEmpty(); }, 5000)) << "label still shown";
    EXPECT_TRUE(waitFor([this] { return settings().contains(QStringLiteral("Show=0")); }, 3000));
}
