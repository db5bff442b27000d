/*
 * Checks the typed readers and writers of the settings file's [General] section: defaults,
 * fallbacks, ranges, the stored text of each key and the reporting of failed writes. Each test
 * works on a settings file in a temporary folder, fills it with raw lines or through the Write
 * functions, and reads typed values back. The settings path, the write-failure state and Qt's
 * message handler belong to the whole process, so the test of failed writes sets and restores them
 * in a fixed order.
 */
#include "core/generalsettings.h"

#include "core/settings.h"
#include "tests/support/tempfolder.h"

#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace {

class GeneralSettingsTest : public ::testing::Test {
protected:
    // This only names the file and creates nothing, so a test that stores nothing sees a missing
    // file.
    void SetUp() override { SetSettingsFile(dir.file("Quillon.ini")); }
    // The bytes go in unchanged after the section header, so a caller supplies its own line ends
    // and can also store bytes that are not valid text, such as FF FE.
    void store(const QByteArray& generalLines) {
        dir.write("Quillon.ini", "[General]\r\n" + generalLines);
    }
    TempFolder dir;
};

// What every reader of the section gives, field by field.
struct GeneralValues {
    // The field order matters: the designated initialisers in the tests must follow the order of
    // declaration.
    bool autoRun, versionCheck;
    bool trayDigital, trayBold, trayTransparent;
    // The colours are the last four fields of the Tray line, in stored order: 0|1|0|1|2|3|4 gives
    // {1, 2, 3, 4}.
    std::array<std::uint32_t, 4> trayColours;
    int temperFormat, clockFormat;
    int indicatorPosition;
    bool indicatorEnabled;
    int indicatorSize;
    int mode, provider;
    bool topMost, show;
};

// Reads each setting through its own function. The checks are EXPECT and not ASSERT, so one wrong
// field does not hide the others.
void expectRead(const GeneralValues& e) {
    EXPECT_EQ(ReadAutoRunSetting(), e.autoRun);
    EXPECT_EQ(ReadVersionCheckSetting(), e.versionCheck);
    const TraySettings tray = ReadTraySetting();
    EXPECT_EQ(tray.digital, e.trayDigital);
    EXPECT_EQ(tray.bold, e.trayBold);
    EXPECT_EQ(tray.transparent, e.trayTransparent);
    EXPECT_EQ(tray.colours, e.trayColours);
    EXPECT_EQ(ReadTemperFormatSetting(), e.temperFormat);
    EXPECT_EQ(ReadClockFormatSetting(), e.clockFormat);
    const IndicatorSetting ind = ReadIndicatorSetting();
    EXPECT_EQ(ind.position, e.indicatorPosition);
    EXPECT_EQ(ind.enabled, e.indicatorEnabled);
    EXPECT_EQ(ind.sizeIndex, e.indicatorSize);
    EXPECT_EQ(ReadModeSetting(), e.mode);
    EXPECT_EQ(ReadProviderSetting(0), e.provider);
    EXPECT_EQ(ReadTopMostSetting(), e.topMost);
    EXPECT_EQ(ReadShowSetting(), e.show);
}

} // namespace

TEST_F(GeneralSettingsTest, MissingFileGivesEveryDefaultAndWritesNothing) {
    expectRead({.autoRun = false,
                .versionCheck = true,
                .trayDigital = true,
                .trayBold = false,
                .trayTransparent = true,
                .trayColours = {255, 16776960, 16711680, 65535},
                .temperFormat = 6,
                .clockFormat = 0,
                .indicatorPosition = 2,
                .indicatorEnabled = true,
                .indicatorSize = 2,
                .mode = 0,
                .provider = 0,
                .topMost = true,
                .show = true});
    // A reader that saved the default it returned would have created the file by now.
    EXPECT_FALSE(dir.exists("Quillon.ini"));
}

TEST_F(GeneralSettingsTest, StoredValuesAreRead) {
    // Each value here differs from the default in the test above, so a reader that ignored its key
    // would be noticed. Tray holds digital, bold and transparent before the colours; Ind holds
    // position, enabled and size.
    store("ARun=1\r\nVerChk=0\r\nTray=0|1|0|1|2|3|4\r\nTmprFrmt=3\r\nClckFrmt=2\r\nInd=5|0|6\r\n"
          "Mode=1\r\nProv=1\r\nWinTop=0\r\nShow=0\r\n");
    expectRead({.autoRun = true,
                .versionCheck = false,
                .trayDigital = false,
                .trayBold = true,
                .trayTransparent = false,
                .trayColours = {1, 2, 3, 4},
                .temperFormat = 3,
                .clockFormat = 2,
                .indicatorPosition = 5,
                .indicatorEnabled = false,
                .indicatorSize = 6,
                .mode = 1,
                .provider = 1,
                .topMost = false,
                .show = false});
}

TEST_F(GeneralSettingsTest, FormatsTakeTheLeadingNumber) {
    // Reading stops after the leading digits, so "4 (°C)" gives 4. "x" has no leading number and
    // gives 0, which is also the default of the clock format.
    store("TmprFrmt=4 (°C)\r\nClckFrmt=x\r\n");
    EXPECT_EQ(ReadTemperFormatSetting(), 4);
    EXPECT_EQ(ReadClockFormatSetting(), 0);
}

TEST_F(GeneralSettingsTest, GarbageInAnyKeyFallsBackToThatKeysDefault) {
    // Each key is spoiled in its own way: a word for a number, an empty value, a number out of
    // range, a missing field, raw bytes. Prov=1x gives 0 and not 1, so the provider does not take
    // a leading number as the formats do.
    store("ARun=yes\r\nVerChk=\r\nTray=1|0|1|red|0|0|0\r\nTmprFrmt=42\r\nClckFrmt=-1\r\n"
          "Ind=2|1\r\nMode=clock\r\nProv=1x\r\nWinTop=\xFF\xFE\r\nShow=\x01\r\n");
    EXPECT_FALSE(ReadAutoRunSetting());
    EXPECT_TRUE(ReadVersionCheckSetting());
    EXPECT_EQ(ReadTraySetting().colours[0], 255u);
    EXPECT_EQ(ReadTemperFormatSetting(), 6);
    EXPECT_EQ(ReadClockFormatSetting(), 0);
    EXPECT_EQ(ReadIndicatorSetting().sizeIndex, 2);
    EXPECT_EQ(ReadModeSetting(), 0);
    EXPECT_EQ(ReadProviderSetting(0), 0);
    EXPECT_TRUE(ReadTopMostSetting());
    EXPECT_TRUE(ReadShowSetting());
}

// Every stored whole number is brought into what the program can use as it is read: nothing
// from the file reaches arithmetic that overflows or a path outside the snapshot folder.
TEST_F(GeneralSettingsTest, StoredNumbersAreBroughtIntoRangeAsTheyAreRead) {
    struct Case {
        const char* line;
        // The read has to wait until the case's line is in the file, so the table holds functions
        // and not values.
        std::function<bool()> holds;
        const char* what;
    };
    auto scr = [] { return ReadSnapshotSetting(QStringLiteral("/d/")); };
    auto pos = [] { return ReadWindowPosSetting(WindowPosKey::Main); };
    // The ScrShot fields are folder, automatic saving, minutes, prefix, naming, counter and
    // keep-counter. Minutes are clamped to 1..9999, while an unusable prefix or naming gives way
    // to its default, ZqScr_ or 1. Window positions are clamped on each axis alone: -2147483648|5
    // keeps its 5. A format too large for an integer becomes the default, and 9.9 is cut to 9, not
    // rounded.
    const Case cases[] = {
        {"ScrShot=/s/|1|40000000|P_|1|0|0", [&] { return scr().snapshotMinutes == 9999; },
         "period 9999"},
        {"ScrShot=/s/|1|0|P_|1|0|0", [&] { return scr().snapshotMinutes == 1; }, "0 is 1 minute"},
        {"ScrShot=/s/|1|-2147483648|P_|1|0|0", [&] { return scr().snapshotMinutes == 1; },
         "period 1"},
        {"ScrShot=/s/|1|5|../../escape/x_|1|0|0",
         [&] { return scr().snapshotPrefix == QStringLiteral("ZqScr_"); }, "prefix with .."},
        {"ScrShot=/s/|1|5|sub/x_|1|0|0",
         [&] { return scr().snapshotPrefix == QStringLiteral("ZqScr_"); }, "prefix with /"},
        {"ScrShot=/s/|1|5|x\\y|1|0|0",
         [&] { return scr().snapshotPrefix == QStringLiteral("ZqScr_"); }, "prefix with \\"},
        {"ScrShot=/s/|1|5|a.b_|1|0|0",
         [&] { return scr().snapshotPrefix == QStringLiteral("a.b_"); }, "one dot is kept"},
        {"ScrShot=/s/|1|5|P_|32767|0|0", [&] { return scr().snapshotNaming == 1; }, "naming 1"},
        {"ScrShot=/s/|1|5|P_|-1|0|0", [&] { return scr().snapshotNaming == 1; }, "naming 1"},
        {"PosMain=2147483647|2147483647",
         [&] { return pos() == QPoint(kWindowPosLimit, kWindowPosLimit); }, "position limit"},
        {"PosMain=-2147483648|5", [&] { return pos() == QPoint(-kWindowPosLimit, 5); },
         "position limit"},
        {"PosMain=120|-40", [&] { return pos() == QPoint(120, -40); }, "ordinary position"},
        {"TmprFrmt=10000000000000000000000000000000000000000",
         [] { return ReadTemperFormatSetting() == 6; }, "format default"},
        {"ClckFrmt=-10000000000000000000000000000000000000000",
         [] { return ReadClockFormatSetting() == 0; }, "format default"},
        {"TmprFrmt=9.9", [] { return ReadTemperFormatSetting() == 9; }, "format 9"},
    };
    for (const Case& c : cases) {
        // The predicate yields only true or false, so without this trace a failure would not tell
        // which stored line caused it.
        SCOPED_TRACE(std::string(c.line) + ": " + c.what);
        store(QByteArray(c.line) + "\r\n");
        EXPECT_TRUE(c.holds());
    }
}

TEST_F(GeneralSettingsTest, IndicatorOutOfRangeFallsBackWhole) {
    // One unusable field discards all three. For "-1|0|0" the stored 0 would switch the indicator
    // off, yet it reads as enabled. Position 5 and size 6 are the last accepted values: the test
    // of stored values reads both, while 6 and 7 fail here.
    for (const char* stored : {"6|1|2", "2|1|7", "-1|0|0", "2|x|2"}) {
        store(QByteArray("Ind=") + stored + "\r\n");
        const IndicatorSetting ind = ReadIndicatorSetting();
        EXPECT_EQ(ind.position, 2) << stored;
        EXPECT_TRUE(ind.enabled) << stored;
        EXPECT_EQ(ind.sizeIndex, 2) << stored;
    }
}

TEST_F(GeneralSettingsTest, IndicatorIsWrittenAsThreeFields) {
    // The flag is written as a digit, so {4, false, 0} becomes 4|0|0.
    WriteIndicatorSetting({4, false, 0});
    EXPECT_EQ(ReadGeneralValue("Ind", ""), "4|0|0");
}

// Each write pair stores the layout its read pair (and the old program) expects, and a value
// written is read back unchanged.
TEST_F(GeneralSettingsTest, EveryWriteStoresTheLayoutItsReadExpects) {
    // ASSERT stops the test at the first failed write, because the checks below need every value
    // in the file. All writes go to one file, so each must leave the keys written before it in
    // place.
    ASSERT_TRUE(WriteAutoRunSetting(true));
    ASSERT_TRUE(WriteVersionCheckSetting(false));
    ASSERT_TRUE(WriteTraySetting({false, true, false, {1, 2, 3, 16777215}}));
    ASSERT_TRUE(WriteTemperFormatSetting(9));
    ASSERT_TRUE(WriteClockFormatSetting(2));
    ASSERT_TRUE(WriteModeSetting(1));
    ASSERT_TRUE(WriteProviderSetting(1));
    ASSERT_TRUE(WriteTopMostSetting(false));
    ASSERT_TRUE(WriteShowSetting(false));
    ASSERT_TRUE(WriteWindowPosSetting(WindowPosKey::Main, QPoint(-20, 300)));
    ASSERT_TRUE(WriteWindowPosSetting(WindowPosKey::Options, QPoint(5, 6)));
    ASSERT_TRUE(WriteWindowPosSetting(WindowPosKey::Editor, QPoint(7, 8)));
    ASSERT_TRUE(WriteColorsSetting(QStringLiteral("FFFFFF|FF")));
    // The raw text is compared as well as the typed values: a writer and a reader that shared the
    // same wrong layout would agree with each other, but not with this table.
    const std::pair<const char*, const char*> stored[] = {
        {"ARun", "1"},           {"VerChk", "0"},   {"Tray", "0|1|0|1|2|3|16777215"},
        {"TmprFrmt", "9"},       {"ClckFrmt", "2"}, {"Mode", "1"},
        {"Prov", "1"},           {"WinTop", "0"},   {"Show", "0"},
        {"PosMain", "-20|300"},  {"PosOpt", "5|6"}, {"PosVid", "7|8"},
        {"Colors", "FFFFFF|FF"},
    };
    for (const auto& [key, value] : stored)
        EXPECT_EQ(ReadGeneralValue(QString::fromLatin1(key), "<none>"), QString::fromLatin1(value))
            << key;

    EXPECT_TRUE(ReadAutoRunSetting());
    EXPECT_FALSE(ReadVersionCheckSetting());
    const TraySettings tray = ReadTraySetting();
    EXPECT_FALSE(tray.digital);
    EXPECT_TRUE(tray.bold);
    EXPECT_FALSE(tray.transparent);
    // The outer parentheses keep the commas in the template arguments and the braces from
    // splitting the macro's arguments. 16777215 is the largest value that fits in 24 bits.
    EXPECT_EQ(tray.colours, (std::array<std::uint32_t, 4>{1, 2, 3, 16777215}));
    EXPECT_EQ(ReadTemperFormatSetting(), 9);
    EXPECT_EQ(ReadClockFormatSetting(), 2);
    EXPECT_EQ(ReadModeSetting(), 1);
    EXPECT_EQ(ReadProviderSetting(0), 1);
    EXPECT_FALSE(ReadTopMostSetting());
    EXPECT_FALSE(ReadShowSetting());
    EXPECT_EQ(ReadWindowPosSetting(WindowPosKey::Main), QPoint(-20, 300));
    EXPECT_EQ(ReadWindowPosSetting(WindowPosKey::Editor), QPoint(7, 8));
    EXPECT_EQ(ReadColorsSetting(QStringLiteral("default")), QStringLiteral("FFFFFF|FF"));
}

TEST_F(GeneralSettingsTest, WindowPositionsAndServerOverridesTellMissingFromStored) {
    // PosMain is absent and PosOpt has one bad half; both give nullopt, so a caller cannot take
    // either for a real position such as 0|0. An empty ProvIP1 counts as no override, while
    // ProvIP0 comes back whole, with its port and its comma.
    store("PosOpt=12|x\r\nProvIP1=\r\nProvIP0=127.0.0.1:40000,localhost\r\n");
    EXPECT_EQ(ReadWindowPosSetting(WindowPosKey::Main), std::nullopt);
    EXPECT_EQ(ReadWindowPosSetting(WindowPosKey::Options), std::nullopt);
    EXPECT_EQ(ReadColorsSetting(QStringLiteral("default")), QStringLiteral("default"));
    EXPECT_EQ(ReadServerOverrideSetting(0), QStringLiteral("127.0.0.1:40000,localhost"));
    EXPECT_EQ(ReadServerOverrideSetting(1), std::nullopt);
}

namespace {

// A global, because Qt takes the message handler as a plain function pointer, which cannot carry a
// list of its own.
QStringList g_warnings;

// Keeps warnings only; while it is installed, messages of other types are dropped and not passed
// on to the previous handler.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

} // namespace

// A settings file that cannot be written (a file stands where its folder would be made) fails
// every write; each write says so, and the run's log gets one line however many writes fail.
TEST_F(GeneralSettingsTest, FailedWritesAnswerFalseAndAreLoggedOnce) {
    // Failures of an earlier test in this process would otherwise count as already logged, and the
    // one expected warning might not come.
    ForgetSettingsWriteFailuresForTesting();
    dir.write("blocked", "not a folder");
    SetSettingsFile(dir.file("blocked/Quillon.ini"));
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    // The results are gathered first and checked later, so all five writes run while the handler
    // is collecting. They cover different writers, among them one outside the General readers, and
    // still share a single warning.
    const bool results[] = {
        WriteModeSetting(1),
        WriteShowSetting(false),
        WriteIndicatorSetting({1, true, 1}),
        WriteSnapshotSetting(SnapshotSettings{}),
        WriteVidValue(QStringLiteral("Fnt"), QStringLiteral("Arial|150|0|0|0|204")),
    };
    // Restored before the first check, so an ASSERT that leaves the test early cannot leave the
    // collecting handler installed.
    qInstallMessageHandler(previous);
    for (bool written : results)
        EXPECT_FALSE(written);
    EXPECT_TRUE(SettingsWriteFailed());
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join(u'\n').toStdString();
    EXPECT_TRUE(g_warnings[0].contains(dir.file("blocked/Quillon.ini")));
    // The file in the way must keep its content: a write may not replace it with a folder in order
    // to succeed.
    EXPECT_EQ(dir.read("blocked"), "not a folder");

    // Earlier failures must not block later writes once the path is usable again.
    SetSettingsFile(dir.file("Quillon.ini"));
    EXPECT_TRUE(WriteModeSetting(1));
    EXPECT_EQ(ReadModeSetting(), 1);
    // Clearing the state again keeps this test's failures from reaching later tests.
    ForgetSettingsWriteFailuresForTesting();
    EXPECT_FALSE(SettingsWriteFailed());
}
