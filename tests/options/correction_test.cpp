/*
 * Checks the conversions behind the temperature correction spinner and the snapshot period box. A
 * spinner position and a correction are converted both ways, as are a correction and its caption.
 * Corrections beyond the spinner go to its nearest end, while typed text that is no period is
 * replaced by 5.
 */
#include "options/correction.h"
#include "options/optionssession.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The rows follow correction = (-101 - spin) / 10: position -86 gives -15 / 10, which is -1.5.
struct SpinCase {
    int spin;
    double correction;
    const char* caption;
};

// The top end is the largest correction; the up arrow (one step towards the top) adds 0.1.
const SpinCase kSpinCases[] = {
    {-201, 10.0, "10.0"}, {-200, 9.9, "9.9"},  {-102, 0.1, "0.1"},  {-101, 0.0, "0.0"},
    {-100, -0.1, "-0.1"}, {-86, -1.5, "-1.5"}, {-87, -1.4, "-1.4"}, {-1, -10.0, "-10.0"},
};

} // namespace

TEST(CorrectionSpinner, MapsBothWaysWithAPointInEveryLocale) {
    const QLocale before;
    // German writes a decimal comma, so a caption built or read through the default locale would
    // fail here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const SpinCase& c : kSpinCases) {
        SCOPED_TRACE(c.spin);
        EXPECT_DOUBLE_EQ(CorrectionForSpin(c.spin), c.correction);
        EXPECT_EQ(SpinForCorrection(c.correction), c.spin);
        EXPECT_EQ(CorrectionCaption(CorrectionForSpin(c.spin)), QString::fromLatin1(c.caption));
        EXPECT_DOUBLE_EQ(CorrectionFromCaption(QString::fromLatin1(c.caption)), c.correction);
    }
    QLocale::setDefault(before);
}

TEST(CorrectionSpinner, ValuesBeyondTheRangeGoToTheNearestEnd) {
    EXPECT_EQ(SpinForCorrection(25), kCorrectionSpinMinimum);
    EXPECT_EQ(SpinForCorrection(-25), kCorrectionSpinMaximum);
    // Ten times 1e300 does not fit an int, so the range has to be applied before the value becomes
    // a position.
    EXPECT_EQ(SpinForCorrection(1e300), kCorrectionSpinMinimum);
    EXPECT_EQ(SpinForCorrection(-1e300), kCorrectionSpinMaximum);
    EXPECT_FALSE(CorrectionFitsSpinner(10.05));
    EXPECT_TRUE(CorrectionFitsSpinner(-10.0));
    // The caption is not limited to the spinner's range, and a value that rounds to zero loses its
    // minus sign.
    EXPECT_EQ(CorrectionCaption(25), QStringLiteral("25.0"));
    EXPECT_EQ(CorrectionCaption(-0.04), QStringLiteral("0.0"));
    // A stored value between two steps shows the nearest step.
    EXPECT_EQ(SpinForCorrection(-1.53), -86);
}

TEST(PeriodBox, TextsThatAreNoPeriodBecomeFive) {
    // 0.4 rounds to 0 minutes and is replaced, while 0.6 rounds to 1 and keeps its text. 1e9 keeps
    // its text too but counts as 9999 minutes.
    const struct {
        const char* typed;
        const char* shown;
        int minutes;
    } cases[] = {{"0", "5", 5},   {"abc", "5", 5},        {"", "5", 5},
                 {"-3", "5", 5},  {"0.4", "5", 5},        {"0.6", "0.6", 1},
                 {"1", "1", 1},   {"9999", "9999", 9999}, {"1e9", "1e9", 9999},
                 {"nan", "5", 5}, {" 12", " 12", 12},     {"12x", "5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(CorrectedPeriodText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.shown));
        EXPECT_EQ(PeriodMinutes(QString::fromLatin1(c.typed)), c.minutes);
    }
}
