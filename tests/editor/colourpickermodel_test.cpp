/*
 * Tests the colour picker's model without a window: the tests make the calls that clicks, drags
 * and typing would lead to, then look at the channels, the marker and the LabelStyle. The fixture
 * builds the model on a style, counts redraws, sets the hue strip and selects element 1, whose
 * colour is style.text.colour. Colours are whole numbers with red in the low byte, and table[i] is
 * the colour that column i of the strip gives.
 */
#include "editor/colourpickermodel.h"

#include "core/settings.h"
#include "editor/huestrip.h"
#include "render/labelstyle.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ColourPickerModelTest : public ::testing::Test {
protected:
    ColourPickerModelTest() : model(style) {
        model.setRedraw([this] { ++redraws; });
        model.setHueStrip(HueStripImage());
        model.setCurrentElement(1);
    }
    Rgb shown() const { return {model.channel(0), model.channel(1), model.channel(2)}; }

    // Declared before the model, which is built on it and writes into it, so that it is created
    // first and destroyed last.
    LabelStyle style;
    ColourPickerModel model;
    int redraws = 0;
};

TEST_F(ColourPickerModelTest, ShowingAColourSetsEveryControlAndTheElementWithOneRedraw) {
    int changed = 0;
    QObject::connect(&model, &ColourPickerModel::controlsChanged, [&] { ++changed; });
    model.RGB2Text(0x4080FF); // palette cell 8: red FF, green 80, blue 40
    EXPECT_EQ(shown(), (Rgb{255, 128, 64}));
    EXPECT_EQ(model.channelText(0), "255");
    EXPECT_EQ(model.channelText(1), "128");
    EXPECT_EQ(model.channelText(2), "64");
    EXPECT_EQ(model.colour(), 0x4080FF);
    EXPECT_EQ(style.text.colour, 0x4080FF); // exactly, not through the rounded hue
    EXPECT_EQ(model.luma(), 255);
    EXPECT_EQ(model.lumaText(), "255");
    // The highest channel is 255 and the lowest 64, so the value is 255 and the saturation 255 *
    // (255 - 64) / 255 = 191.
    EXPECT_EQ(model.keptHsv(), (Hsv{14, 191, 255}));
    // The counter also runs during the fixture's set-up, so 1 shows as well that setting the strip
    // and selecting an element draw nothing.
    EXPECT_EQ(redraws, 1);
    EXPECT_GE(changed, 1);
    EXPECT_EQ(style.shadow.colour, LabelStyle().shadow.colour);
}

TEST_F(ColourPickerModelTest, SelectedElementIsTheOneThatChanges) {
    style.shadow.colour = 0x102030;
    model.setCurrentElement(2);
    EXPECT_EQ(model.SelectedColor(), 0x102030);
    model.RGB2Text(model.SelectedColor());
    EXPECT_EQ(shown(), (Rgb{0x30, 0x20, 0x10}));
    model.scrlColorChanged(0, 0xFF);
    EXPECT_EQ(style.shadow.colour, 0x1020FF);
    EXPECT_EQ(style.text.colour, LabelStyle().text.colour);
    EXPECT_EQ(style.border.colour, LabelStyle().border.colour);
    model.setCurrentElement(4);
    // Selecting element 4 did not load its colour: the channels are still those of 0x1020FF.
    // Clearing blue therefore writes 0x0020FF to the border.
    model.scrlColorChanged(2, 0);
    EXPECT_EQ(style.border.colour, 0x0020FF);
    model.setCurrentElement(3); // no such element: nothing written
    model.scrlColorChanged(1, 0);
    EXPECT_EQ(model.SelectedColor(), 0);
    EXPECT_EQ(style.border.colour, 0x0020FF);
}

TEST_F(ColourPickerModelTest, NumberBoxesAreRewrittenToTheLimitedNumber) {
    struct Case {
        QString typed;
        QString shown;
    };
    // Numbers are limited to 0 to 255, and halves go to the even neighbour: 12.5 gives 12, 13.5
    // gives 14. Text after a number is dropped, so " 7x" is 7, and text without a number counts as
    // 0.
    const Case cases[] = {
        {"300", "255"}, {"-5", "0"},    {"abc", "0"},   {"", "0"},
        {"12", "12"},   {"12.5", "12"}, {"13.5", "14"}, {" 7x", "7"},
    };
    for (const Case& c : cases) {
        model.RGB2Text(0x808080);
        EXPECT_EQ(model.txtColorChanged(0, c.typed), c.shown) << c.typed.toStdString();
        EXPECT_EQ(model.channelText(0), c.shown);
        EXPECT_EQ(model.channel(0), c.shown.toInt());
        EXPECT_EQ(style.text.colour & 0xFF, c.shown.toInt());
        // The value box follows the same rule. It comes last because a new value also changes the
        // channels checked above.
        EXPECT_EQ(model.txtLumaChanged(c.typed), c.shown);
        EXPECT_EQ(model.luma(), c.shown.toInt());
    }
}

TEST_F(ColourPickerModelTest, DoubleClickOnABoxTogglesItsSliderBetweenZeroAnd255) {
    // 17 in the green channel, which is channel 1. The first double click takes it to 0, and only
    // the second, starting from 0, to 255.
    model.RGB2Text(17 << 8);
    model.txtColorDoubleClicked(1);
    EXPECT_EQ(model.channel(1), 0);
    model.txtColorDoubleClicked(1);
    EXPECT_EQ(model.channel(1), 255);
    EXPECT_EQ(model.channelText(1), "255");
    EXPECT_EQ(style.text.colour, 0x00FF00);
}

TEST_F(ColourPickerModelTest, ValueSliderKeepsHueAndSaturation) {
    model.RGB2Text(0x4080FF);
    redraws = 0;
    model.scrlLumaChanged(0);
    EXPECT_EQ(style.text.colour, 0);
    EXPECT_EQ(model.lumaText(), "0");
    // Black has no hue of its own, so hue and saturation have to be remembered from before;
    // otherwise moving the slider up again would give a grey.
    EXPECT_EQ(model.keptHsv(), (Hsv{14, 191, 255}));
    model.scrlLumaChanged(128);
    EXPECT_EQ(shown(), HsvToRgb(14, 191, 128));
    EXPECT_NE(model.channel(0), model.channel(2)); // a colour, not grey
    model.scrlLumaChanged(255);
    // Green was 128 at first and returns as 127: going through whole-number hue and saturation
    // loses a little. Showing a colour with RGB2Text therefore has to store the number it was
    // given.
    EXPECT_EQ(shown(), (Rgb{255, 127, 64}));
    EXPECT_EQ(model.luma(), 255);
    EXPECT_EQ(redraws, 3);
    // A slider change afterwards takes hue and saturation from the new colour again.
    model.scrlColorChanged(2, 255);
    EXPECT_EQ(model.keptHsv(), RgbToHsv(255, 127, 255));
}

TEST_F(ColourPickerModelTest, CellClickAppliesTheCellAndModifierClickRestoresItsDefaultOnly) {
    std::vector<int> current, cells;
    QObject::connect(&model, &ColourPickerModel::currentCellChanged,
                     [&](int i) { current.push_back(i); });
    QObject::connect(&model, &ColourPickerModel::cellChanged, [&](int i) { cells.push_back(i); });
    model.picColorPressed(5, false);
    EXPECT_EQ(model.currentCell(), 5);
    EXPECT_EQ(style.text.colour, kDefaultPalette[5]);
    model.RGB2Text(0x010203);
    model.chkAddColorClicked();
    EXPECT_EQ(model.palette().cell(5), 0x010203);
    model.RGB2Text(0x0A0B0C);
    model.picColorPressed(5, true);
    EXPECT_EQ(model.palette().cell(5), kDefaultPalette[5]);
    EXPECT_EQ(style.text.colour, 0x0A0B0C);
    EXPECT_EQ(model.currentCell(), 5);
    model.picColorPressed(7, true);
    EXPECT_EQ(model.currentCell(), 5);
    EXPECT_EQ(current, (std::vector<int>{5}));
    // Cell 5 is reported twice, for the colour added to it and for its default coming back. Cell 7
    // is reported although it held its default already, and the plain click on cell 5 reports no
    // cell change.
    EXPECT_EQ(cells, (std::vector<int>{5, 5, 7}));
}

TEST_F(ColourPickerModelTest, AddToSetBeforeAnyCellClickFillsCellZero) {
    model.RGB2Text(0x332211);
    model.chkAddColorClicked();
    EXPECT_EQ(model.palette().cell(0), 0x332211);
    EXPECT_EQ(model.palette().cell(1), kDefaultPalette[1]);
}

TEST_F(ColourPickerModelTest, StripMarkerStopsAtBothEnds) {
    struct Case {
        double x;
        double left;
        int column;
    };
    // The marker's left edge is its column minus 4, and columns run from 0 to 167. x = 500 is held
    // to column 167, left edge 163; x = -50 is held to column 0, left edge -4.
    const Case cases[] = {
        {500, 163, 167}, {168, 163, 167}, {167, 163, 167}, {-50, -4, 0}, {0, -4, 0}, {84, 80, 84},
    };
    const std::vector<Rgb> table = HueTable(HueStripImage());
    for (const Case& c : cases) {
        // Grey in between gives each press a colour to change, even where neighbouring cases pick
        // the same column.
        model.RGB2Text(0x808080);
        model.picHuePressed(c.x);
        model.picHueReleased(Qt::NoButton);
        EXPECT_EQ(model.markerLeft(), c.left) << c.x;
        EXPECT_EQ(model.markerColumn(), c.column) << c.x;
        EXPECT_EQ(shown(), table[c.column]) << c.x;
        EXPECT_EQ(style.text.colour, JoinColour(table[c.column]));
    }
}

TEST_F(ColourPickerModelTest, DraggingPicksOnlyWhileAButtonIsDown) {
    const std::vector<Rgb> table = HueTable(HueStripImage());
    model.picHueMoved(30);
    EXPECT_EQ(shown(), (Rgb{255, 255, 255}));
    model.picHuePressed(30);
    model.picHueMoved(100);
    EXPECT_EQ(shown(), table[100]);
    model.picHueReleased(Qt::NoButton); // the right button as well as the left ends it
    model.picHueMoved(120);
    EXPECT_EQ(shown(), table[100]);
    model.picHuePressed(40);
    // The argument names the buttons that are still down after the release, so only NoButton ends
    // the drag.
    model.picHueReleased(Qt::LeftButton); // another button still down: still dragging
    model.picHueMoved(50);
    EXPECT_EQ(shown(), table[50]);
}

TEST_F(ColourPickerModelTest, SamePlaceOnTheStripPicksAgainAfterAnotherColourWasChosen) {
    const std::vector<Rgb> table = HueTable(HueStripImage());
    model.picHuePressed(60);
    model.picHueReleased(Qt::NoButton);
    model.picColorPressed(9, false); // black
    redraws = 0;
    model.picHuePressed(60);
    EXPECT_EQ(shown(), table[60]);
    model.picHueMoved(60.4); // same column, same colour: nothing drawn again
    // The one redraw is that of the press. 60.4 falls into column 60, whose colour is already
    // shown, so the move adds none.
    EXPECT_EQ(redraws, 1);
}

TEST_F(ColourPickerModelTest, ColourMovesTheMarkerToTheNearestColumn) {
    const std::vector<Rgb> table = HueTable(HueStripImage());
    model.RGB2Text(0xFFFFFF);
    model.scrlColorChanged(0, 0);
    model.scrlColorChanged(1, 0);
    model.scrlColorChanged(2, 0);
    const int column = model.markerColumn();
    EXPECT_EQ(model.markerLeft(), column - 4);
    // Measured from black, a column's distance is just the sum of its channels. The strict
    // comparison left of the marker and the looser one from it onwards mean that the leftmost of
    // equally near columns is taken.
    auto distance = [&](int i) { return table[i].red + table[i].green + table[i].blue; };
    for (int i = 0; i < 168; ++i) {
        if (i < column)
            EXPECT_GT(distance(i), distance(column)) << i;
        else
            EXPECT_GE(distance(i), distance(column)) << i;
    }
    model.RGB2Text(0x0000FF);
    EXPECT_EQ(model.markerColumn(), 0);
    EXPECT_EQ(model.markerLeft(), -4);
}

TEST_F(ColourPickerModelTest, WheelStepMovesTheMarkerOnePixelAndTheColourFollows) {
    const std::vector<Rgb> table = HueTable(HueStripImage());
    model.picHuePressed(40);
    model.picHueReleased(Qt::NoButton);
    model.stepMarker(+1);
    EXPECT_EQ(model.markerColumn(), 41);
    EXPECT_EQ(shown(), table[41]);
    model.stepMarker(-1);
    model.stepMarker(-1);
    EXPECT_EQ(model.markerColumn(), 39);
    EXPECT_EQ(style.text.colour, JoinColour(table[39]));
    model.RGB2Text(0x0000FF);
    model.stepMarker(-1); // already at the left end
    EXPECT_EQ(model.markerColumn(), 0);
}

TEST_F(ColourPickerModelTest, UserSetIsLoadedIntoTheCellsAndSavedAsItIsThen) {
    TempFolder dir;
    SetSettingsFile(dir.file("Quillon.ini"));
    dir.write("Quillon.ini", "[General]\r\nColors=FF|0\r\n");
    std::vector<int> cells;
    QObject::connect(&model, &ColourPickerModel::cellChanged, [&](int i) { cells.push_back(i); });
    // Makes a cell other than 0 current, so that the return to cell 0 on loading can be seen.
    model.picColorPressed(7, false);
    model.UserColorLoad();
    EXPECT_EQ(model.currentCell(), 0);
    // Loading reports all 81 cells, also those that keep their default, so that a view can repaint
    // the whole grid.
    EXPECT_EQ(cells.size(), 81u);
    EXPECT_EQ(model.palette().cell(0), 0xFF);
    EXPECT_EQ(model.palette().cell(1), 0);
    EXPECT_EQ(model.palette().cell(2), kDefaultPalette[2]);
    model.RGB2Text(0xABCDEF);
    model.chkAddColorClicked();
    model.UserColorSave();
    // The added colour went to cell 0, which loading made current; the 0 of cell 1 came from the
    // file, and FFFF is the default of cell 2.
    EXPECT_TRUE(ReadGeneralValue(QStringLiteral("Colors"), {}, 1024)
                    .startsWith(QStringLiteral("ABCDEF|0|FFFF|")));
}

TEST(ColourBoxNumberTest, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(ColourBoxNumber("0.5"), 0);
    EXPECT_EQ(ColourBoxNumber("1.5"), 2);
    EXPECT_EQ(ColourBoxNumber("254.5"), 254);
    // Larger than a 32-bit integer can hold, so the limit has to be applied before the number is
    // narrowed to int.
    EXPECT_EQ(ColourBoxNumber("99999999999"), 255);
}

} // namespace
