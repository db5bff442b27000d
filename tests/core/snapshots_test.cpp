/*
 * Checks the stored snapshot settings, the names given to snapshots, the choice of their folder
 * and the periodic countdown. The settings travel through the ScrShot key of a temporary settings
 * file, NextSnapshotName builds names from them and advances their counter, and SnapshotScheduler
 * works on the caller's settings object, so a change made between two calls takes effect. Time
 * comes from ManualTimeSource, so minutes pass without waiting.
 */
#include "core/snapshots.h"

#include "core/generalsettings.h"
#include "core/settings.h"
#include "tests/support/manualtime.h"
#include "tests/support/tempfolder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

class SnapshotsTest : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFile(dir.file(QStringLiteral("Quillon.ini"))); }
    QString defaultFolder() const { return dir.path() + QStringLiteral("ScrShots/"); }
    QString stored() const {
        return ReadGeneralValue(QStringLiteral("ScrShot"), QStringLiteral("<none>"));
    }
    TempFolder dir;
    // Month, day, minute and second have one digit each, so the expected names also show the
    // padding with zeros.
    const QDateTime when{QDate(2013, 3, 7), QTime(14, 5, 9)};
};

} // namespace

TEST_F(SnapshotsTest, DefaultsAndStoredForm) {
    SnapshotSettings s = ReadSnapshotSetting(defaultFolder());
    EXPECT_EQ(s.snapshotFolder, defaultFolder());
    EXPECT_EQ(s.snapshotAuto, 0);
    EXPECT_EQ(s.snapshotMinutes, 5);
    EXPECT_EQ(s.snapshotPrefix, "ZqScr_");
    EXPECT_EQ(s.snapshotNaming, 1);
    EXPECT_EQ(stored(), "<none>") << "reading writes nothing";

    s.snapshotFolder = QStringLiteral("/x/");
    s.snapshotCounter = 42;
    s.snapshotKeepCounter = 1;
    s.snapshotNaming = 3;
    WriteSnapshotSetting(s);
    // The fields are folder, automatic saving, minutes, prefix, naming, counter and keep-counter.
    EXPECT_EQ(stored(), "/x/|0|5|ZqScr_|3|42|1");
    EXPECT_EQ(ReadSnapshotSetting(defaultFolder()), s);

    WriteGeneralValue(QStringLiteral("ScrShot"), QStringLiteral("/x/|1|2|P|3|42|0"));
    EXPECT_EQ(ReadSnapshotSetting(defaultFolder()).snapshotCounter, 0)
        << "keep-counter off starts at 0";
    // The record breaks off after a word where a number belongs; automatic saving reads as off and
    // the absent prefix as its default.
    WriteGeneralValue(QStringLiteral("ScrShot"), QStringLiteral("/x/|yes"));
    s = ReadSnapshotSetting(defaultFolder());
    EXPECT_EQ(s.snapshotAuto, 0);
    EXPECT_EQ(s.snapshotPrefix, "ZqScr_");
}

TEST_F(SnapshotsTest, NamingsAndCounter) {
    SnapshotSettings s;
    struct Case {
        int naming;
        const char* prefix;
        const char* name;
    };
    // Naming 0 is the prefix alone, 1 adds the date with the year first, 2 with the day first. An
    // empty prefix is fine with a date, but in naming 0 it would leave just ".png". That case must
    // stay last, because the check after the loop looks at the prefix it leaves in s.
    const Case cases[] = {
        {0, "ZqScr_", "ZqScr_.png"},
        {1, "ZqScr_", "ZqScr_2013_03_07__14_05_09.png"},
        {2, "ZqScr_", "ZqScr_07_03_2013__14_05_09.png"},
        {1, "", "2013_03_07__14_05_09.png"},
        {0, "", "ZqScr_.png"},
    };
    for (const Case& c : cases) {
        s.snapshotNaming = c.naming;
        s.snapshotPrefix = QString::fromLatin1(c.prefix);
        EXPECT_EQ(NextSnapshotName(s, true, when), c.name);
    }
    EXPECT_EQ(s.snapshotPrefix, "ZqScr_") << "an empty prefix in naming 0 is replaced in memory";

    s.snapshotNaming = 3;
    // The counter is written with four digits and the name uses its value before the step, so
    // after 9999 it starts again at 0000.
    s.snapshotCounter = 9999;
    EXPECT_EQ(NextSnapshotName(s, false, when), "ZqScr_9999.png");
    EXPECT_EQ(s.snapshotCounter, 9999) << "a sample name consumes nothing";
    EXPECT_EQ(NextSnapshotName(s, true, when), "ZqScr_9999.png");
    EXPECT_EQ(NextSnapshotName(s, true, when), "ZqScr_0000.png");
    EXPECT_EQ(NextSnapshotName(s, true, when), "ZqScr_0001.png");
}

TEST_F(SnapshotsTest, FolderFallsBackToTheDefaultAndIsSaved) {
    SnapshotSettings s = ReadSnapshotSetting(defaultFolder());
    s.snapshotFolder = dir.path() + QStringLiteral("gone/");
    // False says that the requested folder was not used. The call still sets the default folder in
    // s, creates it on disk and saves the record.
    EXPECT_FALSE(SetSnapshotFolder(s, QString(), defaultFolder()));
    EXPECT_EQ(s.snapshotFolder, defaultFolder());
    EXPECT_TRUE(QDir(defaultFolder()).exists());
    EXPECT_TRUE(stored().startsWith(defaultFolder()));

    QDir(dir.path()).mkdir(QStringLiteral("mine"));
    // The folder is given without its trailing slash and kept with one.
    EXPECT_TRUE(SetSnapshotFolder(s, dir.path() + QStringLiteral("mine"), defaultFolder()));
    EXPECT_EQ(s.snapshotFolder, dir.path() + QStringLiteral("mine/"));
}

TEST_F(SnapshotsTest, PeriodicCountdown) {
    ManualTimeSource time;
    SnapshotSettings s;
    s.snapshotMinutes = 1;
    int shots = 0;
    SnapshotScheduler scheduler(time, s, [&] { ++shots; });
    scheduler.ScrTimerSet(true);
    EXPECT_FALSE(scheduler.isRunning()) << "periodic saving is off";
    s.snapshotAuto = 1;
    scheduler.ScrTimerSet(true);
    // The countdown is in seconds, one tick each, so 1 minute is 60.
    EXPECT_EQ(scheduler.countdown(), 60);
    time.advance(59'000);
    EXPECT_EQ(shots, 0);
    time.advance(1'000);
    EXPECT_EQ(shots, 1) << "after 60 ticks, not at arming";
    time.advance(60'000);
    EXPECT_EQ(shots, 2);
    time.advance(30'000);
    scheduler.ScrTimerSet(false); // the options dialog opens
    time.advance(120'000);
    EXPECT_EQ(shots, 2);
    scheduler.ScrTimerSet(true);
    // The 30 seconds that had passed before the stop are forgotten; if they still counted, a
    // snapshot would come 30 seconds after the restart.
    time.advance(59'000);
    EXPECT_EQ(shots, 2) << "restarted from the full period";
    time.advance(1'000);
    EXPECT_EQ(shots, 3);
}

// A period in the record beyond the dialog's range counts as its nearest end: 0 is a minute,
// not a snapshot a second, and no period overflows the countdown.
TEST_F(SnapshotsTest, APeriodOutOfRangeCountsAsTheNearestEnd) {
    ManualTimeSource time;
    SnapshotSettings s;
    s.snapshotAuto = 1;
    int shots = 0;
    SnapshotScheduler scheduler(time, s, [&] { ++shots; });
    // Minutes are limited before they are multiplied by 60: 40000000 * 60 is 2400000000, more than
    // a 32-bit int holds, while 9999 * 60 is 599940.
    for (const auto& [minutes, countdown] :
         std::vector<std::pair<int, int>>{{0, 60},
                                          {-5, 60},
                                          {40000000, 9999 * 60},
                                          {std::numeric_limits<int>::max(), 9999 * 60}}) {
        s.snapshotMinutes = minutes;
        // Arming a scheduler that is already running sets the countdown anew.
        scheduler.ScrTimerSet(true);
        EXPECT_EQ(scheduler.countdown(), countdown) << minutes;
    }
    s.snapshotMinutes = 0;
    scheduler.ScrTimerSet(true);
    time.advance(59'000);
    EXPECT_EQ(shots, 0);
    time.advance(1'000);
    EXPECT_EQ(shots, 1);
}

// Names made of a prefix that names another folder use the default prefix instead.
TEST_F(SnapshotsTest, APrefixThatLeavesTheFolderIsReplacedByTheDefault) {
    // Two dots in a row are refused even in the middle, as in "x..y", while the single dot of
    // "a.b" below is kept.
    for (const char* prefix : {"../../escape/x_", "a/b", "..", "a\\b", "x..y", "a\nb"}) {
        SnapshotSettings s;
        s.snapshotNaming = 3;
        s.snapshotPrefix = QString::fromLatin1(prefix);
        EXPECT_FALSE(IsSafeSnapshotPrefix(s.snapshotPrefix)) << prefix;
        EXPECT_EQ(NextSnapshotName(s, true, when), QStringLiteral("ZqScr_0000.png")) << prefix;
    }
    for (const char* prefix : {"", "ZqScr_", "a.b", ".hidden_", "Снимок "})
        EXPECT_TRUE(IsSafeSnapshotPrefix(QString::fromUtf8(prefix))) << prefix;
}

TEST_F(SnapshotsTest, OnDemandSavesTheCounterOnlyWhenKept) {
    ManualTimeSource time;
    SnapshotSettings s;
    s.snapshotFolder = dir.path();
    s.snapshotNaming = 3;
    // The callback stands for a real snapshot and advances the counter itself; the scheduler only
    // decides when to call it and whether to save.
    SnapshotScheduler scheduler(time, s, [&] { NextSnapshotName(s, true, time.now()); });
    scheduler.mnuScrShort();
    EXPECT_EQ(stored(), "<none>");
    s.snapshotKeepCounter = 1;
    scheduler.mnuScrShort();
    // The two calls moved the counter from 0 to 2, and the record is saved after the snapshot, so
    // it holds naming 3, counter 2 and keep-counter 1.
    EXPECT_TRUE(stored().endsWith("|3|2|1"));
    scheduler.takeSnapshot(); // the keys: the snapshot alone
    EXPECT_TRUE(stored().endsWith("|3|2|1"));
    // The counter in memory has moved on to 3, while the file still holds 2.
    EXPECT_EQ(s.snapshotCounter, 3);
}
