#include "core/generalsettings.h"

#include "core/settings.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

namespace {

class GeneralSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFile(dir.file("Quillon.ini")); }
    void store(const QByteArray& generalLines) {
        dir.write("Quillon.ini", "[General]\r\n" + generalLines);
    }
    TempFolder dir;
};

} // namespace

TEST_F(GeneralSettingsTest, MissingFileGivesEveryDefaultAndWritesNothing) {
    EXPECT_FALSE(ReadAutoRunSetting());
    EXPECT_TRUE(ReadVersionCheckSetting());
    const TraySettings tray = ReadTraySetting();
    EXPECT_TRUE(tray.digital);
    EXPECT_FALSE(tray.bold);
    EXPECT_TRUE(tray.transparent);
    EXPECT_EQ(tray.colours, (std::array<std::uint32_t, 4>{255, 16776960, 16711680, 65535}));
    EXPECT_EQ(ReadTemperFormatSetting(), 6);
    EXPECT_EQ(ReadClockFormatSetting(), 0);
    const IndicatorSetting ind = ReadIndicatorSetting();
    EXPECT_EQ(ind.position, 2);
    EXPECT_TRUE(ind.enabled);
    EXPECT_EQ(ind.sizeIndex, 2);
    EXPECT_EQ(ReadModeSetting(), 0);
    EXPECT_EQ(ReadProviderSetting(0), 0);
    EXPECT_TRUE(ReadTopMostSetting());
    EXPECT_TRUE(ReadShowSetting());
    EXPECT_FALSE(dir.exists("Quillon.ini"));
}

TEST_F(GeneralSettingsTest, StoredValuesAreRead) {
    store("ARun=1\r\nVerChk=0\r\nTray=0|1|0|1|2|3|4\r\nTmprFrmt=3\r\nClckFrmt=2\r\nInd=5|0|6\r\n"
          "Mode=1\r\nProv=1\r\nWinTop=0\r\nShow=0\r\n");
    EXPECT_TRUE(ReadAutoRunSetting());
    EXPECT_FALSE(ReadVersionCheckSetting());
    const TraySettings tray = ReadTraySetting();
    EXPECT_FALSE(tray.digital);
    EXPECT_TRUE(tray.bold);
    EXPECT_FALSE(tray.transparent);
    EXPECT_EQ(tray.colours, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(ReadTemperFormatSetting(), 3);
    EXPECT_EQ(ReadClockFormatSetting(), 2);
    const IndicatorSetting ind = ReadIndicatorSetting();
    EXPECT_EQ(ind.position, 5);
    EXPECT_FALSE(ind.enabled);
    EXPECT_EQ(ind.sizeIndex, 6);
    EXPECT_EQ(ReadModeSetting(), 1);
    EXPECT_EQ(ReadProviderSetting(0), 1);
    EXPECT_FALSE(ReadTopMostSetting());
    EXPECT_FALSE(ReadShowSetting());
}

TEST_F(GeneralSettingsTest, FormatsTakeTheLeadingNumber) {
    store("TmprFrmt=4 (°C)\r\nClckFrmt=x\r\n");
    EXPECT_EQ(ReadTemperFormatSetting(), 4);
    EXPECT_EQ(ReadClockFormatSetting(), 0);
}

TEST_F(GeneralSettingsTest, GarbageInAnyKeyFallsBackToThatKeysDefault) {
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

TEST_F(GeneralSettingsTest, IndicatorOutOfRangeFallsBackWhole) {
    for (const char* stored : {"6|1|2", "2|1|7", "-1|0|0", "2|x|2"}) {
        store(QByteArray("Ind=") + stored + "\r\n");
        const IndicatorSetting ind = ReadIndicatorSetting();
        EXPECT_EQ(ind.position, 2) << stored;
        EXPECT_TRUE(ind.enabled) << stored;
        EXPECT_EQ(ind.sizeIndex, 2) << stored;
    }
}

TEST_F(GeneralSettingsTest, IndicatorIsWrittenAsThreeFields) {
    WriteIndicatorSetting({4, false, 0});
    EXPECT_EQ(ReadGeneralValue("Ind", ""), "4|0|0");
}
