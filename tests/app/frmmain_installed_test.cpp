#include "app/frmmain.h"

#include "core/settings.h"
#include "platform/cp1251.h"
#include "platform/registry.h"
#include "tests/support/manualtime.h"
#include "tests/support/offlineclient.h"
#include "tests/support/startup.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Every file under `folder`, relative to it, sorted.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A copy laid out as a package installs it (usr/bin beside usr/share/quillon), run by a user
// whose home and XDG folders are in the test's folder. The user's pictures folder is a
// localised one, as xdg-user-dirs writes it.
class FrmMainInstalled : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApp();
        QDir().mkpath(root.file("usr/bin"));
        QDir().mkpath(root.file("usr/share/quillon/Texture"));
        root.write("usr/share/quillon/Texture/Wood.png", "shipped wood");
        QDir().mkpath(root.file("home/.config"));
        root.write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        saved = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_DATA_HOME")};
        qputenv("HOME", root.file("home").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.file("home/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", root.file("home/.local/share").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("HOME", saved[0]);
        qputenv("XDG_CONFIG_HOME", saved[1]);
        qputenv("XDG_DATA_HOME", saved[2]);
        SetUserConfigFolder(QString());
    }
    std::unique_ptr<frmMain> load() {
        const AppInfo app = AppInfo::forFolder(root.file("usr/bin"));
        auto client = MakeOfflineClient(time, app);
        // The offline client's registry goes beside the executable; this user has their own.
        SetUserConfigFolder(QString());
        auto form = std::make_unique<frmMain>(app, time, std::move(client));
        form->Load();
        WaitForStartUp(*form);
        return form;
    }
    QString settings() const { return root.file("home/.config/Quillon/Quillon.ini"); }

    TempFolder root;
    ManualTimeSource time;
    std::array<QByteArray, 3> saved;
};

} // namespace

TEST_F(FrmMainInstalled, FirstStartOfANewUserWritesNothingAndIsRecognised) {
    auto form = load();
    const ProgramState& s = form->state();
    EXPECT_TRUE(s.folders.isInstalled());
    EXPECT_EQ(SettingsFile(), settings());
    EXPECT_TRUE(s.firstRun);
    EXPECT_EQ(form->snapshotSettings().snapshotFolder, root.file("home/Bilder/Quillon/"));
    EXPECT_FALSE(QFile::exists(settings()));
    EXPECT_FALSE(QDir(root.file("home/Bilder/Quillon")).exists())
        << "the snapshot folder is made with the first snapshot";
    EXPECT_EQ(filesUnder(root.file("usr")), QStringList{"share/quillon/Texture/Wood.png"});
}

TEST_F(FrmMainInstalled, FilesGoToTheUsersFoldersNeverBesideTheExecutable) {
    // The user's settings ask for a shipped texture, and a copy of their own wins for the other.
    QDir().mkpath(root.file("home/.local/share/Quillon/Texture"));
    root.write("home/.local/share/Quillon/Texture/Mine.png", "my texture");
    QDir().mkpath(root.file("home/.config/Quillon"));
    root.write("home/.config/Quillon/Quillon.ini",
               "[Vid]\r\nTxt=1|1|FF|Wood.png|255\r\nBrd=1|1|FF|Mine.png|255|6|1\r\n");
    auto form = load();
    EXPECT_FALSE(form->state().firstRun);
    EXPECT_EQ(form->labelStyle().text.textureData, QByteArray("shipped wood"));
    EXPECT_EQ(form->labelStyle().border.textureData, QByteArray("my texture"));

    form->mnuScrShortClick();
    const QStringList shots = QDir(root.file("home/Bilder/Quillon")).entryList(QDir::Files);
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(shots[0].startsWith("ZqScr_") && shots[0].endsWith(".png"))
        << shots[0].toStdString();

    form->move(40, 30);
    form->Unload();
    EXPECT_TRUE(
        fromCp1251(root.read("home/.config/Quillon/Quillon.ini")).contains("PosMain=40|30"));
    EXPECT_EQ(filesUnder(root.file("usr")), QStringList{"share/quillon/Texture/Wood.png"});
}

TEST_F(FrmMainInstalled, ASettingsFolderThatCannotBeMadeLeavesTheProgramRunning) {
    // A file where the folder should be: nothing can be saved, and the start goes on regardless.
    QDir().mkpath(root.file("home/.config"));
    root.write("home/.config/Quillon", "not a folder");
    auto form = load();
    EXPECT_TRUE(form->state().firstRun);
    form->Unload();
    EXPECT_EQ(root.read("home/.config/Quillon"), QByteArray("not a folder"));
    EXPECT_EQ(filesUnder(root.file("usr")), QStringList{"share/quillon/Texture/Wood.png"});
}
