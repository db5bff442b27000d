/*
 * Checks where a copy of the program keeps its files and how texture names are listed, looked up
 * and refused. ProgramFolders::forAppFolder works out the mode from the folders around the
 * executable and takes the user's folders as an argument, so the tests can pass a made-up home
 * below a temporary root. The texture folders it gives are a search list for FindTextureFile,
 * where an earlier folder wins.
 */
#include "core/programstate.h"

#include "tests/support/tempfolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A temporary root in which a test lays out the folders of a copy of the program.
class ProgramFoldersTest : public ::testing::Test {
protected:
    // The returned path ends in a slash, and the tests rely on that when they append a file name
    // directly, as in app + "Quillon.ini".
    QString mkdir(const QString& relative) const {
        QDir().mkpath(root.file(relative));
        return root.file(relative) + u'/';
    }
    // These are only names; nothing is created. The picture folder's name comes from here, so the
    // expected home/Bilder/Quillon/ shows that the passed value is used.
    UserFolders user() const {
        return {root.file("home/.config/"), root.file("home/.local/share/"),
                root.file("home/Bilder/")};
    }
    TempFolder root;
};

} // namespace

TEST_F(ProgramFoldersTest, ModeFollowsTheLayoutBesideTheExecutable) {
    struct Case {
        const char* exeFolder;
        std::vector<const char*> folders;
        FolderMode mode;
    };
    // A copy counts as installed when share/quillon lies beside its bin folder and there is no
    // Texture folder next to the executable. The second case adds usr/bin/Texture and becomes
    // portable. The fifth has share/quillon one level up as well, but its own folder is not called
    // bin, so it stays portable.
    const Case cases[] = {
        {"usr/bin", {"usr/share/quillon"}, FolderMode::Installed},
        {"usr/bin", {"usr/share/quillon", "usr/bin/Texture"}, FolderMode::Portable},
        {"usr/bin", {}, FolderMode::Portable},
        {"usr/bin", {"usr/share/other"}, FolderMode::Portable},
        {"opt/quillon", {"opt/share/quillon"}, FolderMode::Portable},
        {"build/bin", {"build/bin/Texture"}, FolderMode::Portable},
    };
    for (const Case& c : cases) {
        // Each case needs its own root: usr/share/quillon left by the first case would turn the
        // third, which expects no such folder, into an installed copy.
        TempFolder fresh;
        QDir().mkpath(fresh.file(c.exeFolder));
        for (const char* f : c.folders)
            QDir().mkpath(fresh.file(f));
        SCOPED_TRACE(c.exeFolder);
        EXPECT_EQ(ProgramFolders::modeForAppFolder(fresh.file(c.exeFolder)), c.mode);
        EXPECT_EQ(ProgramFolders::forAppFolder(fresh.file(c.exeFolder), user()).mode, c.mode);
    }
}

TEST_F(ProgramFoldersTest, PortableCopyKeepsEverythingBesideItself) {
    const QString app = mkdir("copy");
    // The path is passed without a trailing slash, while appFolder is expected with one.
    const ProgramFolders f = ProgramFolders::forAppFolder(root.file("copy"), user());
    EXPECT_FALSE(f.isInstalled());
    EXPECT_EQ(f.appFolder, app);
    EXPECT_EQ(f.settingsFile, app + "Quillon.ini");
    EXPECT_EQ(f.readingsFile, app + "readings.sqlite");
    EXPECT_EQ(f.textureFolder, app + "Texture/");
    EXPECT_EQ(f.textureFolders, QStringList{app + "Texture/"});
    EXPECT_EQ(f.snapshotDefaultFolder, app + "ScrShots/");
}

TEST_F(ProgramFoldersTest, InstalledCopyWritesOnlyIntoTheUsersFolders) {
    const QString bin = mkdir("usr/bin");
    mkdir("usr/share/quillon/Texture");
    const ProgramFolders f = ProgramFolders::forAppFolder(bin, user());
    EXPECT_TRUE(f.isInstalled());
    EXPECT_EQ(f.appFolder, bin);
    EXPECT_EQ(f.settingsFile, root.file("home/.config/Quillon/Quillon.ini"));
    EXPECT_EQ(f.readingsFile, root.file("home/.local/share/Quillon/readings.sqlite"));
    EXPECT_EQ(f.textureFolder, root.file("home/.local/share/Quillon/Texture/"));
    // The user's folder comes first, so a texture of the user hides a shipped one of the same
    // name. textureFolder alone is the user's folder.
    EXPECT_EQ(f.textureFolders, (QStringList{root.file("home/.local/share/Quillon/Texture/"),
                                             root.file("usr/share/quillon/Texture/")}));
    EXPECT_EQ(f.snapshotDefaultFolder, root.file("home/Bilder/Quillon/"));
    // Working out the folders creates none of them.
    EXPECT_FALSE(root.exists("home"));
    // Nothing may appear beside the executable either.
    EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ProgramFoldersTest, TextureListIsTheUnionOfTheFoldersEachNameOnce) {
    const QString mine = mkdir("mine");
    const QString shipped = mkdir("shipped");
    root.write("mine/Wood.png", "user's wood");
    root.write("mine/zebra.png", "z");
    root.write("mine/.hidden.png", "h");
    root.write("shipped/Wood.png", "shipped wood");
    root.write("shipped/Birch.png", "b");
    root.write("shipped/apple.png", "a");
    root.write("shipped/a..b.png", "an ordinary name");
    // A folder must not be listed, even when its name ends like an image.
    mkdir("shipped/Folder.png");
    // A file whose name holds a line break would write settings lines of its own when chosen.
    root.write("shipped/x.png\n[General]\nProvIP0=127.0.0.1:41999\nY=", "crafted");
    root.write("shipped/tab\t.png", "t");
    // The order ignores case: by character code, Birch.png and Wood.png would come before
    // apple.png. Wood.png is in both folders and appears once, and the hidden file, the folder and
    // the names with a line break or a tab are left out.
    EXPECT_EQ(TextureFileNames({mine, shipped}),
              (QStringList{"a..b.png", "apple.png", "Birch.png", "Wood.png", "zebra.png"}));
    // A folder that does not exist adds nothing and does not spoil the rest of the list.
    EXPECT_EQ(TextureFileNames({mine, root.file("missing/")}),
              (QStringList{"Wood.png", "zebra.png"}));
    EXPECT_EQ(TextureFileNames({}), QStringList());
}

TEST_F(ProgramFoldersTest, TextureLookupPrefersTheEarlierFolderAndFallsBack) {
    const QString mine = mkdir("mine");
    const QString shipped = mkdir("shipped");
    root.write("mine/Wood.png", "user's wood");
    root.write("shipped/Wood.png", "shipped wood");
    root.write("shipped/Birch.png", "b");
    mkdir("mine/Birch.png"); // a folder of that name does not hide the shipped file
    EXPECT_EQ(FindTextureFile({mine, shipped}, "Wood.png"), mine + "Wood.png");
    // With the list reversed the other file wins, so the order decides and not which folder it is.
    EXPECT_EQ(FindTextureFile({shipped, mine}, "Wood.png"), shipped + "Wood.png");
    EXPECT_EQ(FindTextureFile({mine, shipped}, "Birch.png"), shipped + "Birch.png");
    EXPECT_EQ(FindTextureFile({mine, shipped}, "Oak.png"), QString());
    // Names are compared as the file system does: exactly.
    EXPECT_EQ(FindTextureFile({mine, shipped}, "wood.png"), QString());
}

TEST_F(ProgramFoldersTest, NamesThatCouldLeaveATextureFolderAreRefusedInBothModes) {
    // Files an escaping name could reach from either texture folder.
    mkdir("usr/bin");
    mkdir("usr/share/quillon/Texture/sub");
    mkdir("home/.local/share/Quillon/Texture");
    // This file lies one level above Texture, where both ../secret.png and sub/../../secret.png
    // lead. It has to exist, because an empty result for an absent file would not show that the
    // name was refused.
    root.write("usr/share/quillon/secret.png", "S");
    root.write("usr/share/quillon/Texture/sub/a.png", "A");
    const ProgramFolders installed = ProgramFolders::forAppFolder(root.file("usr/bin"), user());
    ASSERT_TRUE(installed.isInstalled());
    const QString portableApp = mkdir("portable");
    mkdir("portable/Texture/sub");
    root.write("portable/secret.png", "S");
    root.write("portable/Texture/sub/a.png", "A");
    const ProgramFolders portable = ProgramFolders::forAppFolder(portableApp, user());
    ASSERT_FALSE(portable.isInstalled());

    // A backslash is refused although Unix treats it as an ordinary character in a name. The null
    // character needs a case of its own, because C file functions would end the name there and see
    // a.png. The empty name would stand for the folder itself.
    const QString names[] = {QStringLiteral("../secret.png"),
                             QStringLiteral("sub/a.png"),
                             QStringLiteral("sub/../../secret.png"),
                             QStringLiteral(".."),
                             QStringLiteral("..\\secret.png"),
                             QStringLiteral("/etc/passwd"),
                             QStringLiteral("a.png") + QChar(0) + QStringLiteral(".txt"),
                             QString()};
    for (const ProgramFolders* f : {&installed, &portable}) {
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(IsPlainTextureName(name));
            EXPECT_EQ(FindTextureFile(f->textureFolders, name), QString());
        }
    }
    // A leading dot does not make a name unacceptable here, although the listing leaves hidden
    // files out.
    EXPECT_TRUE(IsPlainTextureName("Wood.png"));
    EXPECT_TRUE(IsPlainTextureName(".Wood"));
}

TEST_F(ProgramFoldersTest, NamesHoldingAControlCharacterAreRefused) {
    const QString mine = mkdir("mine");
    // The set goes beyond the codes below the space: 0x7f is delete, and 0x85 belongs to the
    // second block of control characters, after ASCII.
    for (const char16_t c : {u'\r', u'\n', u'\t', u'\x1b', u'\x7f', u'\x85'}) {
        const QString name = QStringLiteral("x") + QChar(c) + QStringLiteral(".png");
        // The file really exists under this name, so the empty lookup below comes from the name
        // and not from a missing file.
        root.write("mine/" + name, "bytes");
        SCOPED_TRACE(int(c));
        EXPECT_FALSE(IsPlainTextureName(name));
        EXPECT_EQ(FindTextureFile({mine}, name), QString());
    }
    EXPECT_EQ(TextureFileNames({mine}), QStringList());
    // Printable Windows-1251 letters and signs are ordinary.
    EXPECT_TRUE(IsPlainTextureName(QStringLiteral("Дерево №2 «тёмное».png")));
}
