/*
 * Tests how the client's state code is composed, how stored settings configure and start the
 * client, and how template requests are answered. The client tests share a fixture that puts a
 * fake socket, a hand-driven clock and temporary settings folders under a real client. A test
 * writes its settings first, then starts the client, and then reads what the socket recorded. No
 * network or real waiting is involved, so counts and times are exact.
 */
#include "app/clientsetup.h"

#include "core/generalsettings.h"
#include "core/settings.h"
#include "platform/cp1251.h"
#include "platform/registry.h"
#include "tests/support/fakesocket.h"
#include "tests/support/manualtime.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ClientStateCode, ComposesTagAndFourDigits) {
    const QString tag = ProgramTagForVersion(2, 4);
    // One digit for the major version and two for the minor, so 2 and 4 give 204, and 3 and 12
    // give 312.
    EXPECT_EQ(tag, QStringLiteral("QvelA_204_"));
    EXPECT_EQ(ProgramTagForVersion(3, 12), QStringLiteral("QvelA_312_"));

    LabelState state; // the default appearance
    // The first digit after the tag is hexadecimal and sums three things: the size band (C for the
    // default size), 2 when hidden and 1 for progMode 1. That gives C, then E, then F below.
    EXPECT_EQ(ClientStateCode(tag, state), QStringLiteral("QvelA_204_C111"));
    state.hidden = true;
    EXPECT_EQ(ClientStateCode(tag, state), QStringLiteral("QvelA_204_E111"));
    state.progMode = 1;
    EXPECT_EQ(ClientStateCode(tag, state), QStringLiteral("QvelA_204_F111"));

    LabelState other;
    other.fontSize = 60;
    other.text = {true, 1};
    other.shadow = {true, 0};
    other.border = {false, 1};
    // Size 60 is in band 4. In the other digits the flag counts 1 and fill mode 1 counts 2, so
    // text is 1 + 2 = 3, shadow 1 and border 2.
    EXPECT_EQ(ClientStateCode(tag, other), QStringLiteral("QvelA_204_4312"));

    struct Size {
        double size;
        QChar digit;
    };
    // Rounded halves to even: 40.5 is 40, 41.5 is 42, 70.5 is 70, 130.5 is 130.
    for (const Size& s :
         {Size{40.4, u'0'}, Size{40.5, u'0'}, Size{40.6, u'4'}, Size{41.5, u'4'}, Size{70, u'4'},
          Size{70.5, u'4'}, Size{71, u'8'}, Size{130, u'8'}, Size{130.5, u'8'}, Size{131, u'C'}}) {
        // A fresh state is neither hidden nor in progMode 1, so the digit shows the band alone: 0
        // up to 40, 4 up to 70, 8 up to 130 and C above. The tag has ten characters, which puts
        // that digit at index 10.
        LabelState st;
        st.fontSize = s.size;
        EXPECT_EQ(ClientStateCode(tag, st)[10], s.digit) << s.size;
    }
}

class ClientSetupTest : public ::testing::Test {
protected:
    ClientSetupTest() {
        // Both locations are global to the process, so they are set before the client is made and
        // reset in the destructor, or later tests would use this test's folders.
        SetUserConfigFolder(m_config.path());
        SetSettingsFile(m_app.file("Quillon.ini"));
        auto socket = std::make_unique<FakeSocket>();
        // Taken before the move, because the client owns the socket afterwards. The pointer is
        // good for as long as `client` lives.
        ws = socket.get();
        client =
            std::make_unique<ctlTemper>(std::move(socket), time, AppInfo::forFolder(m_app.path()));
        // Returns the host unchanged, so that no name lookup takes place.
        client->setServerAddressLookup([](const QString& h) { return std::optional<QString>(h); });
    }
    ~ClientSetupTest() override {
        SetUserConfigFolder(QString());
        SetSettingsFile(QString());
    }

    TempFolder m_config;
    TempFolder m_app;
    ManualTimeSource time;
    FakeSocket* ws = nullptr;
    // Declared last and so destroyed first, while the clock it was given still exists.
    std::unique_ptr<ctlTemper> client;
};

TEST_F(ClientSetupTest, StartUpConfiguresAndStartsTheClient) {
    WriteGeneralValue("Prov", "1");
    WriteGeneralValue("ProvIP1", "127.0.0.1:40500");
    const int index = ReadProviderSetting(client->Prov());
    EXPECT_EQ(index, 1);
    // Comes before the start, so that the very first request already carries the state code.
    ChangeZapros(*client, ProgramTagForVersion(2, 4), LabelState{});
    // A result that tests false means success.
    ASSERT_FALSE(ConfigureAndStartClient(*client, index, true));
    EXPECT_EQ(client->ProvIP(), QStringLiteral("127.0.0.1:40500"));
    EXPECT_EQ(client->OprosTime(), 20);
    EXPECT_EQ(client->ProgId(), QString(QChar(1)));
    ASSERT_EQ(ws->sent.size(), 1u);
    EXPECT_EQ(ws->sent[0].host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ws->sent[0].port, 40500);
    EXPECT_EQ(toCp1251(ws->sent[0].text), QByteArray("txQvelA_204_C111\x03"));

    ws->deliver(QStringLiteral("24.10.2012 18:33 1"), "127.0.0.1", 40500);
    EXPECT_EQ(toCp1251(ws->sent.back().text), QByteArray("v\x01"));
    // The interval of 20 is in seconds: after the request and the reply to the delivered text,
    // 20000 ms bring the third datagram.
    time.advance(20000);
    EXPECT_EQ(ws->sent.size(), 3u);
}

TEST_F(ClientSetupTest, OverridesReplaceOnlyTheEntriesThatArePresent) {
    WriteGeneralValue("ProvIP0", "127.0.0.1:1,127.0.0.1:2");
    ApplyServerOverrides(*client);
    EXPECT_EQ(client->providers()[0].Addr, QStringList({"127.0.0.1:1", "127.0.0.1:2"}));
    // Provider 1 has no stored entry, so it keeps its built-in list of four addresses.
    EXPECT_EQ(client->providers()[1].AddrCount, 4);
    EXPECT_EQ(client->ProvIP(), QStringLiteral("127.0.0.1:1,127.0.0.1:2"));
}

TEST_F(ClientSetupTest, MalformedStoredProviderFallsBack) {
    WriteGeneralValue("Prov", "abc");
    EXPECT_EQ(ReadProviderSetting(client->Prov()), 0);
    WriteGeneralValue("ProvIP0", "127.0.0.1");
    // Index 7 is out of range and falls back to provider 0, just as the text "abc" does. An
    // address without a port is accepted too, as the one request sent shows.
    ASSERT_FALSE(ConfigureAndStartClient(*client, 7, false));
    EXPECT_EQ(client->Prov(), 0);
    EXPECT_EQ(ws->sent.size(), 1u);
}

TEST_F(ClientSetupTest, TemplateRequestsAreAnsweredWithTheTemplate) {
    WriteGeneralValue("ProvIP0", "127.0.0.1");
    ASSERT_FALSE(ConfigureAndStartClient(*client, 0, false));
    int asked = 0;
    auto getTemplate = [&] {
        ++asked;
        return QStringLiteral("Zq1(abc)");
    };
    TemplateRequestAnswer answer(time);
    // Neither text is a request: the match is case-sensitive and needs the opening "Zq1(". The
    // clock stands still, so the answer to the third text also shows that ignored texts do not use
    // up the allowance of one a second.
    answer.answer(*client, QStringLiteral("hello"), getTemplate);
    answer.answer(*client, QStringLiteral("zq1("), getTemplate);
    EXPECT_EQ(asked, 0);
    answer.answer(*client, QStringLiteral("Zq1(please"), getTemplate);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ws->sent.back().text, QStringLiteral("dmc@Zq1(abc)"));
}

// A server that asks for the template without pause gets one answer a second, and the template
// is not even built for the requests in between.
TEST_F(ClientSetupTest, TemplateRequestsAreAnsweredAtMostOnceASecond) {
    WriteGeneralValue("ProvIP0", "127.0.0.1");
    ASSERT_FALSE(ConfigureAndStartClient(*client, 0, false));
    int asked = 0;
    auto getTemplate = [&] {
        ++asked;
        return QStringLiteral("Zq1(abc)");
    };
    TemplateRequestAnswer answer(time);
    // Starting the client has already sent a request, which must not be counted among the answers.
    const size_t sentBefore = ws->sent.size();
    // 3 s of requests, one every millisecond, straight through the client's arrival path.
    for (int i = 0; i < 3000; ++i) {
        answer.answer(*client, QStringLiteral("Zq1("), getTemplate);
        time.advance(1);
    }
    // Requests come at 0 to 2999 ms, and those at 0, 1000 and 2000 ms are answered.
    EXPECT_EQ(asked, 3);
    size_t answers = 0;
    // Compares the text instead of counting datagrams, since the client may send others of its own
    // while the clock advances.
    for (size_t i = sentBefore; i < ws->sent.size(); ++i)
        answers += ws->sent[i].text == QStringLiteral("dmc@Zq1(abc)");
    EXPECT_EQ(answers, 3u);
    answer.answer(*client, QStringLiteral("Zq1("), getTemplate); // at 3000 ms: the fourth
    EXPECT_EQ(asked, 4);
}

// Fill modes outside 0..1 (a record not brought into range) still give one digit per element.
TEST(ClientStateCode, EveryElementIsOneDigitWhateverItsFillMode) {
    LabelState state;
    state.text = {true, std::numeric_limits<int>::max()};
    state.shadow = {false, -1};
    state.border = {true, std::numeric_limits<int>::min()};
    // Modes above the range count as 1 and those below it as 0: text is 1 + 2 = 3, shadow 0 and
    // border 1.
    EXPECT_EQ(ClientStateCode(ProgramTagForVersion(2, 4), state), QStringLiteral("QvelA_204_C301"));
}

} // namespace
