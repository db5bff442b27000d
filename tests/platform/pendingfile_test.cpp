#include "platform/pendingfile.h"

#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Every entry of the folder, hidden ones and links (dangling ones too) included.
QStringList entries(const TempFolder& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// What can stand at a name before the file is put there.
enum class Occupant { File, Fifo, Link, DanglingLink, Folder };

void occupy(const TempFolder& dir, const QString& name, Occupant what) {
    const QByteArray path = nativePath(dir.file(name));
    switch (what) {
    case Occupant::File: dir.write(name, "old"); break;
    case Occupant::Fifo: ASSERT_EQ(::mkfifo(path.constData(), 0644), 0); break;
    case Occupant::Link:
        dir.write("victim", "victim");
        ASSERT_EQ(::symlink(nativePath(dir.file("victim")).constData(), path.constData()), 0);
        break;
    case Occupant::DanglingLink:
        ASSERT_EQ(::symlink(nativePath(dir.file("nowhere")).constData(), path.constData()), 0);
        break;
    case Occupant::Folder: ASSERT_TRUE(QDir(dir.path()).mkdir(name)); break;
    }
}

const char* nameOf(Occupant what) {
    switch (what) {
    case Occupant::File: return "file";
    case Occupant::Fifo: return "FIFO";
    case Occupant::Link: return "link";
    case Occupant::DanglingLink: return "dangling link";
    case Occupant::Folder: return "folder";
    }
    return "";
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// A written file replaces whatever entry has its name without opening or following it: a FIFO
// does not block, a link's target keeps its bytes, and a folder is refused.
TEST(PendingFile, ReplaceTakesTheNameWithoutOpeningWhatIsThere) {
    for (Occupant what : {Occupant::File, Occupant::Fifo, Occupant::Link, Occupant::DanglingLink,
                          Occupant::Folder}) {
        SCOPED_TRACE(nameOf(what));
        TempFolder dir;
        occupy(dir, "shot.png", what);
        {
            PendingFile file(dir.path());
            ASSERT_EQ(file.error(), 0);
            ASSERT_TRUE(file.write("new bytes"));
            const bool replaced = file.replace(dir.file("shot.png"));
            if (what == Occupant::Folder) {
                EXPECT_FALSE(replaced);
                EXPECT_EQ(file.error(), EISDIR);
            } else {
                EXPECT_TRUE(replaced);
                EXPECT_TRUE(isRegularFile(dir.file("shot.png")));
                EXPECT_EQ(dir.read("shot.png"), "new bytes");
            }
        }
        if (what == Occupant::Link)
            EXPECT_EQ(dir.read("victim"), "victim");
        // Nothing else is left behind, the temporary file least of all.
        QStringList expected{"shot.png"};
        if (what == Occupant::Link)
            expected << "victim";
        EXPECT_EQ(entries(dir), expected);
    }
}

// A name meant to be new is refused when anything has it, and the file waits for another name.
TEST(PendingFile, PlaceNewRefusesANameThatExistsAsAnything) {
    for (Occupant what : {Occupant::File, Occupant::Fifo, Occupant::Link, Occupant::DanglingLink,
                          Occupant::Folder}) {
        SCOPED_TRACE(nameOf(what));
        TempFolder dir;
        occupy(dir, "0001.png", what);
        PendingFile file(dir.path());
        ASSERT_TRUE(file.write("new bytes"));
        EXPECT_FALSE(file.placeNew(dir.file("0001.png")));
        EXPECT_EQ(file.error(), EEXIST);
        if (what != Occupant::File)
            EXPECT_FALSE(isRegularFile(dir.file("0001.png"))) << "what was there stays";
        ASSERT_TRUE(file.placeNew(dir.file("0002.png")));
        EXPECT_EQ(dir.read("0002.png"), "new bytes");
        if (what == Occupant::File)
            EXPECT_EQ(dir.read("0001.png"), "old");
        if (what == Occupant::Link)
            EXPECT_EQ(dir.read("victim"), "victim");
    }
}

// The temporary file is made exclusively in the folder: a folder that is gone fails at once,
// and a file that was never put in place is removed.
TEST(PendingFile, NothingIsLeftOfAFileThatWasNotPutInPlace) {
    TempFolder dir;
    {
        PendingFile gone(dir.file("gone/"));
        EXPECT_EQ(gone.error(), ENOENT);
        EXPECT_FALSE(gone.write("x"));
        EXPECT_FALSE(gone.replace(dir.file("gone/x.png")));
    }
    {
        PendingFile file(dir.path());
        ASSERT_TRUE(file.write("abandoned"));
        EXPECT_TRUE(QFileInfo(file.temporaryPath()).fileName().startsWith(u'.'));
        EXPECT_TRUE(QFile::exists(file.temporaryPath()));
    }
    {
        PendingFile unwritten(dir.path());
        EXPECT_FALSE(unwritten.replace(dir.file("x.png")));
    }
    EXPECT_TRUE(entries(dir).isEmpty());
}

TEST(PendingFile, ReasonsAreToldInTheUsersWords) {
    EXPECT_EQ(FileWriteErrorText(ENOSPC), QStringLiteral("Нет места на диске."));
    EXPECT_EQ(FileWriteErrorText(EFBIG), QStringLiteral("Нет места на диске."));
    EXPECT_EQ(FileWriteErrorText(EACCES), QStringLiteral("Нет права записи в папку."));
    EXPECT_EQ(FileWriteErrorText(EROFS), QStringLiteral("Диск доступен только для чтения."));
    EXPECT_EQ(FileWriteErrorText(ENOENT), QStringLiteral("Папка не найдена."));
    EXPECT_FALSE(FileWriteErrorText(ENAMETOOLONG).isEmpty());
}
