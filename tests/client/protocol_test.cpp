#include "client/protocol.h"

#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

// The check byte is the sum of the code's CP1251 bytes modulo 256, without the "tx" prefix. For
// "Wuxo" that is 87 + 117 + 120 + 111 = 435, and 435 - 256 = 179, or B3. The longer code sums to
// 1015, which leaves 247, or F7.
TEST(Protocol, RequestCarriesTheCheckByteOfTheCodeOnly) {
    const QByteArray wuxo = toCp1251(*BuildRequest(QStringLiteral("Wuxo")));
    EXPECT_EQ(wuxo, QByteArray("txWuxo\xB3"));
    const QByteArray code = toCp1251(*BuildRequest(QStringLiteral("QvelA_204_4312")));
    EXPECT_EQ(code.size(), 17);
    EXPECT_EQ(code, QByteArray("txQvelA_204_4312\xF7"));
    // Bytes above 127 count with their code-page value.
    EXPECT_EQ(CheckChar(fromCp1251("\xFF\x02"))->unicode(), fromCp1251("\x01").front().unicode());
}

// The limit applies to the running sum before it is reduced to a byte. The letter is 255 in
// CP1251, so one more of them gives 129 * 255 = 32895, past 32767, and no check character.
TEST(Protocol, CheckSumAbove32767Overflows) {
    EXPECT_TRUE(CheckChar(QString(128, QChar(u'я'))).has_value()); // 128 * 255 = 32640
    EXPECT_FALSE(CheckChar(QString(129, QChar(u'я'))).has_value());
}

TEST(Protocol, ReadingTimeIsDayFirstAndRejectsImpossibleDates) {
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // The hour may have one digit, but seconds, when present, need two and the year needs four. A
    // doubled space is refused as well.
    const Case cases[] = {
        {"24.10.2012 18:33", at(2012, 10, 24, 18, 33)},
        {"24.10.2012 18:33:07", at(2012, 10, 24, 18, 33, 7)},
        {"01.02.2013 9:05", at(2013, 2, 1, 9, 5)},
        {"29.02.2012 00:00", at(2012, 2, 29, 0, 0)},
        {"31.02.2012 10:00", std::nullopt},
        {"29.02.2013 10:00", std::nullopt},
        {"24.13.2012 18:33", std::nullopt},
        {"24.10.2012 24:00", std::nullopt},
        {"24.10.2012 18:60", std::nullopt},
        {"24.10.12 18:33", std::nullopt},
        {"24/10/2012 18:33", std::nullopt},
        {"24.10.2012 18:33:5", std::nullopt},
        {"24.10.2012  18:33", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseReadingTime(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(Protocol, ValReadsTheLeadingNumberWithAPoint) {
    struct Case {
        const char* text;
        double expected;
    };
    // Blanks, tabs and line breaks inside a number are skipped, so "-5.3 1" reads as -5.31.
    // Reading stops at a comma or a second point, D works as an exponent mark like E, and an
    // exponent without digits is ignored.
    const Case cases[] = {
        {"-5.3", -5.3}, {"12,5", 12},   {"-5.3 1", -5.31}, {"abc", 0}, {"", 0},
        {"  +7", 7},    {"1.5e2", 150}, {"1.5D-1", 0.15},  {"3e", 3},  {"- 4\t2\n.5", -42.5},
        {".5", 0.5},    {"1.2.3", 1.2}, {"1e-999", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ValNumber(QString::fromLatin1(c.text)).value(), c.expected) << c.text;
    // Too large a number gives no value, whereas one too small for a double, as in the table,
    // gives 0.
    EXPECT_FALSE(ValNumber(QStringLiteral("1e999")).has_value());
}

TEST(Protocol, ReadingNeedsItsSpacesAtTheMinimumPositions) {
    const auto r = ParseReading(QStringLiteral("24.10.2012 18:33 -5.3"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->time, at(2012, 10, 24, 18, 33));
    EXPECT_DOUBLE_EQ(r->temperature, -5.3);
    EXPECT_FALSE(ParseReading(QStringLiteral("1.1.2012 9:05 -5.3")));   // first space at 9
    EXPECT_FALSE(ParseReading(QStringLiteral("24.10.2012 8:33 -5.3"))); // second space at 16
    EXPECT_FALSE(ParseReading(QStringLiteral("24.10.2012 18:33")));     // no second space
    EXPECT_FALSE(ParseReading(QStringLiteral("31.02.2012 10:00 5")));   // impossible date
}

// What a reading's temperature must be to be shown: a number, finite, below a million either
// way. Val alone would read a lone sign as 0 and take any size it can hold.
TEST(Protocol, AReadingNeedsANumberTheFormatsCanShow) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    for (const Case& c :
         {Case{"-5.3", -5.3}, Case{"0", 0.0}, Case{"-0", 0.0}, Case{"999999.9", 999999.9},
          Case{"-999999.9", -999999.9}, Case{"1e5", 1e5}, Case{"1e-400", 0.0},
          Case{"", std::nullopt}, Case{" ", std::nullopt}, Case{"-", std::nullopt},
          Case{"+ .", std::nullopt}, Case{"x1", std::nullopt}, Case{"1e6", std::nullopt},
          Case{"-1000000", std::nullopt}, Case{"1e19", std::nullopt}, Case{"1e999", std::nullopt},
          Case{"nan", std::nullopt}, Case{"inf", std::nullopt}}) {
        const auto t = ReadingTemperature(QString::fromLatin1(c.text));
        EXPECT_EQ(t.has_value(), c.expected.has_value()) << c.text;
        if (t && c.expected) {
            EXPECT_DOUBLE_EQ(*t, *c.expected) << c.text;
        }
    }
    EXPECT_FALSE(ParseReading(QStringLiteral("24.10.2012 18:33 ")));
    EXPECT_FALSE(ParseReading(QStringLiteral("24.10.2012 18:33:05 -")));
    EXPECT_FALSE(ParseReading(QStringLiteral("24.10.2012 18:33 1e19")));
}

TEST(Protocol, VersionReplies) {
    struct Case {
        const char* reply;
        std::optional<std::pair<int, int>> version;
        bool newerThan24;
    };
    // The minor part is read as a whole number, so "2.5" and "2.05" both give 5 while "2.50" gives
    // 50. Point and comma both separate, and a missing minor part counts as 0.
    const Case cases[] = {
        {"2.5", std::pair{2, 5}, true},   {"2.05", std::pair{2, 5}, true},
        {"2.50", std::pair{2, 50}, true}, {"2.04", std::pair{2, 4}, false},
        {"2,4", std::pair{2, 4}, false},  {"2", std::pair{2, 0}, false},
        {"3", std::pair{3, 0}, true},     {"2.0", std::pair{2, 0}, false},
        {"abc", std::nullopt, false},     {",5", std::nullopt, false},
        {"DMC@x", std::nullopt, false},   {"1.2.3", std::nullopt, false},
        {"99999", std::nullopt, false},   {" 2.5 ", std::pair{2, 5}, true},
        {"-,5", std::nullopt, false},     {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto v = ParseVersionReply(QString::fromLatin1(c.reply));
        ASSERT_EQ(v.has_value(), c.version.has_value()) << c.reply;
        if (!v)
            continue;
        EXPECT_EQ(std::pair(v->major, v->minor), *c.version) << c.reply;
        EXPECT_EQ(IsNewerVersion(*v, Version{2, 4}), c.newerThan24) << c.reply;
    }
    EXPECT_EQ(VersionText({2, 5}), QStringLiteral("2,05"));
    EXPECT_EQ(VersionText({2, 123}), QStringLiteral("2,123"));
    // Versions compare as the decimals VersionText prints, not as pairs of integers, where 100
    // would beat 10.
    EXPECT_FALSE(IsNewerVersion({2, 100}, {2, 10})); // 2,100 equals 2,10
}

TEST(Protocol, AgeTextCountsMinuteBoundaries) {
    const QDateTime now = at(2012, 10, 25, 19, 33, 30);
    struct Case {
        QDateTime then;
        const char* expected;
    };
    // 1625 minutes are one day (1440) plus 185, hence 3:05. For a time in the future, hours and
    // minutes each carry their own minus sign: -65 gives -1 and -05.
    const Case cases[] = {
        {now.addSecs(-11 * 60), "0:11"},        {now.addSecs(-135 * 60), "2:15"},
        {now.addSecs(-1625 * 60), "1д. 3:05"},  {now.addSecs(-2880 * 60), "2д. 0:00"},
        {now.addSecs(-25 * 3600), "1д. 1:00"},  {now.addSecs(65 * 60), "-1:-05"},
        {at(2012, 10, 25, 19, 32, 59), "0:01"}, // one boundary crossed in 31 seconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgeText(c.then, now), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(Protocol, ServerAddressItemsMayNameAPort) {
    EXPECT_EQ(ParseServerAddress(QStringLiteral("localhost"))->port, 25002);
    const auto a = ParseServerAddress(QStringLiteral("127.0.0.1:40123"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a->port, 40123);
    // A colon demands both a host and an all-digit port from 1 to 65535; only an address without a
    // colon gets the default port.
    for (const char* bad : {"", ":25002", "host:", "host:0", "host:65536", "host:12a"})
        EXPECT_FALSE(ParseServerAddress(QString::fromLatin1(bad))) << bad;
}
