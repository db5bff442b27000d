/*
 * Checks that a LabelStyle can travel through the clipboard as one text, Zq1(...), and come back
 * the same, and that a text which breaks the format changes nothing. A style becomes 35 fields
 * joined by "|". Modifiers of 3 keep them readable, while the 0 and 2 used here wrap them in
 * Base64 over Windows-1251 bytes. The fixture keeps settings and textures in a temporary folder
 * and records message boxes and hook calls, so a test can compare style, file, boxes and counters
 * after a paste. Some tests skip the clipboard and hand field text straight to
 * ApplyTemplateFieldText.
 */
#include "app/templates.h"

#include "core/settings.h"
#include "render/labelstyle.h"
#include "tests/support/fakeclipboard.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/tempfolder.h"

#include <QDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Field numbers in the tests are zero-based positions in this text: the text element has 0 to 6,
// the shadow 7 to 15 with its offsets at 13 and 14, the border 16 to 24 with its width at 22, and
// the font and remaining values 25 to 34. It is spelled out instead of built from a LabelStyle, so
// a changed default or field order makes a test fail.
const QString kDefaultFields =
    QStringLiteral("1|0|0|FF40CC|DefTxt.png|255|0:100:100:0|1|0|0|FFFF80|DefShd.png|100|4|4|0:100:"
                   "100:0|1|0|0|FFFF80|"
                   "DefBrd.png|255|6|1|0:100:100:0|Arial|150|0|0|0|204|0|1|0|2");

// An appearance with every field away from its default.
LabelStyle unusualStyle() {
    LabelStyle s;
    // The values here must stay inside the ranges a paste enforces, or the round trip would clamp
    // them and the comparison would fail. Several sit exactly on a limit: -180, 200 and -100 in
    // this line, and further down the offset -15, the width 25, the size 999 and the transparency
    // 210.
    s.text = {false, 1, 3, 0x0000FF, QStringLiteral("Wood.png"), 200, {-180, 0, 200, -100}, {}};
    s.shadow = {true, 1, 1, 0, QStringLiteral("Дерево (2).png"), 45, {15, 50, 60, 7}, {}};
    s.border = {false, 0, 2, 0xABCDEF, QStringLiteral("b.jpg"), 128, {1, 2, 3, 4}, {}};
    s.shadowOffsetX = -15;
    s.shadowOffsetY = 12;
    s.borderWidth = 25;
    s.borderUnderText = false;
    s.fontName = QStringLiteral("Шрифт Гротеск");
    s.fontSize = 999;
    s.fontBold = true;
    s.fontItalic = true;
    s.fontUnderline = true;
    s.fontCharset = 1;
    s.overallTransparency = 210;
    s.smoothCorners = 0;
    s.lineAlignment = 1;
    s.alignment = 0;
    return s;
}

class TemplateTest : public ::testing::Test {
protected:
    // A successful paste saves the style, so the settings path has to point into the temporary
    // folder before any test pastes. It also lets a test prove that nothing was saved by looking
    // for the file.
    void SetUp() override { SetSettingsFile(dir.file("Quillon.ini")); }
    // Puts the text on the fake clipboard and pastes it from there. The modifiers go in through a
    // variable because PasteTemplate changes them: they must be 0 afterwards, whether the paste
    // succeeded or was refused. Pass 3 for a plain payload; the default 2 expects Base64.
    bool paste(LabelStyle& style, const QString& text, int modifiers = 2) {
        clip.setText(text);
        int m = modifiers;
        const bool ok = PasteTemplate(style, m, clip, {dir.file("Texture/")}, hooks);
        EXPECT_EQ(m, 0);
        return ok;
    }
    TempFolder dir;
    FakeClipboard clip;
    MessageRecorder messages;
    int redraws = 0;
    int zapros = 0;
    // The hooks only count, so a test can tell that a successful paste ran each of them once and
    // that a refused one did not redraw.
    PasteHooks hooks{[this] { ++redraws; }, [this] { ++zapros; }};
};

} // namespace

// The default field text with field `index` replaced by `value`.
QString withField(int index, const QString& value) {
    // The index must lie between 0 and 34. A value containing "|" would add fields and shift the
    // ones after it.
    QStringList f = kDefaultFields.split(u'|');
    f[index] = value;
    return f.join(u'|');
}

// Pasted numbers are brought into the ranges the editor offers, whole-number fields take a
// zero fraction, and halves go to the even neighbour.
TEST_F(TemplateTest, PastedNumbersAreClampedToTheEditorsRanges) {
    struct Case {
        int field;
        const char* value;
        std::function<bool(const LabelStyle&)> holds;
    };
    // Each row gives a field number, the pasted text and a check on the result. Rows come from
    // both sides of a limit where there are two: font size 10000 becomes 999 and 1 becomes 8.
    // Halves show the rounding: 0.5 gives 0 and 1.5 gives 2, so rounding always up or always down
    // would fail one of them.
    const Case cases[] = {
        {26, "10000", [](auto& s) { return s.fontSize == 999; }},
        {26, "1", [](auto& s) { return s.fontSize == 8; }},
        {26, "150,0", [](auto& s) { return s.fontSize == 150; }},
        {22, "1000", [](auto& s) { return s.borderWidth == 25; }},
        {22, "0", [](auto& s) { return s.borderWidth == 1; }},
        {13, "-40", [](auto& s) { return s.shadowOffsetX == -15; }},
        {14, "16", [](auto& s) { return s.shadowOffsetY == 15; }},
        {31, "255", [](auto& s) { return s.overallTransparency == 210; }},
        {5, "0", [](auto& s) { return s.text.alpha == 45; }},
        {12, "44.0", [](auto& s) { return s.shadow.alpha == 45; }},
        {21, "150,0", [](auto& s) { return s.border.alpha == 150; }},
        {6, "-181:201:-1:101",
         [](auto& s) {
             // Each of the four parts has a range of its own. All four inputs are one step
             // outside: -181 rises to -180, 201 falls to 200, -1 rises to 0 and 101 falls to 100.
             return s.text.colourAdjust == std::array<std::int16_t, 4>{-180, 200, 0, 100};
         }},
        {15, "180.0:2.5:3.5:-100",
         [](auto& s) {
             // 180.0 and -100 are already on their limits and stay. 2.5 and 3.5 both lie halfway
             // and go to the even neighbours 2 and 4.
             return s.shadow.colourAdjust == std::array<std::int16_t, 4>{180, 2, 4, -100};
         }},
        {2, "9", [](auto& s) { return s.text.textureRotation == 3; }},
        {9, "2.0", [](auto& s) { return s.shadow.textureRotation == 2; }},
        {18, "-1", [](auto& s) { return s.border.textureRotation == 0; }},
        {33, "7", [](auto& s) { return s.lineAlignment == 2; }},
        {34, "-3", [](auto& s) { return s.alignment == 0; }},
        {34, "0.5", [](auto& s) { return s.alignment == 0; }},
        {33, "1.5", [](auto& s) { return s.lineAlignment == 2; }},
        {30, "204.0", [](auto& s) { return s.fontCharset == 204; }},
        {1, "2147483647", [](auto& s) { return s.text.fillMode == FillMode::Texture; }},
        {8, "5", [](auto& s) { return s.shadow.fillMode == FillMode::Texture; }},
        {17, "-1", [](auto& s) { return s.border.fillMode == FillMode::Colour; }},
        {17, "-2147483648", [](auto& s) { return s.border.fillMode == FillMode::Colour; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + "=" + c.value);
        LabelStyle s;
        // The starting size differs from the default 150, so the "150,0" row can only pass if the
        // field was really read and stored.
        s.fontSize = 40;
        ASSERT_TRUE(ApplyTemplateFieldText(withField(c.field, QString::fromLatin1(c.value)), s));
        EXPECT_TRUE(c.holds(s));
    }
    // Still refused: text that is no number, and numbers that do not fit their field's type.
    for (const auto& [field, value] : std::vector<std::pair<int, const char*>>{
             {1, "2x"}, {5, "256"}, {5, "255.5x"}, {30, "40000"}, {6, "0:100:100"}}) {
        // Clamping does not rescue these values: 1000 for the border width above is pulled down to
        // 25, but 256 for an opacity is refused because it does not fit a byte. The last row has
        // three adjust parts where four are required.
        SCOPED_TRACE(std::to_string(field) + "=" + value);
        LabelStyle s;
        EXPECT_FALSE(ApplyTemplateFieldText(withField(field, QString::fromLatin1(value)), s));
    }
}

// The three edited fields go through the whole paste here, once in each form, and not just through
// the field parser.
TEST_F(TemplateTest, IntegerFieldWithAZeroFractionPastes) {
    QStringList f = kDefaultFields.split(u'|');
    f[1] = QStringLiteral("1.0");    // fill mode of the text
    f[26] = QStringLiteral("150,0"); // font size
    f[34] = QStringLiteral("2.0");   // alignment
    const QString fields = f.join(u'|');
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "Base64");
        // Adds one to three spaces so that the byte count divides by three. The three edits
        // lengthen the 155 default characters to 161, so one space is added and 162 bytes give 216
        // Base64 characters. The space lands behind the last field, which must still read as 2.
        QString padded = fields + QString(3 - fields.size() % 3, u' ');
        const QString payload = plain ? fields : Base64Encode(padded);
        LabelStyle s;
        ASSERT_TRUE(paste(s, QStringLiteral("Zq1(") + payload + u')', plain ? 3 : 2));
        EXPECT_EQ(s.text.fillMode, 1);
        EXPECT_EQ(s.fontSize, 150);
        EXPECT_EQ(s.alignment, 2);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// The length follows from the padding: 155 characters get one space, 156 bytes become 208 Base64
// characters, and the four characters of "Zq1(" and the closing bracket make 213.
TEST_F(TemplateTest, DefaultAppearanceGivesThe213CharacterTemplate) {
    const LabelStyle s;
    EXPECT_EQ(TemplateFieldText(s), kDefaultFields);
    EXPECT_EQ(kDefaultFields.size(), 155);
    const QString t = BuildTemplate(s, 0);
    EXPECT_EQ(t.size(), 213);
    EXPECT_TRUE(t.startsWith(QStringLiteral("Zq1(")));
    EXPECT_TRUE(t.endsWith(u')'));
    EXPECT_FALSE(t.contains(u'='));
    EXPECT_EQ(Base64Decode(t.mid(4, 208)), kDefaultFields + u' ');
    EXPECT_EQ(BuildTemplate(s, 3), QStringLiteral("Zq1(") + kDefaultFields + u')');
}

TEST_F(TemplateTest, PaddingIsOneToThreeSpacesSoBase64NeverEndsInEquals) {
    LabelStyle s;
    // The four names give field texts of 151, 152, 153 and 154 characters, which need 2, 1, 3 and
    // 2 spaces. A length that already divides by three still gets three, so there is never a
    // payload without padding.
    for (const char* name : {"A", "AB", "ABC", "ABCD"}) {
        s.fontName = QString::fromLatin1(name);
        const QString fields = TemplateFieldText(s);
        // Removes "Zq1(" in front and ")" at the end, leaving the bare Base64.
        const QString payload = BuildTemplate(s, 0).mid(4).chopped(1);
        EXPECT_EQ(payload.size() % 4, 0);
        EXPECT_FALSE(payload.contains(u'='));
        const QString decoded = Base64Decode(payload);
        EXPECT_EQ(decoded.size() - fields.size(), 3 - fields.size() % 3) << name;
        EXPECT_TRUE(decoded.startsWith(fields));
    }
}

TEST_F(TemplateTest, CopyAndPasteRestoreAllFieldsInBothForms) {
    for (int modifiers : {2, 3}) {
        LabelStyle source = unusualStyle();
        if (modifiers == 3)
            source.shadow.textureFile = QStringLiteral("Plain.png"); // ")" cuts the plain form
        int m = modifiers;
        GetTemplate(source, m, &clip);
        EXPECT_EQ(m, 0);
        // The unusual style hides its text, so its first field is 0. "Zq1(0|" can therefore appear
        // only in the readable form, since "|" is not a Base64 character.
        EXPECT_EQ(clip.text().startsWith(QStringLiteral("Zq1(") + QStringLiteral("0|")),
                  modifiers == 3);

        LabelStyle target;
        // A label text of its own on the target shows that a paste leaves it alone.
        target.labelText = QStringLiteral("+7°");
        ASSERT_TRUE(paste(target, clip.text(), modifiers)) << modifiers;
        source.labelText = target.labelText; // not part of a template
        EXPECT_EQ(target, source) << modifiers;
    }
    EXPECT_TRUE(messages.shown.empty());
    // Two pastes succeeded, one per form, and each ran both hooks once.
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(zapros, 2);
}

TEST_F(TemplateTest, SuccessfulPasteLoadsTexturesAndSavesTheAppearance) {
    QDir().mkpath(dir.file("Texture"));
    dir.write("Texture/Wood.png", "wood-bytes");
    LabelStyle source;
    source.text.fillMode = FillMode::Texture;
    source.text.textureFile = QStringLiteral("Wood.png");
    int m = 0;
    LabelStyle target;
    // With a null clipboard GetTemplate is used for its return value alone; paste then places that
    // text on the fake clipboard itself.
    ASSERT_TRUE(paste(target, GetTemplate(source, m, nullptr)));
    EXPECT_EQ(target.text.textureData, QByteArray("wood-bytes"));
    LabelStyle reloaded;
    // Reads from the settings file named in SetUp, so these values can only have come from what
    // the paste saved.
    LoadLabelStyle(reloaded, {dir.file("Texture/")});
    EXPECT_EQ(reloaded.text.textureFile, QStringLiteral("Wood.png"));
    EXPECT_EQ(reloaded.text.fillMode, FillMode::Texture);
}

TEST_F(TemplateTest, CyrillicNamesSurviveBase64) {
    const QString text = QStringLiteral("Шрифт|ёЁ|№");
    EXPECT_EQ(Base64Decode(Base64Encode(text)), text);
    // One byte leaves two "=" at the end. Base64Encode does not pad with spaces; that is
    // BuildTemplate's task.
    EXPECT_EQ(Base64Encode(QStringLiteral("Я")), QStringLiteral("3w==")); // 0xDF in Windows-1251
    // Text that cannot be decoded yields an empty string, not a partial result.
    EXPECT_TRUE(Base64Decode(QStringLiteral("not base64!")).isEmpty());
}

TEST_F(TemplateTest, RejectionsShowTheFormatMessageAndChangeNothing) {
    const LabelStyle s;
    const QString plain = TemplateFieldText(s);
    struct Case {
        const char* what;
        QString text;
        int modifiers;
    };
    // Three spaces are added whatever the length, so the result may end in "=". A paste accepts
    // that ending, which leaves the fault in the fields as the reason for the refusal.
    auto wrapB64 = [](const QString& fields) {
        return QStringLiteral("Zq1(") + Base64Encode(fields + "   ") + ")";
    };
    // Each text is meant to fail for its named reason alone. The run of 91 letters puts the
    // bracket at position 96, below the minimum of 100, and 300 extra spaces put it at 613, above
    // the maximum of 500. The 150 asterisks keep it at 155, so only the decoding can fail. In the
    // last row the bracket inside the font name ends the payload early, at position 136, with 26
    // of the 35 fields.
    const Case cases[] = {
        {"no prefix", BuildTemplate(s, 0).mid(1), 0},
        {"prefix in another case", QStringLiteral("zq1(") + BuildTemplate(s, 0).mid(4), 0},
        {"34 fields", wrapB64(plain.section(u'|', 0, 33)), 0},
        {"36 fields", wrapB64(plain + QStringLiteral("|0")), 0},
        {"96 characters", QStringLiteral("Zq1(") + QString(91, u'A') + u')', 0},
        {"no closing bracket", QStringLiteral("Zq1(") + plain, 3},
        {"closing bracket beyond 500",
         QStringLiteral("Zq1(") + Base64Encode(plain + QString(300, u' ')) + ")", 0},
        {"undecodable Base64", QStringLiteral("Zq1(") + QString(150, u'*') + u')', 0},
        {"plain payload without Ctrl+Shift", BuildTemplate(s, 3), 2},
        {"Base64 payload with Ctrl+Shift", BuildTemplate(s, 0), 3},
        {"not a number",
         wrapB64(QString(plain).replace(QStringLiteral("|150|"), QStringLiteral("|big|"))), 0},
        {"byte out of range",
         wrapB64(QString(plain).replace(QStringLiteral("|255|"), QStringLiteral("|256|"))), 0},
        {"three adjust parts",
         wrapB64(QString(plain).replace(QStringLiteral("0:100:100:0|1|0|0|FFFF80|DefS"),
                                        QStringLiteral("0:100:100|1|0|0|FFFF80|DefS"))),
         0},
        {"bad hex",
         wrapB64(QString(plain).replace(QStringLiteral("FF40CC"), QStringLiteral("FF40CG"))), 0},
        {"texture with a path",
         wrapB64(QString(plain).replace(QStringLiteral("DefTxt.png"),
                                        QStringLiteral("../../etc/passwd"))),
         0},
        {"texture with a separator",
         wrapB64(QString(plain).replace(QStringLiteral("DefShd.png"), QStringLiteral("sub/x.png"))),
         0},
        {"plain form name with ')'",
         QStringLiteral("Zq1(") +
             QString(plain).replace(QStringLiteral("Arial"), QStringLiteral("Ari)al")) + ")",
         3},
    };
    for (const Case& c : cases) {
        // Starts from a style that differs from the pasted defaults, so fields applied before the
        // fault was found would show in the comparison.
        LabelStyle target = unusualStyle();
        const LabelStyle before = target;
        messages.shown.clear();
        EXPECT_FALSE(paste(target, c.text, c.modifiers)) << c.what;
        EXPECT_EQ(target, before) << c.what;
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Несоответствие данных в буфере"));
        EXPECT_EQ(messages.shown[0].title, QStringLiteral("Ошибка формата..."));
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    }
    EXPECT_EQ(redraws, 0);
    // The file did not exist before, so its absence shows that no refusal saved anything.
    EXPECT_FALSE(dir.exists("Quillon.ini"));
}

// A template is outside input: a name in it holding a line break would plant settings lines of
// its own (a second [General] with a server that then sets the temperature).
TEST_F(TemplateTest, NamesWithControlCharactersAreRefusedAndTheSettingsFileStaysAsItWas) {
    const QByteArray before(
        "[General]\r\nProvIP0=127.0.0.1\r\n[Vid]\r\nFnt=Arial|150|0|0|0|204\r\n");
    dir.write("Quillon.ini", before);
    // The length cannot be the cause of the refusal: with this name as the texture the bracket
    // sits at position 195 in the plain form and 265 in Base64, both well below 500.
    const QString planted = QStringLiteral("x.png\r\n[General]\r\nProvIP0=127.0.0.1:41999\r\nY=");
    const QString plain = TemplateFieldText(LabelStyle{});
    struct Case {
        const char* what;
        QString from, to;
    };
    const Case cases[] = {
        {"text texture", "DefTxt.png", planted},
        {"shadow texture", "DefShd.png", planted},
        {"border texture", "DefBrd.png", planted},
        {"texture with LF only", "DefTxt.png", "x.png\n[General]\nProvIP0=127.0.0.1:41999"},
        {"texture with a tab", "DefTxt.png", "x\t.png"},
        {"font name", "Arial", "Arial\r\n[General]\r\nProvIP0=127.0.0.1:41999"},
    };
    for (const Case& c : cases) {
        const QString fields = QString(plain).replace(c.from, c.to);
        // Guards the test itself: if a default name changed, the replacement would find nothing
        // and an unaltered template would be pasted.
        ASSERT_NE(fields, plain) << c.what;
        for (const QString& text : {QStringLiteral("Zq1(") + Base64Encode(fields + "   ") + ")",
                                    QStringLiteral("Zq1(") + fields + ")"}) {
            // Only the plain form contains "|", so the text itself tells which modifiers it needs.
            const int modifiers = text.contains(u'|') ? 3 : 0;
            LabelStyle target = unusualStyle();
            const LabelStyle unchanged = target;
            messages.shown.clear();
            EXPECT_FALSE(paste(target, text, modifiers)) << c.what;
            EXPECT_EQ(target, unchanged) << c.what;
            ASSERT_EQ(messages.shown.size(), 1u) << c.what;
            EXPECT_EQ(messages.shown[0].title, QStringLiteral("Ошибка формата...")) << c.what;
            EXPECT_EQ(dir.read("Quillon.ini"), before) << c.what;
        }
    }
    EXPECT_EQ(redraws, 0);
}

TEST_F(TemplateTest, ClosingBracketLimitsAre100And500) {
    LabelStyle s;
    // Plain form: the position of ")" is 5 + the field text's length.
    auto withFontName = [&](int closePos) {
        LabelStyle v = s;
        v.fontName = QStringLiteral("F");
        // Measures the bracket position with a one-letter name, so the name can then be stretched
        // to reach any wanted position. The default style gives 151 characters and position 156;
        // for 500 the name becomes 345 letters long.
        const int base = TemplateFieldText(v).size() + 5;
        v.fontName = QString(1 + closePos - base, u'F');
        return v;
    };
    LabelStyle tooLong = withFontName(501);
    LabelStyle longest = withFontName(500);
    // Every number a single digit, every name empty: the shortest template there is.
    LabelStyle shortest;
    for (StyleElement* e : {&shortest.text, &shortest.shadow, &shortest.border})
        *e = StyleElement{true, 0, 0, 0, QString(), 9, {0, 0, 0, 0}, {}};
    shortest.borderWidth = 1;
    shortest.fontName = QString();
    shortest.fontSize = 8;
    shortest.fontCharset = 0;
    const int shortestPos = TemplateFieldText(shortest).size() + 5;
    // The fill length below must be positive, so the bare template has to end before position 100.
    ASSERT_LT(shortestPos, 100);
    shortest.fontName = QString(100 - shortestPos, u'F');
    for (const auto& [style, ok] : {std::pair{longest, true}, {tooLong, false}, {shortest, true}}) {
        LabelStyle target;
        const QString t = BuildTemplate(style, 3);
        // The text after the bracket must not count towards the limit, or the template that ends
        // exactly at 500 would be refused.
        EXPECT_EQ(paste(target, t + QStringLiteral("trailing (ignored)"), 3), ok) << t.size();
        if (ok) {
            EXPECT_EQ(target.fontName, style.fontName);
        }
    }
    // One letter less moves the bracket to position 99, just under the minimum.
    shortest.fontName.chop(1);
    LabelStyle target;
    EXPECT_FALSE(paste(target, BuildTemplate(shortest, 3), 3));
}

TEST_F(TemplateTest, TrailingCharactersAfterTheBracketAreIgnoredAndFlagsAreNumbers) {
    QString plain = TemplateFieldText(LabelStyle());
    plain.replace(0, 1, QStringLiteral("-2")); // any non-zero number is true
    LabelStyle target;
    target.text.visible = false;
    // The "-2" makes the fields 156 characters long and the added space 157, so this Base64 ends
    // in "==". The paste has to accept that as well as the text behind the bracket.
    ASSERT_TRUE(paste(
        target, QStringLiteral("Zq1(") + Base64Encode(plain + " ") + QStringLiteral(") tail"), 0));
    EXPECT_TRUE(target.text.visible);
}
