#include "app/frmmain.h"

#include "app/settings.h"
#include "platform/cp1251.h"
#include "tests/support/manualtime.h"
#include "tests/support/tempfolder.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

class FrmMainStartup : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    std::unique_ptr<frmMain> load(const QStringList& args = {}) {
        auto form = std::make_unique<frmMain>(AppInfo::forFolder(dir.path(), args), time);
        form->Load();
        return form;
    }
    TempFolder dir;
    ManualTimeSource time;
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
    EXPECT_EQ(s.programTag, "QvelA_204_");
}

TEST_F(FrmMainStartup, StoredPositionIsRestoredToTheSamePixel) {
    dir.write("Quillon.ini", "[General]\r\nPosMain=317|-42\r\nWinTop=0\r\nShow=0\r\n");
    auto form = load();
    EXPECT_EQ(form->pos(), QPoint(317, -42));
    EXPECT_FALSE(form->state().firstRun);
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FrmMainStartup, DiagnosticSwitchIgnoresCaseAndNeedsNoSeparator) {
    EXPECT_TRUE(load({"/D"})->state().debugDraw);
    EXPECT_TRUE(load({"--x/dy"})->state().debugDraw);
    EXPECT_FALSE(load({"-d", "d/"})->state().debugDraw);
}

TEST_F(FrmMainStartup, ExitWritesOnlyPositionAndIndicator) {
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
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 131 + 7) % 256));
    dir.write("Quillon.ini", "[General]\r\nPosMain=\xFF|\x01\r\nMode=\x80\r\n" + garbage);
    auto form = load();
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_EQ(form->state().progMode, 0);
    EXPECT_FALSE(form->state().firstRun);
}
