/*
 * Table-style checks of how stored text becomes numbers and flags, comparing a lenient conversion
 * that takes what it can with strict ones that refuse malformed text.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(StoredConversions, LeadingNumberReadsLikeTheFormsRuntime) {
    struct Case {
        const char* text;
        double value;
    };
    // Trailing text ends the number, so "1.2.3" gives 1.2; text without a leading number gives 0.
    const Case cases[] = {
        {"6", 6},  {" 7abc", 7},   {"-3.5x", -3.5}, {"abc", 0}, {"", 0},
        {"+2", 2}, {"1.2.3", 1.2}, {".5", 0.5},     {"-", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(StoredConversions, StrictIntAndFlagRejectWhatDoesNotConvert) {
    EXPECT_EQ(StrictInt(" 12 "), 12);
    EXPECT_EQ(StrictInt("-40"), -40);
    EXPECT_FALSE(StrictInt("12a"));
    EXPECT_FALSE(StrictInt(""));
    EXPECT_FALSE(StrictInt("1.5"));
    // 2 and -1 both count as true, so the flag is not limited to 0 and 1.
    EXPECT_EQ(StrictFlag("0"), false);
    EXPECT_EQ(StrictFlag("2"), true);
    EXPECT_EQ(StrictFlag("-1"), true);
    EXPECT_FALSE(StrictFlag("yes"));
}
