/*
 * Starts the installed program against a temporary home, drives it with xdotool key presses and
 * judges it by its windows and the files it leaves. The fixture prepares the session and
 * environment; each test then starts the program itself and keeps it in `program`, which the
 * window lookups need for the process id. Both tests list the package tree before the start and
 * again after the program has ended, so a file added or removed there shows. A test that ends the
 * program sets `program` back to null, because TearDown stops whatever is still held there.
 */
#include "tests/e2e/builtinservers.h"
#include "tests/e2e/xsession.h"

#include "tests/support/tempfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

// The program as the Debian package installs it, run from the unpacked package tree (which
// tests/package/check_package.sh leaves behind) by a user whose home and XDG folders are a
// temporary folder: it must read and write only there, and find the shipped textures in the
// package's share folder.

namespace {

// Every file under `folder`, relative to it, sorted.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    // Without the Hidden flag everything below .config and .cache would be missed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so two listings can be compared with == only once sorted.
    files.sort();
    return files;
}

// Each channel may be off by 12: for 230, 50, 50 red may run from 218 to 242, green and blue from
// 38 to 62. Alpha is left to the caller.
bool near(QRgb pixel, int r, int g, int b) {
    return std::abs(qRed(pixel) - r) <= 12 && std::abs(qGreen(pixel) - g) <= 12 &&
           std::abs(qBlue(pixel) - b) <= 12;
}

class InstalledPackageE2E : public ::testing::Test {
protected:
    // A missing package fails the test, while a missing X session only skips it. Either way
    // GoogleTest leaves out the test body but still calls TearDown, where `program` is null.
    void SetUp() override {
        root = qEnvironmentVariable("QUILLON_PACKAGE_ROOT");
        ASSERT_TRUE(QFileInfo(root + "/usr/bin/quillon").isExecutable())
            << "no unpacked package in " << root.toStdString();
        if (!session.error().isEmpty())
            GTEST_SKIP() << session.error().toStdString();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.file(".config"));
        env.insert("XDG_DATA_HOME", home.file(".local/share"));
        env.insert("XDG_CACHE_HOME", home.file(".cache"));
        QDir().mkpath(home.file(".config/Quillon"));
        // A localised pictures folder, as xdg-user-dirs names it in a Russian session.
        home.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Изображения\"\n");
    }
    void TearDown() override {
        if (program)
            XSession::stop(program);
    }

    QStringList bigWindows() const {
        QStringList ids;
        for (const QString& id : session.windowsOf(program->processId()))
            if (session.geometry(id).width() > 100)
                ids.append(id);
        return ids;
    }
    // The first wide window is taken, which is surely the label only while no other wide window is
    // open. An empty string means none yet, so callers can poll it.
    QString labelWindow() const {
        for (const QString& id : session.windowsOf(program->processId())) {
            if (session.geometry(id).width() > 100)
                return id;
        }
        return QString();
    }
    void xdotool(const QStringList& args) {
        bool ok = false;
        session.run("xdotool", args, 5000, &ok);
        EXPECT_TRUE(ok) << args.join(' ').toStdString();
    }

    // GoogleTest builds a new fixture object for each test, so neither the session nor the home
    // folder carries over to the next one.
    XSession session;
    TempFolder home;
    QString root;
    QProcessEnvironment env;
    QProcess* program = nullptr;
};

} // namespace

TEST_F(InstalledPackageE2E, UserFilesGoToTheUsersFoldersAndTheShippedTexturesAreFound) {
    // The server is a loopback port where nobody listens. The text is filled with the shipped
    // "Checks.png" (red and yellow squares); shadow and border are off, so that the snapshot
    // shows the texture's own colours.
    home.write(".config/Quillon/Quillon.ini",
               "[General]\r\nProvIP0=127.0.0.1:1\r\nProvIP1=127.0.0.1:1\r\nMode=1\r\n"
               "[Vid]\r\nTxt=1|1|FF|Checks.png|255\r\nShd=0|0|FFFF80|DefShd.png|100|4|4\r\n"
               "Brd=0|0|FFFF80|DefBrd.png|255|6|1\r\n");
    const QStringList packageFiles = filesUnder(root);

    program = session.start(root + "/usr/bin/quillon", {}, home.path(), env);
    ASSERT_TRUE(waitFor([&] { return !labelWindow().isEmpty(); }, 10000)) << "no label window";
    QThread::msleep(600);
    xdotool({"windowfocus", "--sync", labelWindow()});
    xdotool({"key", "shift+F5"});

    const QString shots = home.file("Изображения/Quillon");
    // The home is new, so the folder starts out missing, which entryList reports as empty; exactly
    // one file means one snapshot from one key press.
    ASSERT_TRUE(waitFor([&] { return QDir(shots).entryList(QDir::Files).size() == 1; }, 5000))
        << "no snapshot in the pictures folder";
    const QString shot = shots + u'/' + QDir(shots).entryList(QDir::Files).first();
    EXPECT_TRUE(QFileInfo(shot).fileName().startsWith("ZqScr_"));
    QImage image;
    // The file can be listed before it is completely written, so loading is retried until the PNG
    // decodes.
    ASSERT_TRUE(waitFor([&] { return image.load(shot, "PNG"); }, 2000));
    int red = 0, yellow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Partly transparent pixels, as on the glyphs' soft edges, are left out of the count.
            if (qAlpha(p) < 250)
                continue;
            // A pixel adds to one count at most: green reaches 62 for red but starts at 208 for
            // yellow.
            red += near(p, 230, 50, 50);
            yellow += near(p, 250, 220, 60);
        }
    }
    EXPECT_GT(red, 50) << "the text is not filled with the shipped texture";
    EXPECT_GT(yellow, 50) << "the text is not filled with the shipped texture";

    xdotool({"windowfocus", "--sync", labelWindow()});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(program->waitForFinished(5000)) << "Esc did not end the program";
    program = nullptr;

    // The settings written above hold no PosMain, so finding it shows that the program stored the
    // file again.
    EXPECT_TRUE(home.read(".config/Quillon/Quillon.ini").contains("PosMain="))
        << "the exit settings were not written to the user's settings file";
    EXPECT_EQ(filesUnder(root), packageFiles) << "the program wrote beside its executable";
    for (const QString& f : filesUnder(home.path())) {
        // The test's own settings files pass under .config/. A file in .local/share would fail,
        // although XDG_DATA_HOME points there.
        EXPECT_TRUE(f.startsWith(".config/") || f.startsWith(".cache/") ||
                    f.startsWith("Изображения/Quillon/"))
            << "unexpected file " << f.toStdString();
    }
}

TEST_F(InstalledPackageE2E, ANewUsersFirstStartOpensTheOptionsAndWritesOnlyTheUsersSettings) {
    if (!builtInServersAreLocal())
        GTEST_SKIP() << "the built-in server list is not on this computer";
    const QStringList packageFiles = filesUnder(root);
    program = session.start(root + "/usr/bin/quillon", {}, home.path(), env);
    // EXPECT rather than ASSERT, so that the program is still stopped here and the file checks run
    // even when a window is missing.
    EXPECT_TRUE(waitFor([&] { return bigWindows().size() == 2; }, 10000))
        << "the label and the options dialog did not both show";
    XSession::stop(program);
    program = nullptr;
    // SetUp makes only the folder, so the settings file can come from nowhere but this run.
    EXPECT_TRUE(home.exists(".config/Quillon/Quillon.ini"));
    EXPECT_FALSE(QDir(home.file("Изображения/Quillon")).exists())
        << "the snapshot folder is made with the first snapshot only";
    EXPECT_EQ(filesUnder(root), packageFiles) << "the program wrote beside its executable";
}
