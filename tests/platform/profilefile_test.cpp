#include "platform/profilefile.h"

#include "platform/atomicfile.h"
#include "platform/cp1251.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetAtomicWriteFailureForTesting(-1);
        SetProfileFileClockAheadForTesting(0);
    }
    QString ini() const { return dir.file(QStringLiteral("Quillon.ini")); }
    QString read(const char* section, const char* key, int buffer = 255) const {
        return ReadProfileString(ini(), QString::fromLatin1(section), QString::fromLatin1(key),
                                 QStringLiteral("<default>"), buffer);
    }
    TempFolder dir;
};

} // namespace

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(read("General", "Mode"), "<default>");
    dir.write("Quillon.ini", "[Vid]\r\nFnt=Arial|150\r\n");
    EXPECT_EQ(read("General", "Fnt"), "<default>");
    EXPECT_EQ(read("Vid", "Txt"), "<default>");
    EXPECT_EQ(read("Vid", "Fnt"), "Arial|150");
}

TEST_F(ProfileFileTest, SectionsAndKeysMatchWithoutRegardToCase) {
    dir.write("Quillon.ini", "[GENERAL]\r\nwintop=0\r\n");
    EXPECT_EQ(read("General", "WinTop"), "0");
    ASSERT_TRUE(WriteProfileString(ini(), "general", "WINTOP", "1"));
    EXPECT_EQ(dir.read("Quillon.ini"), QByteArray("[GENERAL]\r\nwintop=1\r\n"));
}

TEST_F(ProfileFileTest, ReadIsCutToBufferSizeLessOne) {
    const QString longValue(300, u'x');
    ASSERT_TRUE(WriteProfileString(ini(), "General", "ScrShot", longValue));
    EXPECT_EQ(read("General", "ScrShot").size(), 254);
    EXPECT_EQ(read("General", "ScrShot", 1024), longValue);
    // The default is cut the same way.
    EXPECT_EQ(ReadProfileString(ini(), "General", "Missing", longValue, 255).size(), 254);
}

TEST_F(ProfileFileTest, CyrillicValuesRoundTripAsWindows1251) {
    const QString folder = QStringLiteral("/home/пользователь/Снимки/");
    ASSERT_TRUE(WriteProfileString(ini(), "General", "ScrShot", folder + "|0|5|"));
    EXPECT_TRUE(dir.read("Quillon.ini").contains(toCp1251(folder)));
    EXPECT_EQ(read("General", "ScrShot"), folder + "|0|5|");
}

TEST_F(ProfileFileTest, FileWrittenByTheOriginalProgramReadsBack) {
    // CRLF lines, Windows-1251 bytes, blanks and quotes as the profile functions tolerate them.
    dir.write("Quillon.ini", "[General]\r\nMode=1\r\n[Vid]\r\nFnt = \xD2\xE0\xE9\xEC\xF1|150 \r\n"
                             "Txt=\"1|0|FF40CC\"\r\n");
    EXPECT_EQ(read("Vid", "Fnt"), QStringLiteral("Таймс|150"));
    EXPECT_EQ(read("Vid", "Txt"), "1|0|FF40CC");
    EXPECT_EQ(read("General", "Mode"), "1");
}

TEST_F(ProfileFileTest, WriteReplacesInPlaceAndKeepsEveryOtherLine) {
    dir.write("Quillon.ini",
              "; comment\r\n[General]\r\nMode=0\r\nShow=1\r\n\r\n[Vid]\r\nEff=0|1|0|2\r\n");
    ASSERT_TRUE(WriteProfileString(ini(), "General", "Mode", "1"));
    ASSERT_TRUE(WriteProfileString(ini(), "General", "WinTop", "0"));
    ASSERT_TRUE(WriteProfileString(ini(), "Other", "Key", "v"));
    EXPECT_EQ(dir.read("Quillon.ini"),
              QByteArray("; comment\r\n[General]\r\nMode=1\r\nShow=1\r\nWinTop=0\r\n\r\n[Vid]\r\n"
                         "Eff=0|1|0|2\r\n[Other]\r\nKey=v\r\n"));
}

TEST_F(ProfileFileTest, FirstWriteCreatesFileAndSection) {
    ASSERT_TRUE(WriteProfileString(ini(), "General", "Mode", "1"));
    EXPECT_EQ(dir.read("Quillon.ini"), QByteArray("[General]\r\nMode=1\r\n"));
}

TEST_F(ProfileFileTest, FailedWriteLeavesTheOldFileIntact) {
    const QByteArray before("[General]\r\nMode=0\r\nShow=1\r\n");
    dir.write("Quillon.ini", before);
    SetAtomicWriteFailureForTesting(5);
    EXPECT_FALSE(WriteProfileString(ini(), "General", "Mode", "1"));
    EXPECT_EQ(dir.read("Quillon.ini"), before);
    // No temporary file is left behind either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Quillon.ini"});
}

// A value (or key, or section) holding a line break would write lines of its own choosing: a
// second [General] with a server of an attacker's, for one.
TEST_F(ProfileFileTest, LineBreaksAndNulAreRefusedAndLeaveTheFileAsItWas) {
    const QByteArray before("[General]\r\nProvIP0=127.0.0.1\r\n[Vid]\r\nTxt=1\r\n");
    dir.write("Quillon.ini", before);
    const QString injected = QStringLiteral("x.png\r\n[General]\r\nProvIP0=127.0.0.1:41999\r\nY=");
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    struct Case {
        const char* what;
        QString section, key, value;
    };
    const Case cases[] = {
        {"CR LF in a value", "Vid", "Txt", injected},
        {"LF alone in a value", "Vid", "Txt", "a\n[General]\nProvIP0=127.0.0.1:41999"},
        {"CR alone in a value", "Vid", "Txt", "a\rb"},
        {"NUL in a value", "Vid", "Txt", nul},
        {"LF in a key", "Vid", "K\n[General]\nProvIP0", "127.0.0.1:41999"},
        {"LF in a section", "Vid]\n[General", "ProvIP0", "127.0.0.1:41999"},
        {"NUL in a key", "Vid", nul, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WriteProfileString(ini(), c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(dir.read("Quillon.ini"), before) << c.what;
    }
    // The file itself is fine: a plain write goes through afterwards.
    EXPECT_TRUE(WriteProfileString(ini(), "Vid", "Txt", "2"));
}

TEST_F(ProfileFileTest, WriteIntoAMissingFolderFailsWithoutCreatingIt) {
    const QString path = dir.file("no/such/folder/Quillon.ini");
    EXPECT_FALSE(WriteProfileString(path, "General", "Mode", "1"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ProfileFileTest, WriteKeepsTheFileModeAndClearsALeftoverTemporaryName) {
    dir.write("Quillon.ini", "[General]\r\nMode=0\r\n");
    QFile::setPermissions(ini(), QFile::ReadOwner | QFile::WriteOwner);
    // What writers killed between naming their new file and the rename leave: the name older
    // copies gave every write, and the names of writes of their own. A file merely named alike
    // is someone else's.
    dir.write("Quillon.ini.new", "[General]\r\nMo");
    dir.write("Quillon.ini.new-4242-7", "[General]\r\nMode=7\r\n");
    dir.write("Quillon.ini.newer", "keep");
    ASSERT_TRUE(WriteProfileString(ini(), "General", "Mode", "1"));
    EXPECT_EQ(dir.read("Quillon.ini"), QByteArray("[General]\r\nMode=1\r\n"));
    EXPECT_EQ(QFile::permissions(ini()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Quillon.ini", "Quillon.ini.newer"}));
}

namespace {

// Sets both times of `path` to `secondsAgo` seconds before now.
void AgeFile(const QString& path, int secondsAgo) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{now.tv_sec - secondsAgo, 0}, {now.tv_sec - secondsAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST_F(ProfileFileTest, AChangeByAnotherProgramIsSeenOnTheNextRead) {
    // Reads of a file that has not changed for a while are answered from what was read; every
    // way another program can change it must still show. Each change keeps the size, and the
    // file's times are put back where they were unless the change itself moves them. Setting
    // them moves the inode's change time to now: the clock the reads are aged by runs ahead.
    SetProfileFileClockAheadForTesting(30);
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"written in place",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(13); // the value of A
             f.write("2");
         }},
        {"replaced by a rename, times as before",
         [](const QString& path) {
             const QString other = path + QStringLiteral(".other");
             QFile f(other);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[General]\r\nA=2\r\n");
             f.close();
             AgeFile(other, 60);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         }},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    // A file of its own for each case: the clock that runs ahead makes the lines kept from the
    // case before look settled, although the file's change time may not have moved since.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("case%1.ini").arg(++number);
        const QString path = dir.file(name);
        auto readA = [&] {
            return ReadProfileString(path, QStringLiteral("General"), QStringLiteral("A"),
                                     QStringLiteral("<default>"), 255);
        };
        dir.write(name, "[General]\r\nA=1\r\n");
        AgeFile(path, 60);
        ASSERT_EQ(readA(), "1");
        ASSERT_EQ(readA(), "1") << "the kept lines";
        c.change(path);
        EXPECT_EQ(readA(), QFile::exists(path) ? "2" : "<default>");
    }
}

TEST_F(ProfileFileTest, OwnWritesAreReadBackAtOnce) {
    SetProfileFileClockAheadForTesting(30);
    dir.write("Quillon.ini", "[General]\r\nA=1\r\nB=1\r\n");
    AgeFile(ini(), 60);
    ASSERT_EQ(read("General", "A"), "1");
    for (const char* value : {"2", "3", "4"}) {
        ASSERT_TRUE(WriteProfileString(ini(), "General", "A", value));
        EXPECT_EQ(read("General", "A"), value);
        EXPECT_EQ(read("General", "B"), "1");
    }
}

// Whatever stands in place of the file, a read neither waits nor reads without end, and a write
// never replaces it: it is not a settings file the program wrote.
TEST_F(ProfileFileTest, AFileThatIsNoOrdinaryFileOrTooLargeIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"a FIFO",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0644), 0); }},
        {"a link to /dev/zero",
         [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"a file beyond the bound",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[General]\r\nMode=1\r\n");
             ASSERT_TRUE(f.resize(kMaxProfileFileBytes + 1));
         }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.file(QStringLiteral("case%1.ini").arg(++number));
        c.make(path);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadProfileString(path, "General", "Mode", "<default>", 255), "<default>");
        EXPECT_FALSE(ReadProfileValue(path, "General", "Mode"));
        EXPECT_FALSE(WriteProfileString(path, "General", "Mode", "2"));
        EXPECT_FALSE(DeleteProfileKey(path, "General", "Mode"));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size != kMaxProfileFileBytes + 1)
            << "replaced by a write";
    }
    // Only what was made: no temporary names left.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
              QStringList({"case1.ini", "case2.ini", "case3.ini", "case4.ini"}));
}

TEST_F(ProfileFileTest, AFileAtTheBoundIsRead) {
    QByteArray bytes("[General]\r\nMode=1\r\n");
    bytes += QByteArray(kMaxProfileFileBytes - bytes.size() - 2, ';') + "\r\n";
    dir.write("Quillon.ini", bytes);
    bytes.clear();
    // Read in a child process: the tens of megabytes it takes would change the heap that the
    // heap policy's tests in this program look at.
    EXPECT_EXIT(std::exit(read("General", "Mode") == "1" ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

// A settings file kept elsewhere (a dotfiles folder) and linked into place: writes change the
// file at the end of the links, in its own folder, and every link stays a link.
TEST_F(ProfileFileTest, ASymbolicLinkIsWrittenThroughToItsTarget) {
    struct Case {
        const char* what;
        QStringList links; // each entry links to the next; the last names the target
        bool targetExists;
    };
    const Case cases[] = {
        {"one absolute link", {"Quillon.ini", "@dotfiles/quillon.ini"}, true},
        {"a relative link", {"Quillon.ini", "dotfiles/quillon.ini"}, true},
        {"a chain through another folder",
         {"Quillon.ini", "@chain/step.ini", "../dotfiles/quillon.ini"},
         true},
        {"a dangling link", {"Quillon.ini", "@dotfiles/quillon.ini"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        QDir(root.path()).mkpath("dotfiles");
        QDir(root.path()).mkpath("chain");
        const QString target = root.file("dotfiles/quillon.ini");
        if (c.targetExists)
            root.write("dotfiles/quillon.ini", "[General]\r\nMode=0\r\nKeep=1\r\n");
        for (int i = 0; i + 1 < c.links.size(); ++i) {
            QString to = c.links[i + 1];
            if (to.startsWith(u'@'))
                to = root.file(to.mid(1));
            ASSERT_EQ(::symlink(QFile::encodeName(to),
                                QFile::encodeName(root.file(
                                    c.links[i].startsWith(u'@') ? c.links[i].mid(1) : c.links[i]))),
                      0);
        }
        const QString ini = root.file("Quillon.ini");
        ASSERT_TRUE(WriteProfileString(ini, "General", "Mode", "1"));
        ASSERT_TRUE(WriteProfileString(ini, "General", "Next", "2"));
        EXPECT_EQ(root.read("dotfiles/quillon.ini"),
                  c.targetExists ? QByteArray("[General]\r\nMode=1\r\nKeep=1\r\nNext=2\r\n")
                                 : QByteArray("[General]\r\nMode=1\r\nNext=2\r\n"));
        EXPECT_TRUE(QFileInfo(ini).isSymLink());
        EXPECT_EQ(ReadProfileString(ini, "General", "Next", "<default>", 255), "2");
        EXPECT_EQ(QDir(root.file("dotfiles")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"quillon.ini"});
        EXPECT_EQ(AtomicWriteTarget(ini), target);
    }
}

TEST_F(ProfileFileTest, ALoopOfLinksIsRefused) {
    ASSERT_TRUE(QFile::link(dir.file("b.ini"), dir.file("a.ini")));
    ASSERT_TRUE(QFile::link(dir.file("a.ini"), dir.file("b.ini")));
    EXPECT_EQ(AtomicWriteTarget(dir.file("a.ini")), QString());
    EXPECT_FALSE(WriteProfileString(dir.file("a.ini"), "General", "Mode", "1"));
    EXPECT_TRUE(QFileInfo(dir.file("a.ini")).isSymLink());
}
