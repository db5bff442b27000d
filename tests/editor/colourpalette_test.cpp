/*
 * Checks the 81-colour palette: its text form, the mapping between cell numbers and grid places,
 * and loading and saving under the Colors key. The fixture points the settings at a file in a
 * temporary folder, so storeColors() and the palette's own load and save work on the same file.
 */
#include "editor/colourpalette.h"

#include "core/settings.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const QString kDefaultText = PaletteText(kDefaultPalette);

class ColourPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFile(dir.file("Quillon.ini")); }
    void storeColors(const QByteArray& value) {
        dir.write("Quillon.ini", "[General]\r\nColors=" + value + "\r\n");
    }
    TempFolder dir;
};

TEST_F(ColourPaletteTest, DefaultTextHasTheStoredShape) {
    // 81 colours need 80 separators, which leaves 451 hex digits. That is fewer than six a colour
    // because leading zeros are dropped: FF, not 0000FF.
    EXPECT_EQ(kDefaultText.size(), 531);
    EXPECT_TRUE(kDefaultText.startsWith(QStringLiteral("FFFFFF|FF|FFFF|FF00|FFFF00|")));
    EXPECT_TRUE(kDefaultText.endsWith(QStringLiteral("|C3D9DD|8CCDCA")));
    EXPECT_EQ(kDefaultText.count(u'|'), 80);
}

TEST_F(ColourPaletteTest, GridHoldsEveryCellOnceInItsPlace) {
    std::set<int> seen;
    for (int r = 0; r < kPaletteRows; ++r)
        for (int c = 0; c < kPaletteColumns; ++c) {
            const int cell = PaletteCellAt(r, c);
            EXPECT_TRUE(seen.insert(cell).second) << cell;
            EXPECT_EQ(PaletteRowOf(cell), r);
            EXPECT_EQ(PaletteColumnOf(cell), c);
        }
    // insert() above reports a number that turns up twice. With 81 different numbers and 80 as the
    // highest, cells 0 to 80 are covered without a gap, provided none is negative.
    EXPECT_EQ(seen.size(), 81u);
    EXPECT_EQ(*seen.rbegin(), 80);
    EXPECT_EQ(PaletteCellAt(0, 3), 19);
    EXPECT_EQ(PaletteCellAt(4, 8), 79);
    EXPECT_EQ(PaletteCellAt(8, 0), 31);
    EXPECT_EQ(PaletteCellAt(8, 8), 80);
    // White top left, black at the start of the fourth row.
    EXPECT_EQ(kDefaultPalette[PaletteCellAt(0, 0)], 0xFFFFFF);
    EXPECT_EQ(kDefaultPalette[PaletteCellAt(3, 0)], 0x000000);
}

TEST_F(ColourPaletteTest, MissingKeyGivesTheDefaultsAndSavingWritesTheDefaultText) {
    ColourPalette palette;
    // Changed first, so that the comparison shows loading to reset cells and not merely to leave
    // them alone.
    palette.setCell(5, 0x123456);
    palette.UserColorLoad();
    EXPECT_EQ(palette.cells(), kDefaultPalette);
    palette.UserColorSave();
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("Colors"), {}, 1024), kDefaultText);
    EXPECT_TRUE(dir.read("Quillon.ini").contains("Colors=" + kDefaultText.toLatin1()));
}

TEST_F(ColourPaletteTest, StoredValuesSetTheirCellsOnly) {
    struct Case {
        QByteArray stored;
        std::vector<std::pair<int, int>> expected; // cells differing from the defaults
    };
    QByteArray many;
    // Ninety parts, nine more than there are cells: the first 81 set cell i to i, and the rest
    // have to be ignored. The parts are hex, so 17 is written as 11.
    for (int i = 0; i < 90; ++i)
        many += (i ? "|" : "") + QByteArray::number(i, 16);
    std::vector<std::pair<int, int>> manyExpected;
    for (int i = 0; i < 81; ++i)
        manyExpected.push_back({i, i});
    // An empty part keeps its cell's default but still counts as a place: in "|abc" cell 0 is
    // unchanged and cell 1 becomes 0xABC.
    const Case cases[] = {
        {"FF|0", {{0, 0xFF}, {1, 0}}},
        {"", {}},
        {"|abc", {{1, 0xABC}}},
        {"zz|FFFFFFFF|-1|12", {{3, 0x12}}}, // damaged parts leave their cells' defaults
        {many, manyExpected},
    };
    for (const Case& c : cases) {
        storeColors(c.stored);
        ColourPalette palette;
        palette.UserColorLoad();
        std::array<int, kPaletteCells> expected = kDefaultPalette;
        for (auto [i, colour] : c.expected)
            expected[i] = colour;
        EXPECT_EQ(palette.cells(), expected) << c.stored.toStdString();
    }
}

TEST_F(ColourPaletteTest, SavedCellsComeBackAndDefaultsCanBeRestored) {
    ColourPalette palette;
    palette.setCell(0, 0x0A0B0C);
    palette.setCell(80, 0);
    palette.UserColorSave();
    ColourPalette again;
    again.UserColorLoad();
    EXPECT_EQ(again.cell(0), 0x0A0B0C);
    EXPECT_EQ(again.cell(80), 0);
    // The leading zero of 0x0A0B0C is not written, hence five digits.
    EXPECT_EQ(again.text().section(u'|', 0, 0), QStringLiteral("A0B0C"));
    again.restoreDefault(0);
    EXPECT_EQ(again.cell(0), 0xFFFFFF);
}

} // namespace
