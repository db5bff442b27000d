/*
 * Drives the main form through start-up, running and shutdown in a temporary folder, with a clock
 * moved by hand and a fake socket in place of the network. A test first puts settings into the
 * folder, then builds the form, loads it and checks its state, window, label, files or datagrams.
 * The settings must be in place before the load, because start-up reads them. Later behaviour is
 * provoked by advancing the clock, delivering datagrams or calling the form's commands.
 */
#include "app/frmmain.h"

#include "app/labelwindow.h"
#include "app/templates.h"

#include "core/settings.h"
#include "platform/cp1251.h"
#include "tests/support/manualtime.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/offlineclient.h"
#include "tests/support/startup.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The folder, clock and socket pointer live in the fixture, while the forms are locals of the test
// bodies, so what a form was built on outlives it.
class FrmMainStartup : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }
    // An installed program has its snapshot folder; without it start-up writes "ScrShot".
    std::unique_ptr<frmMain> load(const QStringList& args = {}, bool withSnapshotFolder = true) {
        if (withSnapshotFolder)
            QDir(dir.path()).mkdir(QStringLiteral("ScrShots"));
        const AppInfo app = AppInfo::forFolder(dir.path(), args);
        // The client factory fills in `socket` through its address, so the pointer is usable once
        // the form is constructed, even before Load(). A further load() in the same test
        // overwrites it.
        auto form = std::make_unique<frmMain>(app, time, MakeOfflineClient(time, app, &socket));
        form->Load();
        WaitForStartUp(*form);
        return form;
    }
    TempFolder dir;
    ManualTimeSource time;
    // Null until a client is made. The fixture does not delete it.
    FakeSocket* socket = nullptr;
};

} // namespace

TEST_F(FrmMainStartup, NoSettingsFileGivesTheDefaultsAndMarksTheFirstRun) {
    auto form = load();
    const ProgramState& s = form->state();
    EXPECT_EQ(s.folders.appFolder, dir.path());
    EXPECT_EQ(s.folders.textureFolder, dir.path() + "Texture/");
    EXPECT_EQ(s.folders.snapshotDefaultFolder, dir.path() + "ScrShots/");
    EXPECT_EQ(SettingsFile(), dir.path() + "Quillon.ini");
    EXPECT_TRUE(s.firstRun);
    EXPECT_FALSE(s.debugDraw);
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_EQ(s.progMode, 0);
    EXPECT_EQ(s.temperFormat, 6);
    EXPECT_TRUE(s.topMost);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(s.indicatorSize, 23.0f);
    // The client's request text begins with this same tag; the client test below expects it
    // followed by "C111".
    EXPECT_EQ(s.programTag, "QvelA_204_");
}

TEST_F(FrmMainStartup, StoredPositionIsRestoredToTheSamePixel) {
    // A window edge may lie off the screen, as long as the glyphs are on it.
    dir.write("Quillon.ini", "[General]\r\nPosMain=-117|-5\r\nWinTop=0\r\nShow=0\r\n");
    auto form = load();
    EXPECT_EQ(form->pos(), QPoint(-117, -5));
    EXPECT_FALSE(form->state().firstRun);
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FrmMainStartup, ALabelStoredOffTheScreenStartsWithItsGlyphsOnItAndKeepsPosMain) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One case beyond the right and bottom edges, one beyond the left edge and one above the top.
    // The file is rewritten for each, so every round is a fresh start.
    for (const char* stored : {"5000|5000", "-3000|40", "700|-400"}) {
        const QByteArray ini = QByteArray("[General]\r\nPosMain=") + stored + "\r\n";
        dir.write("Quillon.ini", ini);
        auto form = load();
        // visibleBounds() is relative to the label, so it is moved by the form's position before
        // it is compared with the screen.
        const QRect glyphs = form->labelWindow()->visibleBounds().translated(form->pos());
        ASSERT_FALSE(glyphs.isEmpty());
        EXPECT_TRUE(screen.contains(glyphs)) << stored;
        // Moving it there writes nothing; the settings file changes only at exit.
        EXPECT_EQ(dir.read("Quillon.ini"), ini) << stored;
    }
}

// The screen's signals are emitted by hand, since the real screen does not change. The unary plus
// turns each lambda into a plain function pointer, which gives the braced list a single element
// type.
TEST_F(FrmMainStartup, AScreenChangeBringsTheGlyphsBackAtOnce) {
    dir.write("Quillon.ini", "[General]\r\nPosMain=40|40\r\n");
    auto form = load();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // Each time where a screen that shrank or went away would leave it.
    for (auto change :
         {+[](QScreen* s) { emit s->geometryChanged(s->geometry()); },
          +[](QScreen* s) { emit s->availableGeometryChanged(s->availableGeometry()); },
          +[](QScreen* s) { emit s->logicalDotsPerInchChanged(96); }}) {
        // The window is put out of sight again before each signal, so one signal's correction
        // cannot pass for the next one's.
        form->move(area.right() + 300, area.bottom() + 300);
        change(screen);
        QCoreApplication::processEvents();
        const QRect glyphs = form->labelWindow()->visibleBounds().translated(form->pos());
        ASSERT_FALSE(glyphs.isEmpty());
        EXPECT_TRUE(area.contains(glyphs)) << glyphs.x() << "," << glyphs.y();
    }
}

TEST_F(FrmMainStartup, DiagnosticSwitchIgnoresCaseAndNeedsNoSeparator) {
    EXPECT_TRUE(load({"/D"})->state().debugDraw);
    // The switch is found inside a longer argument: "--x/dy" holds "/d". In the next case neither
    // "-d" nor "d/" holds it.
    EXPECT_TRUE(load({"--x/dy"})->state().debugDraw);
    EXPECT_FALSE(load({"-d", "d/"})->state().debugDraw);
}

TEST_F(FrmMainStartup, ExitWritesOnlyPositionAndIndicator) {
    // The unreadable Tray value must come through the exit unchanged, as must the order of the
    // keys; PosMain is new and goes to the end.
    const QByteArray before = "[General]\r\nMode=1\r\nInd=4|0|5\r\nTray=garbage\r\n";
    dir.write("Quillon.ini", before);
    auto form = load();
    form->move(120, 80);
    bool unloaded = false;
    QObject::connect(form.get(), &frmMain::unloaded, [&] { unloaded = true; });
    form->Unload();
    EXPECT_TRUE(unloaded);
    EXPECT_EQ(fromCp1251(dir.read("Quillon.ini")),
              "[General]\r\nMode=1\r\nInd=4|0|5\r\nTray=garbage\r\nPosMain=120|80\r\n");
    form->Unload(); // a second unload writes nothing more
    EXPECT_EQ(dir.read("Quillon.ini").count("PosMain"), 1);
}

TEST_F(FrmMainStartup, GarbageSettingsFileStillStarts) {
    // 131 is odd, so the sequence runs through all 256 byte values before it repeats: 7, 138, 13
    // and so on. The 4096 bytes hold each value 16 times, line ends and zero bytes included.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 131 + 7) % 256));
    dir.write("Quillon.ini", "[General]\r\nPosMain=\xFF|\x01\r\nMode=\x80\r\n" + garbage);
    auto form = load();
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_EQ(form->state().progMode, 0);
    // The first run is told by the file being absent, not by its content being unusable.
    EXPECT_FALSE(form->state().firstRun);
}

TEST_F(FrmMainStartup, MissingSnapshotFolderIsCreatedAndTheFirstRunStillSeen) {
    auto form = load({}, false);
    EXPECT_TRUE(QDir(dir.path() + "ScrShots").exists());
    EXPECT_EQ(form->snapshotSettings().snapshotFolder, dir.path() + "ScrShots/");
    EXPECT_EQ(ReadGeneralValue("ScrShot", "<none>"), dir.path() + "ScrShots/|0|5|ZqScr_|1|0|0");
    EXPECT_TRUE(form->state().firstRun) << "the file was missing when the start began";
}

TEST_F(FrmMainStartup, FirstDrawShowsTheDefaultLabel) {
    auto form = load();
    const LabelStyle& style = form->labelStyle();
    EXPECT_EQ(style.fontName, "Arial"); // drawn by Liberation Sans, the name stays
    EXPECT_EQ(BuildTemplate(style, 0).size(), 213);
    ASSERT_NE(form->labelWindow(), nullptr);
    const QImage& image = form->labelWindow()->image();
    EXPECT_EQ(form->size(), image.size());
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(form->labelWindow()->alpha(), 255);
    EXPECT_FALSE(form->windowIcon().isNull());
    // Looks from the right edge towards the middle and stops at the first fully opaque pixel, so a
    // label with nothing solid in its right half fails.
    bool drawn = false;
    for (int x = image.width() - 1; x > image.width() / 2 && !drawn; --x)
        for (int y = 0; y < image.height() && !drawn; ++y)
            drawn = qAlpha(image.pixel(x, y)) == 255;
    EXPECT_TRUE(drawn);
}

TEST_F(FrmMainStartup, SnapshotCommandWritesTheNextNameAndKeepsTheCounter) {
    QDir(dir.path()).mkdir(QStringLiteral("shots"));
    // The write helpers take no path, so the settings file has to be chosen before they are
    // called, and both values written before load() reads them.
    SetSettingsFile(dir.file("Quillon.ini"));
    WriteGeneralValue("ScrShot", dir.path() + "shots|0|5|Q_|3|7|1");
    WriteVidValue("Eff", "210|1|0|2");
    auto form = load();
    // The stored 210 is a transparency: 255 - 210 = 45.
    EXPECT_EQ(form->labelWindow()->alpha(), 45);
    // What the window shows: an opaque text pixel at alpha 45.
    QImage shown(form->labelWindow()->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill, leftovers could count towards the
    // maximum.
    shown.fill(Qt::transparent);
    form->labelWindow()->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    int maxAlpha = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            maxAlpha = std::max(maxAlpha, qAlpha(shown.pixel(x, y)));
    EXPECT_NEAR(maxAlpha, 45, 1);
    form->mnuScrShortClick();
    const QImage shot(dir.path() + "shots/Q_0007.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_LT(shot.width(), form->width());
    // The counter was 7, which named the file Q_0007; it is stored as 8 for the next snapshot, and
    // its neighbours 3 and 1 stay.
    EXPECT_TRUE(ReadGeneralValue("ScrShot", "").endsWith("|3|8|1"));
}

TEST_F(FrmMainStartup, PeriodicSnapshotsLandInTheFolder) {
    SetSettingsFile(dir.file("Quillon.ini"));
    WriteGeneralValue("ScrShot", dir.path() + "ScrShots/|1|1|P_|3|0|0");
    auto form = load();
    // Two separate minutes, each expected to yield one file, numbered from the stored counter 0.
    time.advance(60'000);
    time.advance(60'000);
    EXPECT_TRUE(QFile::exists(dir.path() + "ScrShots/P_0000.png"));
    EXPECT_TRUE(QFile::exists(dir.path() + "ScrShots/P_0001.png"));
}

TEST_F(FrmMainStartup, ClientIsConfiguredAndStartedLastAndItsReadingsReachTheLabel) {
    dir.write("Quillon.ini", "[General]\r\nVerChk=0\r\nTmprFrmt=0\r\nProvIP0=127.0.0.1:40123\r\n");
    auto form = load();
    ctlTemper& client = form->client();
    EXPECT_EQ(client.Prov(), 0);
    EXPECT_EQ(client.ProgId(), QString(QChar(1)));
    EXPECT_EQ(client.OprosTime(), 20);
    EXPECT_FALSE(client.CheckVer());
    EXPECT_EQ(client.strZapros(), "QvelA_204_C111");
    // Before anything was ever received the label shows no number.
    EXPECT_EQ(form->labelStyle().labelText, "--");

    time.advance(1000);
    ASSERT_FALSE(socket->sent.empty());
    EXPECT_EQ(socket->sent.back().host, "127.0.0.1");
    EXPECT_EQ(socket->sent.back().port, 40123);
    // On the wire the request text is preceded by "tx".
    EXPECT_TRUE(socket->sent.back().text.startsWith("txQvelA_204_C111"));

    socket->deliver("07.03.2013 14:05 6.54", "127.0.0.1", 40123);
    // Format 0 shows one decimal, so 6.54 becomes "+6.5", while valTemper() keeps the full value.
    EXPECT_EQ(form->labelStyle().labelText, "+6.5");
    EXPECT_DOUBLE_EQ(form->valTemper(), 6.54);
    // A datagram from anyone but the server changes nothing.
    socket->deliver("07.03.2013 14:06 -30.0", "127.0.0.2", 40123);
    // The port was the right one, so the sender's address alone made the difference.
    EXPECT_EQ(form->labelStyle().labelText, "+6.5");
}

TEST_F(FrmMainStartup, SocketRefusedBySecurityPolicyIsToldAndEndsTheProgram) {
    dir.write("Quillon.ini", "[General]\r\nProvIP0=127.0.0.1:40123\r\n");
    QDir(dir.path()).mkdir(QStringLiteral("ScrShots"));
    const AppInfo app = AppInfo::forFolder(dir.path());
    // load() cannot be used here: the bind failure has to be set after the client exists but
    // before Load() starts it.
    auto form = std::make_unique<frmMain>(app, time, MakeOfflineClient(time, app, &socket));
    socket->bindFailure = RaisedError{10013, QStringLiteral("Permission denied."),
                                      QStringLiteral("CSocketEngine.BindInternal")};
    bool unloaded = false;
    QObject::connect(form.get(), &frmMain::unloaded, [&] { unloaded = true; });
    // Must exist before Load(), during which the message is shown.
    MessageRecorder boxes;
    form->Load();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QStringLiteral("Работа программы невозможна!")));
    EXPECT_TRUE(unloaded);
    EXPECT_TRUE(form->isUnloaded());
    EXPECT_TRUE(dir.read("Quillon.ini").contains("PosMain")); // shut down in order
    // A minute on the clock would bring out a poll from a timer still running.
    time.advance(60000);
    EXPECT_TRUE(socket->sent.empty());
}

TEST_F(FrmMainStartup, StoredProviderOutsideTheTableFallsBackToTheFirstEntry) {
    dir.write("Quillon.ini", "[General]\r\nProv=7\r\n");
    auto form = load();
    // 7 is replaced by entry 0 rather than by the nearest valid one.
    EXPECT_EQ(form->client().Prov(), 0);
}

TEST_F(FrmMainStartup, SilentStationShowsTheStaleIndicatorAfterSeventeenMinutes) {
    dir.write("Quillon.ini", "[General]\r\nProvIP0=127.0.0.1:40123\r\n");
    // Set before the load, so that start-up already measures the age of the restored reading
    // against 2013.
    time.setNow(QDateTime(QDate(2013, 3, 7), QTime(14, 5)));
    auto form = load();
    time.advance(1000);
    // Before the first reading the one restored from 2012 is stale; the next check clears it.
    EXPECT_TRUE(form->state().readingStale);
    socket->deliver("07.03.2013 14:05 6.5", "127.0.0.1", 40123);
    time.advance(1000);
    EXPECT_FALSE(form->state().readingStale);
    // The station stops answering; the reading is 1020 seconds old at 14:22:00.
    time.advance(1020 * 1000 - 2000);
    EXPECT_FALSE(form->state().readingStale);
    time.advance(1000);
    EXPECT_TRUE(form->state().readingStale);
    // A stale reading stays on the label: 6.5 is rounded to 7 by the default format, as the file
    // sets none.
    EXPECT_EQ(form->labelStyle().labelText, "+7°");
}
