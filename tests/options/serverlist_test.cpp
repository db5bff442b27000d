/*
 * Runs CheckServerList over a table of typed lists and over one list built to pass the length
 * limit. An accepted list must come back in its exact stored form, and a refused one must give a
 * hint containing the expected fragment.
 */
#include "options/serverlist.h"

#include <gtest/gtest.h>

namespace {

// Set exactly one of stored and problem: the loop chooses its branch by stored alone. With both
// null the row would expect a refusal but accept any hint, since every string contains the empty
// one.
struct Case {
    const char* typed;
    const char* stored;  // the list as stored, for a good one
    const char* problem; // a part of the hint, for a bad one
};

// Addresses of documentation and loopback ranges only; nothing here is ever sent to.
const Case kCases[] = {
    {"127.0.0.1", "127.0.0.1", nullptr},
    {" 127.0.0.1:40000 , localhost ", "127.0.0.1:40000,localhost", nullptr},
    {"station.example.org:25002,192.0.2.7", "station.example.org:25002,192.0.2.7", nullptr},
    {"my-station,Box2.lan:1", "my-station,Box2.lan:1", nullptr},
    {"localhost:65535", "localhost:65535", nullptr},
    {"", nullptr, "хотя бы один адрес"},
    {"   ", nullptr, "хотя бы один адрес"},
    {"127.0.0.1,,localhost", nullptr, "Пустой адрес"},
    {"127.0.0.1,", nullptr, "Пустой адрес"},
    {"local host", nullptr, "«local host»: пробел"},
    {"127.0.0.256", nullptr, "«127.0.0.256»: неверное имя или IP-адрес"},
    {"127.0.0", nullptr, "«127.0.0»: неверное"},
    {"1.2.3.4.5", nullptr, "неверное"},
    {"-station", nullptr, "неверное"},
    {"station-", nullptr, "неверное"},
    {"a..b", nullptr, "неверное"},
    {"host_name", nullptr, "неверное"},
    {"станция", nullptr, "неверное"},
    {":25002", nullptr, "нет имени или адреса перед портом"},
    {"localhost:", nullptr, "порт должен быть числом от 1 до 65535"},
    {"localhost:0", nullptr, "порт"},
    {"localhost:65536", nullptr, "порт"},
    {"localhost:2x", nullptr, "порт"},
    {"127.0.0.1:25002:1", nullptr, "IPv6"},
    {"::1", nullptr, "IPv6"},
    // The first bad item is the one named.
    {"localhost,bad host,:1", nullptr, "«bad host»"},
};

} // namespace

TEST(CheckServerList, GoodListsAreStoredWithoutBlanksBadOnesNameTheirFirstBadItem) {
    for (const Case& c : kCases) {
        // The EXPECT checks do not stop the loop, so the trace tells which typed list a failure
        // belongs to.
        SCOPED_TRACE(c.typed);
        const ServerListCheck check = CheckServerList(QString::fromUtf8(c.typed));
        if (c.stored) {
            EXPECT_TRUE(check.ok()) << check.problem.toStdString();
            EXPECT_EQ(check.list, QString::fromUtf8(c.stored));
        } else {
            EXPECT_FALSE(check.ok());
            EXPECT_TRUE(check.problem.contains(QString::fromUtf8(c.problem)))
                << check.problem.toStdString();
        }
    }
}

TEST(CheckServerList, AListLongerThanTheSettingsReadBackIsRefused) {
    QString list = QStringLiteral("localhost");
    // Each item is valid by itself, so only the length can cause the refusal. A step adds 10
    // characters: with a limit of 100 the list grows from 9 to 99 and stops at 109.
    while (list.size() <= kServerListMaxLength)
        list += QStringLiteral(",localhost");
    EXPECT_FALSE(CheckServerList(list).ok());
    // The cut may fall inside a name or just after a comma, and a trailing comma is refused as an
    // empty address, so section drops the last piece. With a limit of 100, the 90 characters kept
    // end in a comma, leaving nine whole names, 89 characters.
    EXPECT_TRUE(CheckServerList(list.left(kServerListMaxLength - 10).section(u',', 0, -2)).ok());
}
