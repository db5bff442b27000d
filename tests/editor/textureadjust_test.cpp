/*
 * Checks the model behind the four colour adjustment sliders and the rotation list for textures.
 * The model works directly on the LabelStyle it was built with, and the current element index
 * chooses which part of it is read and written. Reading limits values for display only, while a
 * change writes to the style and calls the redraw callback.
 */
#include "editor/textureadjust.h"

#include "render/labelstyle.h"

#include <gtest/gtest.h>

namespace {

class TextureAdjustTest : public ::testing::Test {
protected:
    TextureAdjustTest() : model(style) {
        model.setRedraw([this] { ++redraws; });
        // Index 4 selects style.border, which the tests below write to, and index 1 selects
        // style.text.
        model.setCurrentElement(4);
    }
    LabelStyle style;
    TextureAdjustModel model;
    int redraws = 0;
};

TEST_F(TextureAdjustTest, SlidersShowTheElementsValuesLimitedToTheirRanges) {
    style.border.colourAdjust = {500, -3, 150, -200};
    EXPECT_EQ(model.HSL2Scrol(), (std::array<int, 4>{180, 0, 150, -100}));
    // The limits apply to the returned positions alone: 500 shows as 180, but the style still
    // holds 500 until a slider is moved.
    EXPECT_EQ(style.border.colourAdjust, (std::array<std::int16_t, 4>{500, -3, 150, -200}));
    model.setCurrentElement(1);
    EXPECT_EQ(model.HSL2Scrol(), (std::array<int, 4>{0, 100, 100, 0}));
}

TEST_F(TextureAdjustTest, SliderWritesItsValueAndRedraws) {
    EXPECT_EQ(model.scrlHueChanged(0, -45), QStringLiteral("-45"));
    EXPECT_EQ(model.scrlHueChanged(3, 100), QStringLiteral("100"));
    // Sliders 1 and 2 were not touched, so they keep their default of 100.
    EXPECT_EQ(style.border.colourAdjust, (std::array<std::int16_t, 4>{-45, 100, 100, 100}));
    EXPECT_EQ(style.text.colourAdjust, LabelStyle().text.colourAdjust);
    EXPECT_EQ(redraws, 2);
}

TEST_F(TextureAdjustTest, ResetSetsTheNeutralValuesWithOneRedraw) {
    style.border.colourAdjust = {10, 20, 30, 40};
    style.text.colourAdjust = {10, 20, 30, 40};
    EXPECT_EQ(model.chkResetHSVClicked(), (std::array<int, 4>{0, 100, 100, 0}));
    EXPECT_EQ(style.border.colourAdjust, (std::array<std::int16_t, 4>{0, 100, 100, 0}));
    EXPECT_EQ(style.text.colourAdjust, (std::array<std::int16_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(redraws, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kAdjustSliders[i].neutral, style.border.colourAdjust[i]);
}

TEST_F(TextureAdjustTest, RotationListActsOnlyInTextureMode) {
    style.border.textureRotation = 2;
    EXPECT_EQ(model.rotationListIndex(false), 0);
    EXPECT_EQ(model.rotationListIndex(true), 2);
    // The return value is the index the list must show afterwards, so a refused click gives 0 and
    // neither writes nor redraws.
    EXPECT_EQ(model.lstRotateClicked(1, false), 0); // " 90°" in colour mode goes back to "  0°"
    EXPECT_EQ(style.border.textureRotation, 2);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(model.lstRotateClicked(3, true), 3);
    EXPECT_EQ(style.border.textureRotation, 3);
    EXPECT_EQ(redraws, 1);
    style.border.textureRotation = 7;
    // A stored rotation beyond the last entry is shown as the last one, 3.
    EXPECT_EQ(model.rotationListIndex(true), 3);
    EXPECT_EQ(QString::fromUtf8(kRotationItems[1]), QStringLiteral(" 90°"));
}

} // namespace
