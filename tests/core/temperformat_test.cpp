/*
 * Checks the texts made from a temperature: the display formats, the tray tooltip, the short
 * digits for the tray and the dashes shown when there is no reading. The functions are called
 * directly with plain values. The one piece of shared state is Qt's default locale, which a single
 * test changes and puts back.
 */
#include "core/temperformat.h"

#include <QLocale>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    double t;
    int format;
    const char* text;
};

// Formats 0 to 4 show one decimal and 5 to 9 none; within each group the unit runs through the
// same five forms. Halves round away from zero, so 2.5 gives +3 and -2.5 gives -3. The sign is
// that of the unrounded value: -0.04 gives -0.0. 0.15 must give +0.2 although the nearest double
// lies slightly below it.
const FormatCase kCases[] = {
    {6.5, 0, "+6.5"},     {6.5, 1, "+6.5°"},     {6.5, 2, "+6.5 °"},   {6.5, 3, "+6.5°C"},
    {6.5, 4, "+6.5 °C"},  {6.5, 5, "+7"},        {6.5, 6, "+7°"},      {6.5, 7, "+7 °"},
    {6.5, 8, "+7°C"},     {6.5, 9, "+7 °C"},     {-12.34, 0, "-12.3"}, {-12.34, 4, "-12.3 °C"},
    {-12.34, 5, "-12"},   {-12.34, 9, "-12 °C"}, {0, 0, "+0.0"},       {0, 5, "+0"},
    {-0.04, 0, "-0.0"},   {-0.04, 5, "-0"},      {0.05, 0, "+0.1"},    {2.5, 5, "+3"},
    {-2.5, 5, "-3"},      {-0.25, 0, "-0.3"},    {-0.3, 6, "-0°"},     {-0.3, 1, "-0.3°"},
    {0.15, 0, "+0.2"},    {-0.15, 0, "-0.2"},    {24.45, 0, "+24.5"},  {-30.95, 0, "-31.0"},
    {1.04999, 0, "+1.0"}, {100, 9, "+100 °C"},
};

} // namespace

TEST(GetTemperFormat, TableOfFormatsRoundingAndSigns) {
    for (const FormatCase& c : kCases)
        EXPECT_EQ(GetTemperFormat(c.t, c.format), QString::fromUtf8(c.text))
            << c.t << " format " << c.format;
}

TEST(GetTemperFormat, DecimalCommaLocaleStillShowsAPoint) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Without a decimal comma in the default locale, the checks below would prove nothing.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(GetTemperFormat(6.5, 0), QStringLiteral("+6.5"));
    EXPECT_EQ(GetTemperFormat(-12.34, 4), QStringLiteral("-12.3 °C"));
    QLocale::setDefault(previous);
}

TEST(DotDecimal, ReplacesOnlyTheFirstComma) {
    EXPECT_EQ(DotDecimal(QStringLiteral("6,5")), QStringLiteral("6.5"));
    EXPECT_EQ(DotDecimal(QStringLiteral("1,2,3")), QStringLiteral("1.2,3"));
    EXPECT_EQ(DotDecimal(QStringLiteral("12")), QStringLiteral("12"));
}

TEST(TrayTipText, UnitOnlyForTheFormatsWithoutOneAndTheTimeOnASecondLine) {
    const QDateTime d(QDate(2013, 3, 7), QTime(14, 5));
    // Formats 0 and 5 have no unit, so " °C" is added; format 6 keeps its bare degree sign. The
    // day is not padded, but month and hour are.
    EXPECT_EQ(TrayTipText(GetTemperFormat(6.5, 0), 0, d),
              QStringLiteral("+6.5 °C\r\n7.03.2013 в 14:05"));
    EXPECT_EQ(TrayTipText(GetTemperFormat(6.5, 5), 5, d),
              QStringLiteral("+7 °C\r\n7.03.2013 в 14:05"));
    EXPECT_EQ(TrayTipText(GetTemperFormat(6.5, 4), 4, d),
              QStringLiteral("+6.5 °C\r\n7.03.2013 в 14:05"));
    EXPECT_EQ(TrayTipText(GetTemperFormat(6.5, 6), 6, d),
              QStringLiteral("+7°\r\n7.03.2013 в 14:05"));
    EXPECT_EQ(TrayTipText(QStringLiteral("+1"), 5, QDateTime(QDate(2012, 10, 24), QTime(8, 3))),
              QStringLiteral("+1 °C\r\n24.10.2012 в 08:03"));
}

TEST(TrayDigitsText, LeadingSpaceAndUnitRules) {
    struct Case {
        double t;
        bool bold;
        const char* text;
    };
    // The minus sign is dropped, a single digit gets a leading space, and bold text with two
    // digits loses its degree sign: 25 gives "25", but 5 gives " 5°".
    const Case cases[] = {{6.5, false, " 7°"},  {-12.4, false, "12°"}, {0, false, " 0°"},
                          {25, true, "25"},     {5, true, " 5°"},      {-2.5, false, " 3°"},
                          {-0.4, false, " 0°"}, {103, false, "103°"}};
    for (const Case& c : cases)
        EXPECT_EQ(TrayDigitsText(c.t, c.bold), QString::fromUtf8(c.text))
            << c.t << (c.bold ? " bold" : "");
}

TEST(NoReadingText, EveryFormatKeepsItsUnitWithDashesForTheNumber) {
    for (int f = 0; f < kTemperFormatCount; ++f) {
        // The sample is negative so that the pattern finds its minus sign: in format 3, -12.0°C
        // becomes --°C.
        QString expected = GetTemperFormat(-12.0, f);
        expected.replace(QRegularExpression(QStringLiteral("^-[0-9.]+")), QStringLiteral("--"));
        EXPECT_EQ(NoReadingText(f), expected) << f;
    }
    EXPECT_EQ(NoReadingText(3), QStringLiteral("--°C"));
}
