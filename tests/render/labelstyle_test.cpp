/*
 * Checks how a label's appearance is kept in the settings file, as one line of fields split by '|'
 * for each of the keys Fnt, Txt, Shd, Brd and Eff. Tests store a raw line with vid() and read it
 * back with load(), or go the other way through SaveLabelStyle. Short lines of known lengths are
 * filled up, a line that cannot be parsed gives way to its defaults, and numbers out of range are
 * moved to the nearest limit. Texture bytes are not in the lines: they are read from the texture
 * folders after the line is parsed.
 */
#include "render/labelstyle.h"

#include "core/settings.h"
#include "tests/support/tempfolder.h"

#include <QDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

class LabelStyleTest : public ::testing::Test {
protected:
    // The settings file is chosen through a global setter, so it is pointed at this test's own
    // folder each time; otherwise lines stored by one test would be read by the next.
    void SetUp() override {
        SetSettingsFile(dir.file(QStringLiteral("Quillon.ini")));
        QDir(dir.path()).mkdir(QStringLiteral("Texture"));
    }
    QString textures() const { return dir.path() + QStringLiteral("Texture/"); }
    // Stores the line as given, past the Format functions, so tests can plant lines that saving
    // would not write. The value is taken as UTF-8.
    void vid(const char* key, const char* value) {
        WriteVidValue(QString::fromLatin1(key), QString::fromUtf8(value));
    }
    // The font name starts as a value that is not the default, so a comparison with LabelStyle()
    // also shows that loading sets the name and does not just leave it alone.
    LabelStyle load() {
        LabelStyle s;
        s.fontName = QStringLiteral("not loaded yet");
        LoadLabelStyle(s, {textures()});
        return s;
    }
    TempFolder dir;
};

} // namespace

TEST_F(LabelStyleTest, NoVidSectionGivesTheDefaults) {
    const LabelStyle s = load();
    EXPECT_EQ(s, LabelStyle());
    EXPECT_EQ(s.text.colour, 0xFF40CC);
    EXPECT_EQ(s.shadow.alpha, 100);
    EXPECT_EQ(s.border.textureFile, "DefBrd.png");
    EXPECT_EQ(s.fontName, "Arial");
    EXPECT_EQ(s.fontCharset, 204);
    EXPECT_EQ(s.alignment, 2);
    EXPECT_EQ(s.smoothCorners, 1);
    // Element kinds are the single bits 1, 2 and 4. The 3 below is no kind and gives null, so a
    // caller with an unchecked number must test the pointer.
    for (int k : {1, 2, 4}) {
        EXPECT_EQ(s.element(k)->fillMode, FillMode::Colour);
        EXPECT_TRUE(s.element(k)->textureData.isEmpty());
    }
    EXPECT_EQ(s.element(3), nullptr);
}

// Fixes the field order. Text, shadow and border lines start with visible, fill mode, colour in
// hex, texture file and alpha, and end with four adjustments and the rotation; the shadow puts its
// two offsets in between, the border its width and under-text flag. The effects line is
// transparency, smooth corners, line alignment, alignment.
TEST_F(LabelStyleTest, DefaultStyleWritesTheDefaultLines) {
    const LabelStyle s;
    EXPECT_EQ(FormatFontLine(s), "Arial|150|0|0|0|204");
    EXPECT_EQ(FormatTextLine(s), "1|0|FF40CC|DefTxt.png|255|0|100|100|0|0");
    EXPECT_EQ(FormatShadowLine(s), "1|0|FFFF80|DefShd.png|100|4|4|0|100|100|0|0");
    EXPECT_EQ(FormatBorderLine(s), "1|0|FFFF80|DefBrd.png|255|6|1|0|100|100|0|0");
    EXPECT_EQ(FormatEffectsLine(s), "0|1|0|2");
}

// The five old fields end at alpha; the missing ones are filled with the adjustments 0, 100, 100,
// 0 and rotation 0.
TEST_F(LabelStyleTest, OldFiveFieldTextLineIsUpgradedAndLoadsItsTexture) {
    dir.write("Texture/Wood.png", "wood bytes");
    vid("Txt", "1|1|FF|Wood.png|200");
    const LabelStyle s = load();
    EXPECT_TRUE(s.text.visible);
    EXPECT_EQ(s.text.fillMode, FillMode::Texture);
    EXPECT_EQ(s.text.colour, 0xFF);
    EXPECT_EQ(s.text.alpha, 200);
    EXPECT_EQ(s.text.colourAdjust, (std::array<std::int16_t, 4>{0, 100, 100, 0}));
    EXPECT_EQ(s.text.textureRotation, 0);
    EXPECT_EQ(s.text.textureData, QByteArray("wood bytes"));
}

// A fill mode brought into range as texture has its texture loaded like a stored 1.
TEST_F(LabelStyleTest, AFillModeBroughtToTextureLoadsItsTexture) {
    // The decision to read a file has to use the fill mode after it is brought into range:
    // 40000000 becomes 1 and loads the wood, -7 becomes 0 and loads nothing.
    dir.write("Texture/Wood.png", "wood bytes");
    vid("Shd", "1|40000000|FF|Wood.png|100|4|4|0|100|100|0|0");
    vid("Brd", "1|-7|FF|Wood.png|255|6|1|0|100|100|0|0");
    const LabelStyle s = load();
    EXPECT_EQ(s.shadow.fillMode, FillMode::Texture);
    EXPECT_EQ(s.shadow.textureData, QByteArray("wood bytes"));
    EXPECT_EQ(s.border.fillMode, FillMode::Colour);
    EXPECT_TRUE(s.border.textureData.isEmpty());
}

// A border line of six fields has no under-text flag and gets true. The seven-field line further
// down carries the flag itself, and its 0 must survive the upgrade.
TEST_F(LabelStyleTest, OldBorderAndShadowLinesAreUpgraded) {
    vid("Brd", "1|0|FF00|x.png|255|3");
    vid("Shd", "0|0|80|s.png|90|-2|5");
    LabelStyle s = load();
    EXPECT_EQ(s.border.colour, 0xFF00);
    EXPECT_FLOAT_EQ(s.borderWidth, 3);
    EXPECT_TRUE(s.borderUnderText);
    EXPECT_EQ(s.border.colourAdjust, (std::array<std::int16_t, 4>{0, 100, 100, 0}));
    EXPECT_FALSE(s.shadow.visible);
    EXPECT_FLOAT_EQ(s.shadowOffsetX, -2);
    EXPECT_FLOAT_EQ(s.shadowOffsetY, 5);
    EXPECT_EQ(s.shadow.alpha, 90);

    vid("Brd", "1|0|FF00|x.png|255|3|0");
    s = load();
    EXPECT_FALSE(s.borderUnderText);
    EXPECT_EQ(s.border.textureRotation, 0);
}

// The two missing fields are filled with 0 and 2, so 50|0 reads as 50|0|0|2.
TEST_F(LabelStyleTest, ShortEffectsLineIsPadded) {
    vid("Eff", "50|0");
    const LabelStyle s = load();
    EXPECT_EQ(s.overallTransparency, 50);
    EXPECT_EQ(s.smoothCorners, 0);
    EXPECT_EQ(s.lineAlignment, 0);
    EXPECT_EQ(s.alignment, 2);
}

// Many values sit on the limits, such as size 999, width 25, offset -15 and transparency 210, so
// that the clamping done on load must leave them as they are.
TEST_F(LabelStyleTest, SaveAndLoadKeepEveryField) {
    dir.write("Texture/t.png", "T");
    LabelStyle s;
    // The members are not in the order of the line: the rotation 3 stands third here but last in
    // the stored text.
    s.text = {false, FillMode::Texture,    3, 0, QStringLiteral("t.png"),
              45,    {-180, 0, 200, -100}, {}};
    s.shadow = {true, FillMode::Colour,   1, 0xFF00, QStringLiteral("Шум.png"),
                210,  {180, 200, 0, 100}, {}};
    // With the top bit set the colour is a negative int; it has to come back unchanged through its
    // eight hex digits.
    s.border.colour = static_cast<int>(0xFF123456u);
    s.borderWidth = 25;
    s.borderUnderText = false;
    s.shadowOffsetX = -15;
    s.shadowOffsetY = 2.5f;
    s.fontName = QStringLiteral("Liberation Serif");
    s.fontSize = 999;
    s.fontBold = s.fontItalic = s.fontUnderline = true;
    s.fontCharset = -3;
    s.overallTransparency = 210;
    s.smoothCorners = 0;
    s.lineAlignment = 2;
    s.alignment = 1;
    SaveLabelStyle(s);
    EXPECT_EQ(ReadVidValue(QStringLiteral("Txt"), {}), "0|1|0|t.png|45|-180|0|200|-100|3");
    EXPECT_EQ(ReadVidValue(QStringLiteral("Shd"), {}),
              "1|0|FF00|Шум.png|210|-15|2.5|180|200|0|100|1");

    LabelStyle back = load();
    EXPECT_EQ(back.text.textureData, QByteArray("T"));
    // s never held the bytes, since saving stores only the file name, so they are taken out before
    // the two are compared.
    back.text.textureData.clear();
    EXPECT_EQ(back, s);
}

// One bad field drops the whole line, not just that field. Numbers too wide for their type count
// as bad, such as alpha 256, while numbers that fit but exceed the editor's range are clamped, as
// the next test shows.
TEST_F(LabelStyleTest, MalformedLinesFallBackToTheDefaultsOfTheirKey) {
    struct Case {
        const char* key;
        const char* line;
    };
    const Case cases[] = {
        {"Txt", "1|0|FF40"},                              // too few fields
        {"Txt", "1|0|XYZ|a.png|255|0|100|100|0|0"},       // not hexadecimal
        {"Txt", "1|0|123456789|a.png|255|0|100|100|0|0"}, // more than 32 bits
        {"Txt", "1|0|FF|a.png|256|0|100|100|0|0"},        // alpha wider than a byte
        {"Shd", "1|0|FF|a.png|100|4|4|0|100|40000|0|0"},  // adjustment wider than 16 bits
        {"Brd", "1|0|FF|a.png|255|abc|1|0|100|100|0|0"},  // width not a number
        {"Brd", "1|0|FF|a.png|255|6|1|0|100|100|0"},      // 11 fields: no upgrade rule
        {"Fnt", "Arial|big|0|0|0|204"},
        {"Fnt", "Arial|150|0|0|0|99999"},
        {"Fnt", "Arial|1e39|0|0|0|204"}, // beyond a float
        {"Eff", "300|1|0|2"},
        {"Eff", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.line);
        vid(c.key, c.line);
        EXPECT_EQ(load(), LabelStyle());
        vid(c.key, "");
        // The next case must find only its own key in the file.
        QFile::remove(SettingsFile());
    }
}

// Stored values the editor cannot show are brought into its ranges as the file is read.
TEST_F(LabelStyleTest, StoredValuesAreClampedToTheEditorsRanges) {
    // The limits seen here: font size 8 to 999, border width 1 to 25, shadow offsets -15 to 15,
    // alpha from 45, rotation 0 to 3, transparency up to 210, alignments 0 to 2.
    struct Case {
        const char* key;
        const char* line;
        std::function<bool(const LabelStyle&)> holds;
        const char* what;
    };
    // 1e30 still fits a float and is clamped to 999, unlike 1e39 in the test above. The alignments
    // 1.5 and 0,5 belong together: 2 rules out cutting off the fraction, 0 rules out rounding
    // halves up.
    const Case cases[] = {
        {"Fnt", "Arial|10000|0|0|0|204", [](auto& s) { return s.fontSize == 999; }, "size 999"},
        {"Fnt", "Arial|1e30|0|0|0|204", [](auto& s) { return s.fontSize == 999; }, "size 999"},
        {"Fnt", "Arial|2|0|0|0|204", [](auto& s) { return s.fontSize == 8; }, "size 8"},
        {"Fnt", "Arial|-40|0|0|0|204", [](auto& s) { return s.fontSize == 8; }, "size 8"},
        {"Fnt", "Arial|12,5|0|0|0|204", [](auto& s) { return s.fontSize == 12.5f; }, "12.5"},
        {"Brd", "1|0|FF|a.png|255|1000|1|0|100|100|0|0",
         [](auto& s) { return s.borderWidth == 25; }, "width 25"},
        {"Brd", "1|0|FF|a.png|255|0|1|0|100|100|0|0", [](auto& s) { return s.borderWidth == 1; },
         "width 1"},
        {"Shd", "1|0|FF|a.png|100|100|-100|0|100|100|0|0",
         [](auto& s) { return s.shadowOffsetX == 15 && s.shadowOffsetY == -15; }, "offsets"},
        {"Txt", "1|0|FF|a.png|10|-500|500|-1|300|7",
         [](auto& s) {
             // Rotation 7 alone would not tell a clamp from a wrap, as 7 modulo 4 is 3 too; the
             // next case does, where -2 gives 0 and not 2.
             return s.text.alpha == 45 &&
                    s.text.colourAdjust == std::array<std::int16_t, 4>{-180, 200, 0, 100} &&
                    s.text.textureRotation == 3;
         },
         "alpha 45, adjustments -180 200 0 100, rotation 3"},
        {"Txt", "1|0|FF|a.png|255|0|100|100|0|-2",
         [](auto& s) { return s.text.textureRotation == 0; }, "rotation 0"},
        {"Eff", "255|1|5|-1",
         [](auto& s) {
             return s.overallTransparency == 210 && s.lineAlignment == 2 && s.alignment == 0;
         },
         "transparency 210, line 2, alignment 0"},
        {"Eff", "0|1|1.5|2.0", [](auto& s) { return s.lineAlignment == 2 && s.alignment == 2; },
         "halves to even"},
        {"Eff", "0|1|0|0,5", [](auto& s) { return s.alignment == 0; }, "0.5 gives 0"},
        {"Txt", "1|2147483647|FF|a.png|255|0|100|100|0|0",
         [](auto& s) { return s.text.fillMode == FillMode::Texture; }, "fill mode 1"},
        {"Shd", "1|5|FF|a.png|100|4|4|0|100|100|0|0",
         [](auto& s) { return s.shadow.fillMode == FillMode::Texture; }, "fill mode 1"},
        {"Brd", "1|-1|FF|a.png|255|6|1|0|100|100|0|0",
         [](auto& s) { return s.border.fillMode == FillMode::Colour; }, "fill mode 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.line + ": " + c.what);
        vid(c.key, c.line);
        EXPECT_TRUE(c.holds(load()));
        QFile::remove(SettingsFile());
    }
}

// Fields after the tenth are dropped without making the line malformed, and a flag counts as set
// for a number other than 1, here 5.
TEST_F(LabelStyleTest, ExtraFieldsAreIgnoredAndFlagsTakeAnyNumber) {
    vid("Txt", "5|0|0|a.png|255|0|100|100|0|2|extra|more");
    const LabelStyle s = load();
    EXPECT_TRUE(s.text.visible);
    EXPECT_EQ(s.text.colour, 0);
    EXPECT_EQ(s.text.textureRotation, 2);
}

TEST_F(LabelStyleTest, CommaIsAcceptedAsDecimalPoint) {
    vid("Fnt", "Arial|12,5|0|0|0|204");
    EXPECT_FLOAT_EQ(load().fontSize, 12.5f);
}

TEST_F(LabelStyleTest, TextureDataFollowsModeFileAndSafety) {
    dir.write("Texture/a.png", "AAA");
    dir.write("secret.png", "SECRET");
    dir.write("Texture/empty.png", "");
    QDir(textures()).mkdir(QStringLiteral("sub.png"));
    LabelStyle s;
    s.border.textureFile = QStringLiteral("a.png");
    LoadTextureData(s, ElementKind::Border, {textures()});
    EXPECT_TRUE(s.border.textureData.isEmpty()) << "colour mode loads nothing";

    s.border.fillMode = FillMode::Texture;
    LoadTextureData(s, ElementKind::Border, {textures()});
    EXPECT_EQ(s.border.textureData, QByteArray("AAA"));

    // Names with a path part are refused, a folder is not read as a file, and a missing or empty
    // file gives no bytes. secret.png does exist one level up, so following the first name would
    // show. The stale bytes are set each time to prove that a failed load clears them.
    for (const char* name : {"../secret.png", "..", "sub/../a.png", "..\\secret.png", "",
                             "missing.png", "sub.png", "empty.png"}) {
        SCOPED_TRACE(name);
        s.border.textureData = "stale";
        s.border.textureFile = QString::fromLatin1(name);
        LoadTextureData(s, ElementKind::Border, {textures()});
        EXPECT_TRUE(s.border.textureData.isEmpty());
    }
    // 3 is no element kind, so the call leaves the style untouched and does not clear the bytes.
    s.border.textureData = "kept";
    LoadTextureData(s, 3, {textures()});
    EXPECT_EQ(s.border.textureData, QByteArray("kept"));
}

// Folders are searched in the order given, for each name separately: Wood.png is in both and comes
// from the first, Birch.png is only in the second.
TEST_F(LabelStyleTest, TextureDataComesFromTheFirstFolderHoldingTheName) {
    QDir(dir.path()).mkdir(QStringLiteral("Shipped"));
    const QStringList folders{textures(), dir.file(QStringLiteral("Shipped/"))};
    dir.write("Texture/Wood.png", "MINE");
    dir.write("Shipped/Wood.png", "SHIPPED");
    dir.write("Shipped/Birch.png", "BIRCH");
    vid("Txt", "1|1|FF|Wood.png|255");
    vid("Brd", "1|1|FF|Birch.png|255|6|1");
    LabelStyle s;
    LoadLabelStyle(s, folders);
    EXPECT_EQ(s.text.textureData, QByteArray("MINE"));
    EXPECT_EQ(s.border.textureData, QByteArray("BIRCH"));
    // The user's copy going away brings the shipped one back.
    QFile::remove(dir.file("Texture/Wood.png"));
    LoadTextureData(s, ElementKind::Text, folders);
    EXPECT_EQ(s.text.textureData, QByteArray("SHIPPED"));
    // The file exists under this path, yet a name that leaves its folder is refused in a search
    // over several folders too.
    s.text.textureFile = QStringLiteral("../Shipped/Wood.png");
    LoadTextureData(s, ElementKind::Text, folders);
    EXPECT_TRUE(s.text.textureData.isEmpty());
}

TEST_F(LabelStyleTest, ColourHexEncoding) {
    EXPECT_EQ(StyleHex(0), "0");
    EXPECT_EQ(StyleHex(0xFF00), "FF00");
    int c = -1;
    EXPECT_TRUE(ParseStyleHex(QStringLiteral("ff00"), c));
    EXPECT_EQ(c, 0xFF00);
    EXPECT_TRUE(ParseStyleHex(QStringLiteral("0"), c));
    EXPECT_EQ(c, 0);
    // A sign or a 0x prefix is refused, though strtoul with base 16 would accept both.
    EXPECT_FALSE(ParseStyleHex(QStringLiteral("-1"), c));
    EXPECT_FALSE(ParseStyleHex(QStringLiteral("0x10"), c));
}
