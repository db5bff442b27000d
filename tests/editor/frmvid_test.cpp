/*
 * Drives the real editor window with clicks, keys, wheel events and bar values, and checks the
 * host's record, the window's own display and the settings file. An edit reaches the record at
 * once and asks the host for a redraw. Confirming writes five lines to the settings, while
 * cancelling by button, Escape or window close puts back the record as it was before opening.
 * Tests prepare the record, textures and stored place before open(), and call settle() after a
 * close before looking at the editor pointer. A few plain tests cover the value helpers and the
 * font list without a window.
 */
#include "editor/colourpickermodel.h"
#include "editor/editorvalues.h"
#include "editor/fontlisting.h"
#include "editor/huestrippad.h"
#include "editor/palettemarker.h"
#include "editor/texturegallery.h"
#include "render/fontstandins.h"
#include "render/labelfont.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include "tests/editor/editorfixture.h"

namespace {

QString vid(const char* key) {
    // The default marks a key that isn't in the file, which lets the cancel test show that nothing
    // was written.
    return ReadVidValue(QString::fromLatin1(key), QStringLiteral("<none>"));
}

} // namespace

// The middle argument of GetVal is the current value. It gives the first preset unless the current
// value already is that preset, and then the last one, so a value that is neither, such as -6,
// goes to the first.
TEST(EditorValues, GetValTogglesBetweenTwoPresets) {
    EXPECT_EQ(GetVal(-2, -6, -5), -2);
    EXPECT_EQ(GetVal(-2, -2, -5), -5);
    EXPECT_EQ(GetVal(0, 0, 77), 77);
    EXPECT_EQ(GetVal(0, 77, 77), 0);
    // Percentages of 255 are cut, not rounded: 155 is 60.8 percent and gives 60.
    EXPECT_EQ(TransparencyPercent(155), 60);
    EXPECT_EQ(TransparencyPercent(77), 30);
    EXPECT_EQ(TransparencyPercent(210), 82);
    EXPECT_EQ(ElementGenitive(1), QStringLiteral("Текста"));
    EXPECT_EQ(ElementGenitive(2), QStringLiteral("Тени"));
    EXPECT_EQ(ElementGenitive(4), QStringLiteral("Каймы"));
    // Elements are numbered 1, 2 and 4. The number 3 names none and gives an empty text.
    EXPECT_EQ(ElementGenitive(3), QString());
}

// Plus appears twice, with and without the keypad modifier, so the key code alone can't decide.
TEST(EditorValues, PresetKeysAreSpaceDigitsAndTheKeypad) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool preset;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true},    {Qt::Key_0, Qt::NoModifier, true},
        {Qt::Key_9, Qt::NoModifier, true},        {Qt::Key_5, Qt::KeypadModifier, true},
        {Qt::Key_Plus, Qt::KeypadModifier, true}, {Qt::Key_Slash, Qt::KeypadModifier, true},
        {Qt::Key_Plus, Qt::NoModifier, false},    {Qt::Key_A, Qt::NoModifier, false},
        {Qt::Key_Left, Qt::NoModifier, false}};
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(IsPresetKey(e), c.preset) << c.key;
    }
}

TEST(FontListing, SortedFamiliesWithBoldItalicOnly) {
    // The font database needs a GUI application, and a plain TEST has no fixture to create one.
    widgetTestApp();
    const QStringList families = BoldItalicFamilies();
    ASSERT_FALSE(families.isEmpty());
    // Comparing neighbours is enough to prove the order. Equal is allowed, as two names may differ
    // in case only.
    for (int i = 1; i < families.size(); ++i)
        EXPECT_LE(families[i - 1].compare(families[i], Qt::CaseInsensitive), 0);
    // fonts-dejavu and fonts-liberation are test dependencies: a bold italic face, a bold
    // oblique face, and families with one face only.
    EXPECT_TRUE(families.contains(QStringLiteral("Liberation Sans")));
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans Mono")));
    for (const QString& single : {QStringLiteral("DejaVu Math TeX Gyre")}) {
        if (QFontDatabase::families().contains(single)) {
            EXPECT_FALSE(families.contains(single)) << single.toStdString();
        }
    }
    // The row counts from 0 and the text from 1, so row 11 of 87 reads 12/87.
    EXPECT_EQ(FontNumberText(11, 87), QStringLiteral("12/87"));
}

TEST_F(EditorTest, OpensInOrderWithoutRedrawingAndSelectsText) {
    // At the top: the editor is taller than the test screen, and lower down it would be moved
    // up to show as much of itself as it can.
    WriteGeneralValue(QStringLiteral("PosVid"), QStringLiteral("123|0"));
    open();
    EXPECT_EQ(editor->pos(), QPoint(123, 0));
    // Opening sets many controls to the record's values, and none of that may count as an edit.
    EXPECT_EQ(host.redraws, 0);
    EXPECT_TRUE(host.editorOpen);
    // The flag must still be off at the last progress message and go on only after it.
    EXPECT_FALSE(host.editorOpenDuringProgress);
    EXPECT_EQ(host.progress.first(), QStringLiteral("Загрузка..."));
    EXPECT_EQ(host.progress.last(), QStringLiteral("stop"));
    EXPECT_TRUE(host.progress.contains(QStringLiteral("100")));
    EXPECT_EQ(editor->currentElement(), 1);
    EXPECT_TRUE(editor->livePreview());
    // OptClr is indexed by the element number, so index 1 is the text and not the second button.
    EXPECT_TRUE(editor->OptClr[1]->isChecked());
    EXPECT_EQ(editor->lblTransObj->text(), QStringLiteral("Текста"));
    // The record opens with values inside the controls' ranges, so nothing is clamped and the
    // saved copy still equals it.
    EXPECT_EQ(editor->savedStyle(), host.style);
    EXPECT_TRUE(editor->isVisible());
    // 4980 twips, in logical pixels that the screen's scale enlarges; on a screen too low for
    // it the frames scroll and the window grows by the scroll bar.
    auto* frames = editor->findChild<QScrollArea*>(QStringLiteral("scrollFrames"));
    ASSERT_NE(frames, nullptr);
    const bool scrolls = frames->verticalScrollBar()->maximum() > 0;
    // At 15 twips to the pixel, 4980 twips are 332 pixels.
    EXPECT_EQ(editor->width(),
              332 + (scrolls ? editor->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
    EXPECT_LE(editor->frameGeometry().height(), editor->screen()->availableGeometry().height());
    // The content must be at least as wide as its own layout asks, or controls would be cut at the
    // right edge.
    EXPECT_GE(frames->widget()->width(), frames->widget()->minimumSizeHint().width())
        << "the frames are cut";
}

TEST_F(EditorTest, ShadowSelectionShowsItsTransparency) {
    open();
    editor->OptClr[2]->click();
    EXPECT_EQ(editor->currentElement(), 2);
    // The bar shows transparency, which is 255 minus alpha: an alpha of 100 gives 155, or 60
    // percent.
    EXPECT_EQ(editor->scrlTrans->value(), 155);
    EXPECT_EQ(editor->lblTrans->text(), QStringLiteral("60"));
    EXPECT_EQ(editor->lblTransObj->text(), QStringLiteral("Тени"));
    EXPECT_EQ(host.redraws, 0) << "selecting an element draws nothing";
    editor->scrlTrans->setValue(100);
    // The same rule backwards: bar value 100 stores alpha 155, for the selected shadow only.
    EXPECT_EQ(host.style.shadow.alpha, 155);
    EXPECT_EQ(host.style.text.alpha, 255);
    EXPECT_EQ(host.redraws, 1);
}

TEST_F(EditorTest, BorderLabelTogglesTwoAndFive) {
    open();
    // The width of 6 is neither preset, so the first click goes to 2 and the following ones
    // alternate between 5 and 2.
    EXPECT_EQ(editor->lblBorder->text(), QStringLiteral("6"));
    for (const char* expected : {"2", "5", "2"}) {
        QTest::mouseClick(editor->lblBorder, Qt::LeftButton);
        EXPECT_EQ(editor->lblBorder->text(), QString::fromLatin1(expected));
        EXPECT_EQ(host.style.borderWidth, QString::fromLatin1(expected).toFloat());
    }
}

TEST_F(EditorTest, ValueBoxesAndFontSizeLabelToggleTheirPresets) {
    open();
    // Clicking the box, without typing, switches the offset: 2 when it is anything else, 4 when it
    // is 2 already.
    QTest::mouseClick(editor->txtShadowX, Qt::LeftButton);
    EXPECT_EQ(host.style.shadowOffsetX, 2);
    QTest::mouseClick(editor->txtShadowX, Qt::LeftButton);
    EXPECT_EQ(host.style.shadowOffsetX, 4);
    EXPECT_EQ(editor->txtShadowX->text(), QStringLiteral("4"));
    QTest::mouseClick(editor->txtShadowY, Qt::LeftButton);
    EXPECT_EQ(host.style.shadowOffsetY, 2);
    // The size starts at neither preset, so the first click gives 70. From 70 it goes to 130, and
    // from 130 back to 70.
    for (float expected : {70.f, 130.f, 70.f}) {
        QTest::mouseClick(editor->lblFontSize, Qt::LeftButton);
        EXPECT_EQ(host.style.fontSize, expected);
    }
    // One large step up from 150 gives 154.
    editor->scrlFontSize->setValue(-150);
    // The bar holds minus the size, so a page up subtracts: -150 less 4 is -154, shown as 154.
    editor->scrlFontSize->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(editor->lblFontSize->text(), QStringLiteral("154"));
}

TEST_F(EditorTest, SpaceOnOverallTransparencyTogglesSeventySeven) {
    open();
    editor->scrlTransAll->setFocus();
    EXPECT_EQ(editor->scrlTransAll->value(), 0);
    // The starting value 0 is the first preset, so Space goes straight to the second, 77, and the
    // next Space returns to 0.
    QTest::keyClick(editor->scrlTransAll, Qt::Key_Space);
    EXPECT_EQ(editor->scrlTransAll->value(), 77);
    EXPECT_EQ(editor->lblTransAll->text(), QStringLiteral("30"));
    EXPECT_EQ(host.style.overallTransparency, 77);
    QTest::keyClick(editor->scrlTransAll, Qt::Key_Space);
    EXPECT_EQ(editor->scrlTransAll->value(), 0);
    // A digit is a trigger like Space, not a number being typed. Text transparency goes from 0 to
    // 77, which leaves alpha 178.
    QTest::keyClick(editor->scrlTrans, Qt::Key_7);
    EXPECT_EQ(host.style.text.alpha, 255 - 77);
}

TEST_F(EditorTest, ShadowBarsRunTheirDocumentedWays) {
    open();
    // Right end of the horizontal bar: offset 15 (its documented value is -15).
    editor->scrlShadowX->setValue(editor->scrlShadowX->maximum());
    EXPECT_EQ(host.style.shadowOffsetX, 15);
    EXPECT_EQ(editor->txtShadowX->text(), QStringLiteral("15"));
    EXPECT_EQ(editor->ShadowXBarValue(), -15);
    // The bottom of the vertical bar is lower.
    editor->scrlShadowY->setValue(editor->scrlShadowY->maximum());
    EXPECT_EQ(host.style.shadowOffsetY, 15);
    // The top of the border bar is thicker.
    editor->scrlBorder->setValue(editor->scrlBorder->minimum());
    EXPECT_EQ(host.style.borderWidth, 25);
}

TEST_F(EditorTest, VisibilityBoxesChangeOnlyTheirElement) {
    open();
    // The border is selected but the text's box is clicked: a box acts on the element of its own
    // index, not on the selection.
    editor->OptClr[4]->click();
    editor->chkVisible[1]->click();
    EXPECT_FALSE(host.style.text.visible);
    EXPECT_TRUE(host.style.border.visible);
    EXPECT_TRUE(host.style.shadow.visible);
    // One redraw in all, as selecting the border asks for none.
    EXPECT_EQ(host.redraws, 1);
}

TEST_F(EditorTest, ColourModeShowsNotApplicableAndKeepsTheRotation) {
    // The bytes are no image. Opening must load the file as it is into the record, without
    // decoding it.
    writeTexture(QStringLiteral("DefTxt.png"), QByteArray("texture bytes"));
    host.style.text.fillMode = FillMode::Texture;
    host.style.text.textureRotation = 2;
    open();
    EXPECT_TRUE(editor->OptColor[1]->isChecked());
    // isVisibleTo() tells whether the frame would show inside the editor, whatever the state of
    // the editor window itself.
    EXPECT_TRUE(editor->framColor[1]->isVisibleTo(editor));
    EXPECT_FALSE(editor->framColor[0]->isVisibleTo(editor));
    EXPECT_EQ(editor->lstRotate->currentRow(), 2);
    EXPECT_EQ(editor->lblRotateObj->text(), QStringLiteral("Текста"));
    EXPECT_EQ(host.style.text.textureData, QByteArray("texture bytes"));

    editor->OptColor[0]->click();
    EXPECT_EQ(host.style.text.fillMode, FillMode::Colour);
    EXPECT_EQ(editor->lblRotateObj->text(), QStringLiteral("Неприменим"));
    // The list only displays 0 here. The rotation of 2 stays in the record for a return to texture
    // mode, while the texture bytes are dropped.
    EXPECT_EQ(editor->lstRotate->currentRow(), 0);
    EXPECT_EQ(host.style.text.textureRotation, 2);
    EXPECT_TRUE(host.style.text.textureData.isEmpty());
    EXPECT_TRUE(editor->framColor[0]->isVisibleTo(editor));
    // Moving the list to row 0 is part of the same switch and must not ask for a second redraw.
    EXPECT_EQ(host.redraws, 1);

    // A rotation chosen in colour mode goes back to 0 and changes nothing.
    editor->lstRotate->setCurrentRow(1);
    EXPECT_EQ(editor->lstRotate->currentRow(), 0);
    EXPECT_EQ(host.style.text.textureRotation, 2);

    editor->OptColor[1]->click();
    // Texture mode shows the kept rotation again, and from here the list writes to the record.
    EXPECT_EQ(editor->lstRotate->currentRow(), 2);
    editor->lstRotate->setCurrentRow(3);
    EXPECT_EQ(host.style.text.textureRotation, 3);
}

TEST_F(EditorTest, TextureSlidersPresetsAndResetRedrawOnce) {
    writeTexture(QStringLiteral("DefBrd.png"), QByteArray("border"));
    host.style.border.fillMode = FillMode::Texture;
    host.style.border.colourAdjust = {30, 50, 150, -20};
    open();
    editor->OptClr[4]->click();
    EXPECT_EQ(editor->scrlHue[0]->value(), 30);
    EXPECT_EQ(editor->txtHue[3]->text(), QStringLiteral("-20"));
    // The digit does not set its own number: the second value goes from 50 to its preset, 100.
    QTest::keyClick(editor->scrlHue[1], Qt::Key_3);
    EXPECT_EQ(host.style.border.colourAdjust[1], 100);
    // The preset key above has already caused a redraw, so the count is taken afresh.
    const int before = host.redraws;
    editor->chkResetHSV->click();
    // The reset moves several bars, each of which would redraw if moved alone, yet it must end in
    // one redraw.
    EXPECT_EQ(host.redraws, before + 1);
    // The neutral adjustment is 0, 100, 100, 0 and not four zeros.
    EXPECT_EQ(host.style.border.colourAdjust, (std::array<std::int16_t, 4>{0, 100, 100, 0}));
    EXPECT_EQ(editor->txtHue[2]->text(), QStringLiteral("100"));
}

TEST_F(EditorTest, CancelAfterManyChangesRestoresTheRecordExactly) {
    writeTexture(QStringLiteral("DefTxt.png"), QByteArray("text texture"));
    writeTexture(QStringLiteral("DefBrd.png"), QByteArray("border texture"));
    host.style.text.fillMode = FillMode::Texture;
    // These are the same bytes as in the file, so loading at opening doesn't change the text's
    // part of the record.
    host.style.text.textureData = QByteArray("text texture");
    // The bar holds whole numbers and can't keep the half. Restoring from the controls would lose
    // it, so the record must come back from a saved copy.
    host.style.fontSize = 150.5f;
    const LabelStyle before = host.style;
    open();

    editor->scrlTrans->setValue(120);
    editor->scrlTransAll->setValue(40);
    editor->scrlFontSize->setValue(-300);
    editor->scrlBorder->setValue(-12);
    editor->scrlShadowY->setValue(-9);
    // Goes through the setter, which takes the bar's documented value and not the offset.
    editor->SetShadowXBarValue(7);
    editor->optAlign[0]->click();
    editor->optAlignLine[2]->click();
    editor->chkLineJoin->click();
    editor->chkBrdDown->click();
    editor->chkFontAttr[1]->click();
    editor->lstFont->setCurrentRow(0);
    editor->OptColor[0]->click(); // text to colour: its bytes go
    editor->OptClr[4]->click();
    editor->OptColor[1]->click(); // border to texture: its bytes come
    editor->lstRotate->setCurrentRow(1);
    editor->scrlHue[0]->setValue(-90);
    editor->chkVisible[2]->click();
    // Guards the end of the test: had the edits done nothing, the comparison after cancelling
    // would pass without proving a restore.
    ASSERT_NE(host.style, before);
    ASSERT_EQ(host.style.border.textureData, QByteArray("border texture"));

    // Escape goes to a child with a use for keys of its own, not to the window, and must still
    // cancel.
    QTest::keyClick(editor->lstFont, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(editor.isNull());
    // The text lost its texture bytes and the border gained some, and both must be undone along
    // with the plain values.
    EXPECT_EQ(host.style, before);
    EXPECT_EQ(host.style.text.textureData, QByteArray("text texture"));
    // Cancelling still has the host present the label once, as the restored record differs from
    // what the edits drew. changeZapros() is kept for a confirmed close.
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.zapros, 0);
    EXPECT_FALSE(host.editorOpen);
    EXPECT_EQ(vid("Fnt"), QStringLiteral("<none>")) << "cancel stores nothing";
    EXPECT_NE(ReadGeneralValue(QStringLiteral("PosVid"), {}), QString())
        << "closing keeps the place";
}

TEST_F(EditorTest, ClosingThroughTheWindowSystemCancels) {
    const LabelStyle before = host.style;
    open();
    editor->scrlFontSize->setValue(-400);
    editor->OptClr[2]->click();
    editor->scrlTrans->setValue(0);
    // close() sends the same close event as the title bar's button does.
    editor->close();
    settle();
    // A null pointer here means that closing also deletes the window and does not just hide it.
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(host.style, before);
    EXPECT_FALSE(host.editorOpen);
    EXPECT_EQ(host.presented, 1);
}

TEST_F(EditorTest, ConfirmWritesAllFiveKeysEvenWithoutChanges) {
    open();
    // Return is sent to a bar, so confirming has to work from whichever control has the keys.
    QTest::keyClick(editor->scrlTrans, Qt::Key_Return);
    settle();
    EXPECT_TRUE(editor.isNull());
    // The expected lines are formatted from the record after the close, so the file must agree
    // with what the host keeps.
    EXPECT_EQ(vid("Fnt"), FormatFontLine(host.style));
    EXPECT_EQ(vid("Txt"), FormatTextLine(host.style));
    EXPECT_EQ(vid("Brd"), FormatBorderLine(host.style));
    EXPECT_EQ(vid("Shd"), FormatShadowLine(host.style));
    EXPECT_EQ(vid("Eff"), FormatEffectsLine(host.style));
    EXPECT_EQ(host.zapros, 1);
    EXPECT_EQ(host.presented, 1);
    EXPECT_FALSE(host.editorOpen);
}

TEST_F(EditorTest, ConfirmButtonStoresTheEditedRecord) {
    open();
    editor->scrlFontSize->setValue(-222);
    editor->chkOkCancel[1]->click();
    settle();
    EXPECT_EQ(host.style.fontSize, 222);
    LabelStyle stored;
    // Loading into a fresh record proves the way through the settings file, not just that the
    // host's record in memory was changed.
    LoadLabelStyle(stored, {host.folder});
    EXPECT_EQ(stored.fontSize, 222);
}

TEST_F(EditorTest, CancelButtonDropsTheEdits) {
    const LabelStyle before = host.style;
    open();
    editor->scrlBorder->setValue(-20);
    editor->chkOkCancel[0]->click();
    settle();
    // The whole record is compared, so the cancelled border edit may leave no other trace either.
    EXPECT_EQ(host.style, before);
}

TEST_F(EditorTest, StoredValuesOutsideTheRangesOpenClamped) {
    host.style.fontSize = 3;
    host.style.borderWidth = 0;
    host.style.shadowOffsetX = 40;
    host.style.shadowOffsetY = -40;
    host.style.text.alpha = 10;
    host.style.overallTransparency = 250;
    // Copied before open(), because opening writes the clamped values into the host's record.
    const LabelStyle before = host.style;
    open();
    EXPECT_EQ(editor->lblFontSize->text(), QStringLiteral("8"));
    EXPECT_EQ(editor->scrlFontSize->value(), -8);
    EXPECT_EQ(host.style.fontSize, 8);
    EXPECT_EQ(host.style.borderWidth, 1);
    EXPECT_EQ(host.style.shadowOffsetX, 15);
    EXPECT_EQ(host.style.shadowOffsetY, -15);
    // Alpha 10 would need a transparency of 245, above the bar's limit of 210. The bar stops there
    // and the record gets 255 - 210 = 45.
    EXPECT_EQ(editor->scrlTrans->value(), 210);
    EXPECT_EQ(host.style.text.alpha, 45);
    EXPECT_EQ(host.style.overallTransparency, 210);
    EXPECT_EQ(editor->lblTransAll->text(), QStringLiteral("82"));
    // Cancel gives back what was stored, not the clamped values.
    editor->UnloadSave(false);
    settle();
    EXPECT_EQ(host.style, before);
}

TEST_F(EditorTest, FontListSelectionAndAttributes) {
    host.style.fontName = QStringLiteral("DejaVu Sans");
    host.style.fontBold = true;
    open();
    const int row = editor->lstFont->currentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(editor->lstFont->currentItem()->text(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(editor->lblFntNum->text(), FontNumberText(row, editor->lstFont->count()));
    EXPECT_TRUE(editor->chkFontAttr[0]->isChecked());
    // Each box displays its own attribute in its caption font, whether it is checked or not.
    EXPECT_TRUE(editor->chkFontAttr[0]->font().bold());
    EXPECT_TRUE(editor->chkFontAttr[1]->font().italic());
    EXPECT_TRUE(editor->chkFontAttr[2]->font().underline());
    EXPECT_EQ(host.redraws, 0);

    // Picks a row other than the current one, since setting the same row again would cause no
    // change and no edit.
    const int other = row == 0 ? 1 : 0;
    editor->lstFont->setCurrentRow(other);
    EXPECT_EQ(host.style.fontName, editor->lstFont->item(other)->text());
    EXPECT_EQ(editor->lblFntNum->text(), FontNumberText(other, editor->lstFont->count()));
    editor->chkFontAttr[2]->click();
    EXPECT_TRUE(host.style.fontUnderline);
    // Underline is added to the attributes, and the stored bold survives both the new font and
    // this click.
    EXPECT_TRUE(host.style.fontBold);
    EXPECT_EQ(host.redraws, 2);
}

// "Arial" is drawn with Liberation Sans on a desktop without the Windows fonts: the list shows
// the family drawn, and the stored name changes only when the user picks a family.
TEST_F(EditorTest, StoredWindowsFontSelectsTheStandInItIsDrawnWith) {
    const QString drawn = ResolveFontFamily(QStringLiteral("Arial"));
    // The case needs Arial to be absent and a family of the same metrics to be present. Elsewhere
    // nothing stands in for it.
    if (!AreMetricCompatible(QStringLiteral("Arial"), drawn) ||
        IsFontFamilyInstalled(QStringLiteral("Arial")))
        GTEST_SKIP() << "this system has Arial itself or no stand-in for it";
    host.style.fontName = QStringLiteral("Arial");
    open();
    ASSERT_NE(editor->lstFont->currentItem(), nullptr);
    EXPECT_EQ(editor->lstFont->currentItem()->text(), drawn);
    const int row = editor->lstFont->currentRow();
    EXPECT_EQ(editor->lblFntNum->text(), FontNumberText(row, editor->lstFont->count()));
    EXPECT_EQ(host.style.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(host.redraws, 0);

    // Other changes keep the stored name...
    editor->chkFontAttr[0]->click();
    EXPECT_EQ(host.style.fontName, QStringLiteral("Arial"));
    // ...a family picked replaces it, and picking the stand-in back names the stand-in.
    editor->lstFont->setCurrentRow(row == 0 ? 1 : 0);
    EXPECT_NE(host.style.fontName, QStringLiteral("Arial"));
    editor->lstFont->setCurrentRow(row);
    EXPECT_EQ(host.style.fontName, drawn);
    editor->UnloadSave(false);
    settle();
    EXPECT_EQ(host.style.fontName, QStringLiteral("Arial")) << "cancel puts the stored name back";
}

TEST_F(EditorTest, FontNotInTheListSelectsNothing) {
    host.style.fontName = QStringLiteral("No Such Family Anywhere");
    open();
    // With no matching row nothing is selected, the counter shows a question mark, and the stored
    // name stays in the record as it is.
    EXPECT_EQ(editor->lstFont->currentRow(), -1);
    EXPECT_EQ(editor->lblFntNum->text(), QStringLiteral("?"));
    EXPECT_EQ(host.style.fontName, QStringLiteral("No Such Family Anywhere"));
}

TEST_F(EditorTest, PaletteFrameBlinksEveryThreeHundredMilliseconds) {
    open();
    // The mode changes at every tick and the style at every second one, which makes four looks.
    // The fifth tick shows the first look again, so the cycle lasts 1200 ms.
    struct Look {
        int mode, style;
    } expected[] = {{12, 1}, {6, 3}, {12, 3}, {6, 1}, {12, 1}};
    for (const Look& look : expected) {
        // The clock is moved by hand, so the blink runs without waiting.
        time.advance(300);
        EXPECT_EQ(editor->shpBox->drawMode(), look.mode);
        EXPECT_EQ(editor->shpBox->borderStyle(), look.style);
    }
}

TEST_F(EditorTest, FocusFollowsTheMouseOnlyWhileTheProgramIsActive) {
    open();
    // Starts from a control outside the frame, so the focus has to move for the checks to pass.
    editor->lstFont->setFocus();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(editor->lblBorder, &enter);
    EXPECT_TRUE(editor->scrlBorder->hasFocus() || QApplication::focusWidget() == nullptr ||
                editor->focusWidget() == editor->scrlBorder);
    // Asks the window for its own focus child, which is known even when the test window isn't the
    // active one and hasFocus() would be false.
    EXPECT_EQ(editor->focusWidget(), editor->scrlBorder);
    // Entering a frame, and not only a label, passes the focus on to the bar that belongs to it.
    QApplication::sendEvent(editor->framFntSize, &enter);
    EXPECT_EQ(editor->focusWidget(), editor->scrlFontSize);
}

TEST_F(EditorTest, TheColourPanelTakesTheFocusUnderThePointerToo) {
    open();
    editor->OptClr[2]->click(); // the shadow, in colour mode: the colour panel shows
    struct Case {
        QWidget* under; // where the pointer moves
        QWidget* takes; // what has the focus then
    };
    // Cells pass the focus to picClrSet, while the hue pad keeps it for itself. The two alternate,
    // so going from one to the other is covered as well.
    const Case cases[] = {
        {editor->picColor[0], editor->picClrSet}, {editor->picColor[40], editor->picClrSet},
        {editor->picHue, editor->picHue},         {editor->picColor[80], editor->picClrSet},
        {editor->picClrSet, editor->picClrSet},   {editor->picHue, editor->picHue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.under->objectName().toStdString());
        // Each case starts with the focus in the font list, or the result of the case before could
        // pass for this one.
        editor->lstFont->setFocus();
        ASSERT_EQ(editor->focusWidget(), editor->lstFont);
        // A motion inside the control, as the pointer gives it, not a press.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), c.under->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c.under, &move);
        EXPECT_EQ(editor->focusWidget(), c.takes);
    }
}

TEST_F(EditorTest, ColourCellsSlidersAndSwatchFollowTheElement) {
    open();
    editor->OptClr[2]->click();
    // The shadow's default 0x00FFFF80: red 128, green and blue 255.
    EXPECT_EQ(editor->scrlColor[0]->value(), 128);
    EXPECT_EQ(editor->txtColor[1]->text(), QStringLiteral("255"));
    EXPECT_EQ(host.redraws, 0);

    // Cell 1 is red; its place is row 0, column 1 of the grid.
    QTest::mouseClick(editor->picColor[1], Qt::LeftButton);
    // Pure red is therefore 0x0000FF, and the sliders follow to 255, 0, 0.
    EXPECT_EQ(host.style.shadow.colour, 0x0000FF);
    EXPECT_EQ(editor->scrlColor[0]->value(), 255);
    EXPECT_EQ(editor->scrlColor[2]->value(), 0);
    // The blinking frame lies exactly over the chosen cell.
    EXPECT_EQ(editor->shpBox->geometry(), editor->picColor[1]->geometry());
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(host.style.text.colour, 0xFF40CC) << "only the selected element changes";

    // The blue slider: one redraw per step.
    editor->scrlColor[2]->setValue(200);
    // 200 is C8 in hex and goes into the highest of the three bytes, over the red already there.
    EXPECT_EQ(host.style.shadow.colour, 0xC800FF);
    EXPECT_EQ(editor->txtColor[2]->text(), QStringLiteral("200"));
    EXPECT_EQ(host.redraws, 2);

    // A box takes at most 255.
    editor->txtColor[0]->setFocus();
    editor->txtColor[0]->selectAll();
    // The digits arrive one at a time: 3 and 30 are in range, and the last one takes the value to
    // 300, which is cut to 255.
    QTest::keyClicks(editor->txtColor[0], QStringLiteral("300"));
    EXPECT_EQ(editor->txtColor[0]->text(), QStringLiteral("255"));

    // "В набор" fills the chosen cell; Shift+click gives it its default back.
    editor->chkAddColor->click();
    // The cell takes the colour as now edited, 0xC800FF, and not the red it was chosen with.
    EXPECT_EQ(editor->colourPicker().palette().cell(1), 0xC800FF);
    QTest::mouseClick(editor->picColor[1], Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(editor->colourPicker().palette().cell(1), 0x0000FF);
    EXPECT_EQ(host.style.shadow.colour, 0xC800FF) << "a restored cell is not applied";
}

TEST_F(EditorTest, UserColourSetIsStoredOnEveryClose) {
    open();
    // Closes by cancelling, which drops the edits to the label but still writes the colour set.
    editor->UnloadSave(false);
    settle();
    const QString colours = ReadGeneralValue(QStringLiteral("Colors"), {}, 1024);
    EXPECT_EQ(colours.size(), 531);
    // Colours are written in hex without leading zeros, so the red cell 0x0000FF becomes FF.
    EXPECT_TRUE(colours.startsWith(QStringLiteral("FFFFFF|FF|FFFF|FF00|")));
}

TEST_F(EditorTest, GalleryShowsEveryTextureAndPicksOne) {
    QImage img(8, 8, QImage::Format_RGB32);
    for (int i = 1; i <= 12; ++i) {
        img.fill(QColor(i * 20, 0, 0));
        // The number is padded to two digits, giving T01.png to T12.png.
        img.save(dir.file(QStringLiteral("Texture/T%1.png").arg(i, 2, 10, QChar(u'0'))));
    }
    writeTexture(QStringLiteral("Broken.png"), QByteArray("not an image"));
    host.style.text.fillMode = FillMode::Texture;
    host.style.text.textureFile = QStringLiteral("T01.png");
    open();
    // Twelve images and the broken file: one that can't be decoded still gets its cell.
    ASSERT_EQ(editor->picTexture.size(), 13u);
    // Five to a row: the sixth starts the second row.
    EXPECT_EQ(editor->picTexture[5]->x(), editor->picTexture[0]->x());
    EXPECT_GT(editor->picTexture[5]->y(), editor->picTexture[4]->y());
    EXPECT_EQ(editor->picTexture[4]->y(), editor->picTexture[0]->y());
    EXPECT_FALSE(editor->scrlTexture->isVisibleTo(editor)) << "everything fits";
    int named = -1;
    // The cell is looked up by its tooltip, so the test does not depend on the order in which
    // files are listed.
    for (size_t i = 0; i < editor->picTexture.size(); ++i) {
        if (editor->picTexture[i]->toolTip().endsWith(u"T03.png"))
            named = int(i);
    }
    ASSERT_GE(named, 0);
    // Tooltips count from 1, while the vector counts from 0.
    EXPECT_EQ(editor->picTexture[named]->toolTip(), QStringLiteral("(%1) T03.png").arg(named + 1));

    QTest::mouseClick(editor->picTexture[named], Qt::LeftButton);
    EXPECT_EQ(host.style.text.textureFile, QStringLiteral("T03.png"));
    QFile f(dir.file(QStringLiteral("Texture/T03.png")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The record gets the file's own bytes, not pixels decoded for the thumbnail.
    EXPECT_EQ(host.style.text.textureData, f.readAll());
    EXPECT_EQ(host.redraws, 1);
}

TEST_F(EditorTest, ThumbnailsArriveAfterTheWindowOpensAndAnUnstorableNameIsGreyed) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(200, 0, 0));
    img.save(dir.file(QStringLiteral("Texture/Red.png")));
    img.save(dir.file(QStringLiteral("Texture/漢字.png")));
    host.style.text.fillMode = FillMode::Texture;
    open();
    // The cells exist as soon as open() returns, while their pictures may still be missing.
    ASSERT_EQ(editor->picTexture.size(), 2u);
    // Both thumbnails come through the event loop, the greyed one as well.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Run repeatedly while the event loop turns, for at most ten seconds. It ends as soon
            // as both pictures are there.
            return !editor->picTexture[0]->pixmap().isNull() &&
                   !editor->picTexture[1]->pixmap().isNull();
        },
        10000));
    EXPECT_TRUE(editor->picTexture[0]->isEnabled());
    // The greyed cell keeps its number and its picture, and the tooltip adds the note on why it
    // can't be chosen.
    EXPECT_FALSE(editor->picTexture[1]->isEnabled());
    EXPECT_EQ(editor->picTexture[1]->toolTip(),
              QStringLiteral("(2) 漢字.png\n") + UnstorableTextureNameNote());
    // Checks the colour of a pixel, since an empty placeholder would also be a picture that isn't
    // null.
    EXPECT_EQ(editor->picTexture[0]->pixmap().toImage().pixel(0, 0), qRgb(200, 0, 0));
}

TEST_F(EditorTest, EmptyTextureFolderStillOpens) {
    // Removes the folder itself while the host still names it, so the listing meets a path that
    // doesn't exist.
    QDir(host.folder).removeRecursively();
    open();
    EXPECT_TRUE(editor->picTexture.empty());
    EXPECT_TRUE(host.editorOpen);
    // The progress display must be ended here too, even with no textures to go through.
    EXPECT_EQ(host.progress.last(), QStringLiteral("stop"));
}

TEST_F(EditorTest, WheelOverTheStyleFrameStepsTheFontSize) {
    open();
    // The focus is in the font list, so the steps below can only come from where the pointer is.
    editor->lstFont->setFocus();
    auto notch = [&](QWidget* over, int delta) {
        const QPoint local = over->rect().center();
        QWheelEvent e(local, over->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &e);
    };
    // One notch up over the frame takes the size from 150 to 151, and one notch down over the
    // label inside it takes it back.
    notch(editor->framFntSize, 120);
    EXPECT_EQ(host.style.fontSize, 151);
    notch(editor->lblFontSize, -120);
    EXPECT_EQ(host.style.fontSize, 150);
    // Outside the frame the notch goes to the bar it points at, and the font size is left alone.
    notch(editor->scrlTransAll, 120);
    EXPECT_EQ(host.style.overallTransparency, 1);
    editor->UnloadSave(false);
    settle();
    EXPECT_FALSE(editor);
}

TEST_F(EditorTest, DraggingAFrameMovesTheWindow) {
    WriteGeneralValue(QStringLiteral("PosVid"), QStringLiteral("50|40"));
    open();
    const QPoint start = editor->pos();
    QWidget* frame = editor->framBorder;
    // A point near the lower left corner, on the frame's own surface. A press on a child control
    // would go to that control and start no drag.
    const QPoint inFrame(3, frame->height() - 3);
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, inFrame);
    // The event is built by hand so that it carries the left button as held down during the
    // motion.
    QMouseEvent move(QEvent::MouseMove, QPointF(inFrame + QPoint(30, 20)),
                     QPointF(frame->mapToGlobal(inFrame + QPoint(30, 20))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, inFrame + QPoint(30, 20));
    // The window moves by as much as the pointer did, without jumping its corner to the pointer.
    EXPECT_EQ(editor->pos(), start + QPoint(30, 20));
    editor->UnloadSave(false);
    settle();
    // Closing stores the place after the drag, even when the edits are cancelled.
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("PosVid"), {}),
              QStringLiteral("%1|%2").arg(start.x() + 30).arg(start.y() + 20));
}

TEST_F(EditorTest, AQuickClickOnAnEmptyPartLeavesTheWindowWhereItIs) {
    WriteGeneralValue(QStringLiteral("PosVid"), QStringLiteral("50|40"));
    open();
    const QPoint start = editor->pos();
    QWidget* frame = editor->framBorder;
    const QPoint inFrame(3, frame->height() - 3);
    // The screen point is worked out at each call, so once the window has moved, the same offset
    // means another place on the screen.
    auto moveTo = [&](QPoint offset, Qt::MouseButtons buttons) {
        const QPoint at = inFrame + offset;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(frame->mapToGlobal(at)),
                         Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(frame, &move);
    };
    // Press and release at once, then the hand moves on: the window must not follow it, nor
    // when a later motion still says the button is down (its release already came).
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, inFrame);
    moveTo(QPoint(40, 30), Qt::NoButton);
    moveTo(QPoint(80, 60), Qt::LeftButton);
    EXPECT_EQ(editor->pos(), start);
    // A real drag still moves it, and its release ends it.
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, inFrame);
    moveTo(QPoint(20, 10), Qt::LeftButton);
    EXPECT_EQ(editor->pos(), start + QPoint(20, 10));
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, inFrame);
    // The release has ended the drag, so this motion must not move the window although it claims
    // that the button is down.
    moveTo(QPoint(50, 40), Qt::LeftButton);
    EXPECT_EQ(editor->pos(), start + QPoint(20, 10));
    editor->UnloadSave(false);
    settle();
}

TEST_F(EditorTest, OpensWhereItLeavesTheLabelsGlyphsInSight) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        const char* stored; // "PosVid", or none: centred on the screen
        QRect glyphs;
        // True when the window must open exactly at the stored place, false when it has to move
        // aside.
        bool kept;
    } cases[] = {
        {"a stored place clear of the glyphs", "20|10", QRect(screen.right() - 150, 5, 140, 60),
         true},
        {"a stored place over the glyphs", "20|10", QRect(40, 40, 120, 60), false},
        {"the centre of the screen over the glyphs", nullptr,
         QRect(screen.center() - QPoint(30, 30), QSize(60, 60)), false},
    };
    for (const auto& c : cases) {
        SetSettingsFile(dir.file(QStringLiteral("Quillon.ini")));
        // Closing the window in the case before stored a place in this same file, so each case
        // writes its own place or clears the file.
        if (c.stored)
            WriteGeneralValue(QStringLiteral("PosVid"), QString::fromLatin1(c.stored));
        else
            dir.write("Quillon.ini", "[General]\r\n");
        host.glyphs = c.glyphs;
        open();
        const QRect g = editor->frameGeometry();
        if (c.kept) {
            EXPECT_EQ(g.topLeft(), QPoint(20, 10)) << c.name;
        } else {
            // Moving aside has two conditions: the frame may not touch the glyphs, and all of it
            // must be on the screen.
            EXPECT_FALSE(g.intersects(c.glyphs))
                << c.name << ": " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
            EXPECT_TRUE(screen.contains(g)) << c.name;
        }
        // Each round closes its window, since the next open() puts a new one into the same
        // pointer.
        editor->UnloadSave(false);
        settle();
    }
}

TEST_F(EditorTest, OpensOnTheScreenFromAFarStoredPlaceAndComesBackOnScreenChanges) {
    // A place stored when a larger or second screen was there.
    WriteGeneralValue(QStringLiteral("PosVid"), QStringLiteral("5000|-4000"));
    open();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    auto onScreen = [&] {
        const QRect g = editor->frameGeometry();
        // The top left corner must be visible in any case. The whole window must be on the screen
        // only if it fits there.
        return area.contains(g.topLeft()) &&
               (g.width() > area.width() || g.height() > area.height() || area.contains(g));
    };
    EXPECT_TRUE(onScreen()) << editor->x() << "," << editor->y() << " " << editor->width() << "x"
                            << editor->height() << " frame " << editor->frameGeometry().width();
    // Puts the window 200 pixels beyond the right edge, as if the screen had become smaller.
    editor->move(area.right() + 200, area.top() + 10);
    // Emitted by hand with the area unchanged, so the window has to compare its place with the
    // screen and not the new area with the old one.
    emit screen->availableGeometryChanged(area);
    EXPECT_TRUE(onScreen()) << editor->x() << "," << editor->y() << " " << editor->width() << "x"
                            << editor->height() << " frame " << editor->frameGeometry().width();
    // Only the user's own moves are stored.
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("PosVid"), {}), QStringLiteral("5000|-4000"));
}
