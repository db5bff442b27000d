#include "client/ctltemper.h"

#include "client/protocol.h"
#include "platform/cp1251.h"
#include "platform/registry.h"
#include "tests/support/fakesocket.h"
#include "tests/support/manualtime.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include <sys/stat.h>

namespace {

const QString kRegKey = QStringLiteral("Software\\CtlTemper");

// A client on a fake socket and a manual clock, with its registry in a folder of its own and
// a resolver without DNS.
class TemperTest : public ::testing::Test {
protected:
    TemperTest() {
        // The folder must be redirected before the client is made, because a new client takes its
        // stored reading and correction from there.
        SetUserConfigFolder(m_config.path());
        makeClient();
    }
    ~TemperTest() override { SetUserConfigFolder(QString()); }
    void TearDown() override { expectLoopbackOnly(); }

    // Whatever a test does, the fake saw sends to loopback only: the built-in entries name
    // private-range and public hosts that no test may reach, even through a fake.
    void expectLoopbackOnly() {
        if (!ws)
            return;
        for (const FakeSocket::Sent& s : ws->sent)
            EXPECT_TRUE(IsLoopbackHost(s.host)) << "sent to " << s.host.toStdString();
    }

    // Replaces the client while keeping the clock, the registry folder and the recorded vectors,
    // so calling it again acts as a program restart. The outgoing fake's sends are checked first,
    // since its list is destroyed together with the client that owns it.
    void makeClient() {
        expectLoopbackOnly();
        m_client.reset();
        auto socket = std::make_unique<FakeSocket>();
        // Taken before the move: the client owns the fake from then on, and ws stays valid until
        // the next makeClient().
        ws = socket.get();
        m_client =
            std::make_unique<ctlTemper>(std::move(socket), time, AppInfo::forFolder(m_app.path()));
        m_client->setServerAddressLookup([](const QString& host) -> std::optional<QString> {
            if (host == QStringLiteral("localhost"))
                return QStringLiteral("127.0.0.1");
            // Three dots are taken for a numeric address, which is returned unchanged; other names
            // fail to resolve.
            if (host.count(u'.') == 3)
                return host;
            return std::nullopt;
        });
        m_client->setProgramStarter([this](const QString& program, const QStringList& args) {
            started.push_back(QStringList{program} + args);
            return true;
        });
        QObject::connect(m_client.get(), &ctlTemper::TemperReceive,
                         [this](double t, const QDateTime& d) {
                             readings.push_back({t, d});
                         });
        QObject::connect(m_client.get(), &ctlTemper::ReceiveData,
                         [this](const QString& s) { messages.push_back(s); });
        QObject::connect(m_client.get(), &ctlTemper::DifTimeSet, [this](bool on) {
            pulses.push_back({on, time.elapsedMs()});
        });
    }

    // Entry 1 with the given test addresses (never the built-in 192.168 ones).
    void useAddresses(const QString& list) {
        // A RaisedError tests true when an error was raised, so ASSERT_FALSE means the call
        // succeeded. Inside a helper like this one a failed ASSERT leaves just the helper, and the
        // calling test goes on.
        ASSERT_FALSE(client().setProv(1));
        client().setProvIP(list);
    }

    // Sent texts with the time they went out, from the fake.
    void deliverFromServer(const QString& text) {
        // Answers from the host and port of the latest send, so the datagram counts as coming from
        // the server being asked. That needs at least one send, which is why tests call
        // BeginStart() first.
        ASSERT_FALSE(ws->sent.empty());
        ws->deliver(text, ws->sent.back().host, ws->sent.back().port);
    }

    ctlTemper& client() { return *m_client; }

    TempFolder m_config;
    TempFolder m_app;
    ManualTimeSource time;
    FakeSocket* ws = nullptr;
    std::unique_ptr<ctlTemper> m_client;
    std::vector<std::pair<double, QDateTime>> readings;
    std::vector<QString> messages;
    std::vector<std::pair<bool, qint64>> pulses;
    std::vector<QStringList> started;
};

// --- Properties and the server table --------------------------------------------------------

// Only the table's texts are looked at here: the client is never started, its socket is a fake
// that fails any send beyond loopback, and the test checks that nothing was sent at all.
TEST_F(TemperTest, ServerTableAndProviderProperties) {
    EXPECT_EQ(client().ProvCount(), 2);
    EXPECT_EQ(client().ProvName(), QStringLiteral("Интернет"));
    EXPECT_EQ(client().ProvIP(), BuiltInInternetServers());
    ASSERT_FALSE(client().setProv(1));
    EXPECT_EQ(client().ProvName(), QStringLiteral("Локальный"));
    EXPECT_EQ(client().ProvIP(), QStringLiteral("192.168.0.5,192.168.0.1,127.0.0.1,192.168.1.1"));

    client().setProvIP(QStringLiteral("127.0.0.2,127.0.0.3"));
    EXPECT_EQ(client().providers()[1].AddrCount, 2);
    EXPECT_EQ(client().providers()[1].Addr, QStringList({"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(client().ProvName(), QStringLiteral("Локальный"));
    EXPECT_TRUE(ws->sent.empty()); // the table is only read, never polled

    // 40000 does not fit a signed 16-bit number, at most 32767, and gives the overflow error 6. 2
    // fits but lies past the last index, 1, and gives error 9. The refused value leaves entry 1
    // selected.
    const auto overflow = client().setProv(40000);
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow.number, 6);
    EXPECT_EQ(client().Prov(), 1);
    const auto subscript = client().setProv(2);
    ASSERT_TRUE(subscript);
    EXPECT_EQ(subscript.number, 9);
    EXPECT_TRUE(ws->sent.empty()); // the table's addresses were only looked at
}

TEST_F(TemperTest, ReadOnlyPropertiesRefuseAssignment) {
    client().setProv(1);
    const QString name = client().ProvName();
    // A refusal comes back as a returned error, 382 while running and 387 once the host is in
    // design mode. Nothing is thrown, so a caller that ignores the result sees just an unchanged
    // value.
    for (const RaisedError& e :
         {client().setProvName(QStringLiteral("x")), client().setProvCount(5),
          client().setDifTimeStr(QStringLiteral("x"))}) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e.number, 382);
    }
    EXPECT_EQ(client().ProvName(), name);
    EXPECT_EQ(client().ProvCount(), 2);
    client().setHostDesigning(true);
    EXPECT_EQ(client().setProvName(QStringLiteral("x")).number, 387);
}

TEST_F(TemperTest, RawValuesCarryTheCorrectionOnRead) {
    // The setter stores the raw number and the getter adds the correction: 13.5 - 1.5 = 12.
    // Writing back a value just read would apply the correction twice, which is why setting 12
    // reads as 10.5.
    client().setTemperCor(-1.5);
    client().setValTemper(13.5);
    EXPECT_DOUBLE_EQ(client().valTemper(), 12);
    client().setValTemper(12);
    EXPECT_DOUBLE_EQ(client().valTemper(), 10.5);
    client().setValTemperPrev(1);
    EXPECT_DOUBLE_EQ(client().valTemperPrev(), -0.5);
}

TEST_F(TemperTest, ProgIdKeepsTheLastCharacterAndStrZaprosDefaults) {
    client().setProgId(QStringLiteral("abc"));
    EXPECT_EQ(client().ProgId(), QStringLiteral("c"));
    client().setProgId(QStringLiteral("abc="));
    EXPECT_EQ(client().ProgId(), QStringLiteral("c"));
    client().setProgId(QString());
    EXPECT_EQ(client().ProgId(), QString());

    ASSERT_FALSE(client().setStrZapros(QString()));
    EXPECT_EQ(client().strZapros(), QStringLiteral("Wuxo"));
    // The request is tx, the query text and one more byte, which equals the low byte of the sum of
    // the text's codes: 0x57 + 0x75 + 0x78 + 0x6F = 0x1B3. For 200 letters of code 255 such a sum
    // is 51000, beyond a signed 16-bit number, and the setter answers with error 6.
    EXPECT_EQ(toCp1251(client().request()), QByteArray("txWuxo\xB3"));
    const auto e = client().setStrZapros(QString(200, QChar(u'я')));
    ASSERT_TRUE(e);
    EXPECT_EQ(e.number, 6);
    EXPECT_EQ(toCp1251(client().request()), QByteArray("txWuxo\xB3")); // kept
}

TEST_F(TemperTest, PropertyStoreWritesOnlyWhatDiffersFromTheDefaults) {
    MemoryPropertyBag bag;
    client().WriteProperties(bag);
    // Only the age text, computed at initialisation, differs from its default.
    ASSERT_EQ(bag.values().size(), 1u);
    EXPECT_EQ(bag.values().begin()->first, QStringLiteral("DifTimeStr"));
    client().setOprosTime(20);
    client().setStrZapros(QStringLiteral("abc"));
    client().WriteProperties(bag);
    EXPECT_EQ(bag.ReadProperty("OprosTime", {}).toString(), QStringLiteral("20"));
    EXPECT_EQ(bag.ReadProperty("strZapros", {}).toString(), QStringLiteral("abc"));

    // The bag holds the values as text, 20 as the string "20", and reading them into a new client
    // turns them back into properties.
    makeClient();
    client().ReadProperties(bag);
    EXPECT_EQ(client().OprosTime(), 20);
    EXPECT_EQ(client().strZapros(), QStringLiteral("abc"));
    EXPECT_EQ(client().request(), QString()); // built only when polling starts
}

// --- Registry copy of the reading -----------------------------------------------------------

TEST_F(TemperTest, FirstRunStartsFromTheDefaults) {
    EXPECT_DOUBLE_EQ(client().valTemper(), 0);
    EXPECT_EQ(client().valTime(), QDateTime(QDate(2012, 10, 24), QTime(18, 33)));
    EXPECT_DOUBLE_EQ(client().TemperCor(), 0);
}

TEST_F(TemperTest, LastReadingAndCorrectionSurviveARestart) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setTemperCor(-1.5);
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:33 13.5"));
    // The raw 13.5 is stored, not the corrected 12, with the correction beside it. Were the
    // corrected value stored, the restart would take off 1.5 again and show 10.5.
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Temper"), QStringLiteral("13.5"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Time"),
              QStringLiteral("24.10.2012 18:33:00"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "TCorrect"), QStringLiteral("-1.5"));

    makeClient();
    EXPECT_DOUBLE_EQ(client().TemperCor(), -1.5);
    EXPECT_DOUBLE_EQ(client().valTemper(), 12);
    // The stored reading seeds the previous value too, so the two are equal after a restart.
    EXPECT_DOUBLE_EQ(client().valTemperPrev(), 12);
}

TEST_F(TemperTest, AReadingIsWrittenOnlyWhenItsStoredTextsChange) {
    // Each write replaces the file (a new inode) and syncs it; the poll every 20 s brings the
    // same minute three times.
    auto inode = [] {
        // Yields the inode number of the registry file, or 0 when there is none; the assertion on
        // first below rules out that two missing files compare equal.
        struct stat st {};
        return ::stat(QFile::encodeName(RegistryFile(RegRoot::CurrentUser)).constData(), &st) == 0
                   ? st.st_ino
                   : ino_t(0);
    };
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:34 13.5"));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    for (int i = 0; i < 2; ++i) {
        // Both repeats carry the same minute and value, so nothing is written and the inode stays.
        // The later datagram changes the time text alone, which is enough for a write.
        time.advance(20000);
        deliverFromServer(QStringLiteral("24.10.2012 18:34 13.5"));
    }
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(readings.size(), 3u); // each is still presented
    time.advance(20000);
    deliverFromServer(QStringLiteral("24.10.2012 18:35 13.5"));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Time"),
              QStringLiteral("24.10.2012 18:35:00"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Temper"), QStringLiteral("13.5"));
}

TEST_F(TemperTest, WithoutSave2RegReadingsStayOutOfTheRegistry) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setSave2Reg(false);
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:33 13.5"));
    EXPECT_EQ(readings.size(), 1u);
    // The reading is announced but not stored. The correction is a setting, and its setter writes
    // it even with Save2Reg off.
    EXPECT_FALSE(GetRegString(RegRoot::CurrentUser, kRegKey, "Temper"));
    client().setTemperCor(2);
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "TCorrect"), QStringLiteral("2"));
}

TEST_F(TemperTest, GarbageInTheRegistryFileYieldsTheDefaults) {
    QDir().mkpath(m_config.path() + "Quillon");
    // The three values are in the right section but unusable: abc is no number, February has no
    // 31st, and 1,5,5 has too many separators. The fixture's first client was made before the file
    // existed, hence another makeClient().
    m_config.write("Quillon/registry.ini",
                   "\xFF\xFE garbage\n[Software\\CtlTemper]\nTemper=\"abc\"\nTime=31.02.2012 "
                   "10:00\nTCorrect=1,5,5\n=\n[[[\n");
    makeClient();
    EXPECT_DOUBLE_EQ(client().valTemper(), 0);
    EXPECT_EQ(client().valTime(), QDateTime(QDate(2012, 10, 24), QTime(18, 33)));
    EXPECT_DOUBLE_EQ(client().TemperCor(), 0);
}

TEST_F(TemperTest, AReadingIsKnownOnceStoredOrHeardAndNotBefore) {
    EXPECT_FALSE(client().hasReading()); // the first-run placeholders are nobody's reading
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:33 13.5"));
    EXPECT_TRUE(client().hasReading());
    // The next start finds it stored; either value alone counts.
    makeClient();
    EXPECT_TRUE(client().hasReading());
    ASSERT_TRUE(DelRegValue(RegRoot::CurrentUser, kRegKey, "Time"));
    makeClient();
    EXPECT_TRUE(client().hasReading());
}

// --- Arrivals -------------------------------------------------------------------------------

TEST_F(TemperTest, ReadingWithCorrectionRaisesTemperReceive) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setTemperCor(1.5);
    // A raw 7 with correction 1.5 reads as 8.5, which becomes the previous value when the new
    // reading arrives. -5.3 + 1.5 gives -3.8, compared with a tolerance because -5.3 has no exact
    // binary form.
    client().setValTemper(7);
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:33 -5.3"));
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_NEAR(readings[0].first, -3.8, 1e-12);
    EXPECT_EQ(readings[0].second, QDateTime(QDate(2012, 10, 24), QTime(18, 33)));
    EXPECT_DOUBLE_EQ(client().valTemperPrev(), 8.5);
    EXPECT_EQ(client().StatIn(), 1);
}

TEST_F(TemperTest, DatagramsThatAreNoReadingChangeNothingButTheCopy) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setValTemper(7);
    ASSERT_FALSE(client().BeginStart());
    const QDateTime before = client().valTime();
    // In turn: day, month and hour without leading zeros, no number after the time, a date that
    // does not exist, a number too large for a double, and plain letters. StatIn still counts all
    // five, as it counts datagrams received, usable or not.
    for (const char* text : {"1.1.2012 9:05 -5.3", "24.10.2012 18:33 ", "31.02.2012 10:00 5",
                             "24.10.2012 18:33 1e999", "abcdefghijkl"})
        deliverFromServer(QString::fromLatin1(text));
    EXPECT_TRUE(readings.empty());
    EXPECT_EQ(client().valTime(), before);
    EXPECT_DOUBLE_EQ(client().valTemper(), 7);
    EXPECT_EQ(client().StatIn(), 5);
}

// A server that sends no number, or one no format can show, has sent no reading: nothing on
// show, in the registry or of the reading's time changes.
TEST_F(TemperTest, ReadingsWithoutAShowableNumberAreMalformed) {
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:40 13.5"));
    ASSERT_EQ(readings.size(), 1u);
    const QDateTime shown = client().valTime();
    for (const char* text : {"25.10.2012 18:41:00 ", "25.10.2012 18:41:00 -", "25.10.2012 18:41 +",
                             "25.10.2012 18:41 1e19", "25.10.2012 18:41 -1e6",
                             "25.10.2012 18:41 nan", "25.10.2012 18:41 inf"}) {
        time.advance(20000); // each would be stored, were it a reading
        deliverFromServer(QString::fromLatin1(text));
    }
    time.advance(20000);
    EXPECT_EQ(readings.size(), 1u);
    EXPECT_EQ(client().valTime(), shown);
    EXPECT_DOUBLE_EQ(client().valTemper(), 13.5);
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Temper"), QStringLiteral("13.5"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Time"),
              QStringLiteral("24.10.2012 18:40:00"));
    deliverFromServer(QStringLiteral("25.10.2012 18:42 -999999.5"));
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_DOUBLE_EQ(readings.back().first, -999999.5);
}

// A stored temperature or correction no server could have sent is no reading: the first-run
// values stand in, and the label shows an old reading of 0 instead of garbage.
TEST_F(TemperTest, AStoredTemperatureBeyondTheFormatsIsNoReading) {
    for (const char* stored : {"1e300", "-1e6", "inf", "nan"}) {
        SetRegString(RegRoot::CurrentUser, kRegKey, "Temper", QString::fromLatin1(stored));
        SetRegString(RegRoot::CurrentUser, kRegKey, "Time", "01.01.2020 10:00:00");
        SetRegString(RegRoot::CurrentUser, kRegKey, "TCorrect", QString::fromLatin1(stored));
        makeClient();
        EXPECT_DOUBLE_EQ(client().valTemper(), 0) << stored;
        EXPECT_EQ(client().valTime(), QDateTime(QDate(2012, 10, 24), QTime(18, 33))) << stored;
        EXPECT_DOUBLE_EQ(client().TemperCor(), 0) << stored;
    }
    SetRegString(RegRoot::CurrentUser, kRegKey, "Temper", "-999999");
    SetRegString(RegRoot::CurrentUser, kRegKey, "TCorrect", "2");
    makeClient();
    EXPECT_DOUBLE_EQ(client().valTemper(), -999997);
    EXPECT_EQ(client().valTime(), QDateTime(QDate(2020, 1, 1), QTime(10, 0)));
}

// The arrival counter stops at its largest value instead of ending the handling: a flood that
// filled it leaves the client hearing its server.
TEST_F(TemperTest, AFullArrivalCounterStillLetsReadingsIn) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setStatIn(std::numeric_limits<qint32>::max() - 1);
    ASSERT_FALSE(client().BeginStart());
    deliverFromServer(QStringLiteral("24.10.2012 18:40 1"));
    deliverFromServer(QStringLiteral("24.10.2012 18:41 2"));
    deliverFromServer(QStringLiteral("dmc@Zq1("));
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_DOUBLE_EQ(readings.back().first, 2);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(client().StatIn(), std::numeric_limits<qint32>::max());
}

// A stream of readings reaches the registry at most once every 10 s, always with the newest,
// and the one held back when the client stops is stored then.
TEST_F(TemperTest, AStreamOfReadingsIsStoredAtMostEveryTenSeconds) {
    auto stored = [] { return GetRegString(RegRoot::CurrentUser, kRegKey, "Temper"); };
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    // Every reading differs, so every store leaves a value of its own.
    std::set<QString> values;
    QString newest;
    // 25 s of readings every 50 ms, each with a temperature of its own.
    for (int i = 0; i < 500; ++i) {
        newest = QString::number(i) + QStringLiteral(".5");
        deliverFromServer(QStringLiteral("24.10.2012 18:40 ") + newest);
        values.insert(stored().value_or(QString()));
        time.advance(50);
    }
    EXPECT_EQ(readings.size(), 500u);
    // The first at once, then at 10 s and 20 s.
    EXPECT_EQ(values, std::set<QString>({"0.5", "199.5", "399.5"}));
    time.advance(5000); // 10 s after the last store: the newest goes in
    EXPECT_EQ(stored(), newest);

    deliverFromServer(QStringLiteral("24.10.2012 18:41 -7.25"));
    EXPECT_EQ(stored(), newest);
    client().BeginStop();
    EXPECT_EQ(stored(), QStringLiteral("-7.25"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kRegKey, "Time"),
              QStringLiteral("24.10.2012 18:41:00"));
}

TEST_F(TemperTest, MessagesRaiseReceiveData) {
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    // The text after the dmc@ prefix is handed on, even when it is empty. The prefix is
    // case-sensitive, so DMC@x raises nothing, and ServSend() puts the same prefix in front of
    // what it sends.
    deliverFromServer(QStringLiteral("dmc@"));
    deliverFromServer(QStringLiteral("dmc@Zq1("));
    deliverFromServer(QStringLiteral("DMC@x"));
    EXPECT_EQ(messages, std::vector<QString>({QString(), QStringLiteral("Zq1(")}));
    client().ServSend(QStringLiteral("hello"));
    EXPECT_EQ(ws->sent.back().text, QStringLiteral("dmc@hello"));
}

TEST_F(TemperTest, ThirtyBytesStopTheTimeOutThirtyOneDoNot) {
    useAddresses(QStringLiteral("127.0.0.1,127.0.0.2"));
    ASSERT_FALSE(client().BeginStart());
    // The reading takes 21 characters; nine zeros behind -5.3 bring it to 30 without changing its
    // value. One more zero makes 31, and that datagram is neither shown nor taken as an answer.
    const QString thirty = QStringLiteral("24.10.2012 18:33 -5.3") + QString(9, u'0');
    ASSERT_EQ(thirty.size(), 30);
    deliverFromServer(thirty + u'0');
    EXPECT_TRUE(readings.empty());
    time.advance(2000); // no answer counted: the next address is asked
    EXPECT_EQ(ws->sent.size(), 2u);
    EXPECT_EQ(ws->sent.back().host, QStringLiteral("127.0.0.2"));
    deliverFromServer(thirty);
    EXPECT_EQ(readings.size(), 1u);
    time.advance(2000); // answered: no further address is tried
    EXPECT_EQ(ws->sent.size(), 2u);
}

TEST_F(TemperTest, RepliesFromStrangersAreDroppedWithoutEndingTheWait) {
    useAddresses(QStringLiteral("127.0.0.1:40100,localhost:40100,127.0.0.2:40100"));
    ASSERT_FALSE(client().BeginStart());
    ws->deliver(QStringLiteral("24.10.2012 18:33 99"), "127.0.0.9", 40100);
    ws->deliver(QStringLiteral("dmc@Zq1("), "127.0.0.3", 40100);
    ws->deliver(QStringLiteral("9"), "127.0.0.10", 25002);
    EXPECT_TRUE(readings.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(client().StatIn(), 3);
    time.advance(2000); // the time-out still ran
    ASSERT_EQ(ws->sent.size(), 2u);
    EXPECT_EQ(ws->sent.back().host, QStringLiteral("127.0.0.1")); // localhost, resolved
    EXPECT_EQ(client().providers()[1].AddrIndex, 1);
}

// Which sender a reading is taken from, and which address is current afterwards; the entry is
// 127.0.0.1, localhost (127.0.0.1 once asked), 127.0.0.2, and the third address has been asked.
TEST_F(TemperTest, AnyAddressOfTheEntryFromAnyPortIsTheServer) {
    struct Case {
        const char* ip;
        int port;
        bool shown;
        int current;
    };
    const Case cases[] = {
        {"127.0.0.2", 40100, true, 2}, // the address asked, its port
        {"127.0.0.2", 51234, true, 2}, // the address asked, another socket
        {"127.0.0.1", 40100, true, 0}, // a late answer of the first address
        {"127.0.0.1", 9, true, 0},     // ... from another port
        {"127.0.0.3", 40100, false, 2}, {"0.0.0.0", 40100, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + ":" + std::to_string(c.port));
        makeClient();
        readings.clear();
        useAddresses(QStringLiteral("127.0.0.1:40100,localhost:40100,127.0.0.2:40100"));
        ASSERT_FALSE(client().BeginStart());
        // Two time-outs of 2 s each, so the requests to all three addresses are out at 4 s.
        time.advance(2000);
        time.advance(2000);
        ASSERT_EQ(ws->sent.size(), 3u);
        ASSERT_EQ(ws->sent.back().host, QStringLiteral("127.0.0.2"));
        ws->deliver(QStringLiteral("24.10.2012 18:33 5"), QString::fromLatin1(c.ip), c.port);
        EXPECT_EQ(readings.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(client().providers()[1].AddrIndex, c.current);
        // At 6 s the wait for the third address would end. After a stranger's datagram the index
        // wraps from 2 to 0, but nothing is sent until the next poll falls due; after an answer
        // the index stays.
        time.advance(2000); // an answer ends the wait; a stranger's datagram does not
        EXPECT_EQ(ws->sent.size(), 3u);
        EXPECT_EQ(client().providers()[1].AddrIndex, c.shown ? c.current : 0);
    }
}

TEST_F(TemperTest, AReplyFromTheResolvedNameMakesItCurrent) {
    useAddresses(QStringLiteral("127.0.0.2:40100,localhost:40100"));
    ASSERT_FALSE(client().BeginStart());
    time.advance(2000); // on to localhost, which resolves to 127.0.0.1
    // The sender's port, 40777, is not remembered: the next poll goes to the port from the address
    // list, 40100.
    ws->deliver(QStringLiteral("24.10.2012 18:33 5"), "127.0.0.1", 40777);
    EXPECT_EQ(readings.size(), 1u);
    EXPECT_EQ(client().providers()[1].AddrIndex, 1);
    time.advance(20000); // the next poll goes to the address that answered
    EXPECT_EQ(ws->sent.back().host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ws->sent.back().port, 40100);
}

TEST_F(TemperTest, VersionRepliesStartTheNoticeOnlyForANewerVersion) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setProgId(QString(QChar(1)));
    ASSERT_FALSE(client().BeginStart());
    // Each reply answers a query sent with a reading an hour after the last one.
    auto answerQueryWith = [&](const QString& reply) {
        // The hour lets both limits expire, that of the query and that of the notice, so a reply
        // is judged by its version number and the presence of the program file. The query is the
        // letter v followed by the id set above, here the character with code 1.
        time.advance(3600 * 1000);
        deliverFromServer(QStringLiteral("24.10.2012 18:33 1"));
        ASSERT_EQ(toCp1251(ws->sent.back().text), QByteArray("v\x01"));
        deliverFromServer(reply);
    };
    answerQueryWith(QStringLiteral("2.5")); // no VerShow.dll yet
    EXPECT_TRUE(started.empty());
    m_app.write("VerShow.dll", "#!/bin/sh\n");
    // 2.5 means minor version 5 and reaches the program as 2.05, which is why 2.04 is not newer
    // while 2.5 is. Texts that give no newer version, such as abc or ,5, start nothing.
    for (const char* reply : {"2.04", "2,4", "2", "abc", ",5", "2.5", "3"})
        answerQueryWith(QString::fromLatin1(reply));
    const QString path = m_app.file("VerShow.dll");
    EXPECT_EQ(started, std::vector<QStringList>({{path, "/v2.05"}, {path, "/v3.00"}}));
}

TEST_F(TemperTest, VersionRepliesCountOnlyAsAnswersAndNoticesHourly) {
    m_app.write("VerShow.dll", "#!/bin/sh\n");
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setProgId(QString(QChar(1)));
    ASSERT_FALSE(client().BeginStart());
    for (int i = 0; i < 200; ++i)
        deliverFromServer(QStringLiteral("2.5")); // no query sent yet
    EXPECT_TRUE(started.empty());

    deliverFromServer(QStringLiteral("24.10.2012 18:33 1")); // sends the query
    time.advance(100 * 1000);                                // answered late
    // The query stays open for an answer that is 100 s late, but a burst of 200 equal replies
    // starts the program once.
    for (int i = 0; i < 200; ++i)
        deliverFromServer(QStringLiteral("2.5"));
    EXPECT_EQ(started.size(), 1u);

    // The next query goes out an hour after the first; its answer comes within the hour after
    // the notice, so the notice is not shown again yet.
    time.advance(3500 * 1000);
    // 3500 s and the earlier 100 s make 3600 s since the first query, while the notice is just
    // 3500 s old. After a further 3600 s the second query and the notice are both at least an hour
    // past.
    deliverFromServer(QStringLiteral("24.10.2012 18:33 2"));
    ASSERT_EQ(toCp1251(ws->sent.back().text), QByteArray("v\x01"));
    deliverFromServer(QStringLiteral("2.5"));
    EXPECT_EQ(started.size(), 1u);
    time.advance(3600 * 1000);
    deliverFromServer(QStringLiteral("24.10.2012 18:33 3"));
    deliverFromServer(QStringLiteral("2.5"));
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(TemperTest, VersionQueryGoesOutWithTheFirstReadingThenHourly) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setProgId(QString(QChar(1)));
    ASSERT_FALSE(client().BeginStart());
    auto queries = [&] {
        return std::count_if(ws->sent.begin(), ws->sent.end(), [](const FakeSocket::Sent& s) {
            return toCp1251(s.text) == QByteArray("v\x01");
        });
    };
    deliverFromServer(QStringLiteral("24.10.2012 18:33 1"));
    EXPECT_EQ(queries(), 1);
    // The hour runs from the query, and its end is included: no query at 3599 s, one at 3600 s.
    // Passing time alone sends none; a reading has to arrive for it to go out.
    time.advance(3599 * 1000);
    deliverFromServer(QStringLiteral("24.10.2012 18:33 2"));
    EXPECT_EQ(queries(), 1);
    time.advance(1000);
    deliverFromServer(QStringLiteral("24.10.2012 18:33 3"));
    EXPECT_EQ(queries(), 2);
    client().setCheckVer(false);
    time.advance(3600 * 1000);
    deliverFromServer(QStringLiteral("24.10.2012 18:33 4"));
    EXPECT_EQ(queries(), 2);
}

// --- Polling cycle --------------------------------------------------------------------------

TEST_F(TemperTest, SilentServerRotatesThroughTheAddresses) {
    useAddresses(QStringLiteral("127.0.0.1:1001,127.0.0.2:1002,localhost:1003,127.0.0.4:1004"));
    client().setOprosTime(20);
    std::vector<std::pair<qint64, int>> sends;
    ASSERT_FALSE(client().BeginStart());
    size_t seen = 0;
    auto collect = [&] {
        for (; seen < ws->sent.size(); ++seen)
            sends.push_back({time.elapsedMs(), ws->sent[seen].port});
    };
    collect();
    for (int i = 0; i < 60; ++i) {
        time.advance(500);
        collect();
    }
    // 2 s of silence move on to the next address. After the last one, at 6 s, the round stops, and
    // the next poll comes 20 s after that send, at 26 s, starting from the first address again.
    const std::vector<std::pair<qint64, int>> expected = {
        {0, 1001},     {2000, 1002},  {4000, 1003}, {6000, 1004},
        {26000, 1001}, {28000, 1002}, {30000, 1003}};
    EXPECT_EQ(sends, expected);
    EXPECT_EQ(ws->sent[2].host, QStringLiteral("127.0.0.1")); // localhost, resolved
}

TEST_F(TemperTest, AnAnsweringAddressKeepsLaterPolls) {
    useAddresses(QStringLiteral("127.0.0.1:1001,127.0.0.2:1002,127.0.0.3:1003"));
    client().setOprosTime(20);
    ASSERT_FALSE(client().BeginStart());
    // Two time-outs lead to the third address at 4 s. Its answer keeps AddrIndex at 2, so the
    // polls at 24 s and 44 s go there directly.
    time.advance(4000);
    ASSERT_EQ(ws->sent.back().port, 1003);
    deliverFromServer(QStringLiteral("24.10.2012 18:33 1"));
    time.advance(20000); // the next poll, 20 s after the answered one
    ASSERT_EQ(ws->sent.size(), 4u);
    EXPECT_EQ(ws->sent[3].port, 1003);
    deliverFromServer(QStringLiteral("24.10.2012 18:33 2"));
    time.advance(20000);
    ASSERT_EQ(ws->sent.size(), 5u);
    EXPECT_EQ(ws->sent[4].port, 1003);
    EXPECT_EQ(client().providers()[1].AddrIndex, 2);
}

TEST_F(TemperTest, SingleAddressNeverArmsTheTimeOut) {
    useAddresses(QStringLiteral("127.0.0.1:1001"));
    client().setOprosTime(20);
    ASSERT_FALSE(client().BeginStart());
    // With no other address to turn to, silence leads to no earlier retry: the requests stay 20 s
    // apart.
    time.advance(61000);
    std::vector<int> ports;
    for (const auto& s : ws->sent)
        ports.push_back(s.port);
    EXPECT_EQ(ports, std::vector<int>(4, 1001)); // at 0, 20, 40 and 60 s
    EXPECT_EQ(client().StatOut(), 4);
}

TEST_F(TemperTest, OprosTimeZeroPollsOnEveryTickWithoutAwaitedReply) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setOprosTime(0);
    ASSERT_FALSE(client().BeginStart());
    // One send at the start and one on each second after it, at 1, 2 and 3 s.
    time.advance(3000);
    EXPECT_EQ(ws->sent.size(), 4u);
}

TEST_F(TemperTest, SocketErrorRebindsAndKeepsTheCycle) {
    useAddresses(QStringLiteral("127.0.0.1:1001,127.0.0.2:1002"));
    ASSERT_FALSE(client().BeginStart());
    time.advance(1000);
    // The error closes the socket and binds it anew, but sends nothing: StatOut stays 1. The
    // time-out keeps counting from the original send, so the second address is asked at 2 s, not 2
    // s after the error.
    EXPECT_TRUE(ws->raiseError(10054));
    EXPECT_EQ(ws->closes, 1);
    EXPECT_EQ(ws->binds, 2);
    EXPECT_EQ(client().StatOut(), 1);
    time.advance(1000); // the armed time-out still runs
    EXPECT_EQ(ws->sent.back().port, 1002);
    EXPECT_EQ(client().providers()[1].AddrIndex, 1);
}

TEST_F(TemperTest, BindFailuresShowTheirMessageAndRaise) {
    MessageRecorder boxes;
    // 87 leads to the box about a blocked port, 10048 to the general one with number and
    // description. Both are also returned to the caller, and no polling begins, so the built-in
    // addresses still selected here are not asked.
    ws->bindFailure = RaisedError{87, QStringLiteral("x"), QStringLiteral("CSocketEngine.Bind")};
    const auto blocked = client().BeginStart();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked.number, 87);
    ws->bindFailure = RaisedError{10048, QStringLiteral("Address in use"), QString()};
    EXPECT_EQ(client().BeginStart().number, 10048);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Блокировано открытие порта..."));
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Какая-то программа защиты не даёт работать с сетью.\r\nВозможно "
                             "антивирус или фаервол.\r\nРабота программы невозможна!"));
    EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Ошибка загрузки формы..."));
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("Номер: 10048\r\nAddress in use"));
    EXPECT_EQ(boxes.shown[1].icon, MessageIcon::Error);
    time.advance(60000);
    EXPECT_TRUE(ws->sent.empty());
}

// A security policy refusing the socket (EACCES or EPERM, Winsock 10013) gets the box of the
// blocked port, whether the refusal came from creating the socket or from binding it; any other
// failure to create one gets the other box. Each is raised to the caller.
TEST_F(TemperTest, SocketsThatCannotBeCreatedOrBoundReachTheBoxes) {
    struct Case {
        int number;
        bool atCreation;
        const char* title;
    };
    const Case cases[] = {
        {10013, false, "Блокировано открытие порта..."},
        {10013, true, "Блокировано открытие порта..."},
        {10024, true, "Ошибка загрузки формы..."},
        {10047, true, "Ошибка загрузки формы..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        makeClient();
        useAddresses(QStringLiteral("127.0.0.1"));
        MessageRecorder boxes;
        if (c.atCreation)
            ws->creationFailure = c.number;
        else
            ws->bindFailure = RaisedError{c.number, QStringLiteral("Permission denied."),
                                          QStringLiteral("CSocketEngine.BindInternal")};
        const RaisedError e = client().BeginStart();
        EXPECT_EQ(e.number, c.number);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Error);
        if (c.number != 10013) {
            EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Номер: %1\r\nrefused").arg(c.number));
        }
        time.advance(60000);
        EXPECT_TRUE(ws->sent.empty());
    }
}

// When the fresh socket of the Error handler cannot be created either, the handler does not
// call itself again and again.
TEST_F(TemperTest, ErrorHandlerThatCannotRebindStops) {
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    // Set after the start, so the first bind succeeds and the rebind after error 10054 fails. One
    // creation report means that this failure did not set off the handler a second time.
    ws->creationFailure = 10024;
    ws->raiseError(10054);
    EXPECT_EQ(ws->creationReports, 1);
    ws->creationFailure = 0;
    time.advance(60000); // the next poll binds again and goes out
    EXPECT_EQ(ws->sent.size(), 2u);
}

TEST_F(TemperTest, SecondStartWhileOpenIsRefusedByTheSocket) {
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    const auto e = client().BeginStart();
    ASSERT_TRUE(e);
    EXPECT_EQ(e.number, 40020);
}

TEST_F(TemperTest, AnIdleClientWakesOnlyToPollAndForThePulse) {
    // A station answering every poll at once, watched for 320 s: a poll every 20 s exactly, a
    // pulse every 16 s, and no timer firing in between.
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setOprosTime(20);
    ASSERT_FALSE(client().BeginStart());
    const qint64 ticksAtStart = time.ticksFired();
    std::vector<qint64> polls;
    size_t seen = 0;
    // The first pass leaves the clock alone, so the request from BeginStart() is answered at 0 ms;
    // later ones are answered within the step in which they go out.
    for (int ms = 0; ms <= 320000; ms += 500) {
        if (ms > 0)
            time.advance(500);
        for (; seen < ws->sent.size(); ++seen) {
            polls.push_back(time.elapsedMs());
            ws->deliver(QStringLiteral("24.10.2012 18:33 7"), ws->sent[seen].host,
                        ws->sent[seen].port);
        }
    }
    // 320 s hold 17 polls, from 0 to 320 s. Pulses start at 15 s and then 16 s apart, the
    // twentieth at 15 + 19 * 16 = 319 s, and it ends at 320 s.
    std::vector<qint64> expected;
    for (qint64 t = 0; t <= 320000; t += 20000)
        expected.push_back(t);
    EXPECT_EQ(polls, expected);
    EXPECT_EQ(readings.size(), expected.size());
    EXPECT_EQ(pulses.size(), 40u); // 20 pulses, a start and an end each
    // The 16 polls after the first and the 40 pulse edges: nothing else woke the client.
    EXPECT_EQ(time.ticksFired() - ticksAtStart, 16 + 40);
}

// --- Pulse ----------------------------------------------------------------------------------

TEST_F(TemperTest, PulseTimeline) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setDifTimePeriod(1);
    client().setDifTimeDlit(500);
    ASSERT_FALSE(client().BeginStart());
    time.advance(3100);
    // The period counts from the end of the previous pulse, so one cycle is period plus length:
    // 1000 + 500 ms.
    const std::vector<std::pair<bool, qint64>> expected = {
        {true, 1000}, {false, 1500}, {true, 2500}, {false, 3000}};
    EXPECT_EQ(pulses, expected);
}

TEST_F(TemperTest, DefaultPulseEverySixteenSecondsAndNoneWhenOff) {
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    time.advance(33000);
    const std::vector<std::pair<bool, qint64>> expected = {
        {true, 15000}, {false, 16000}, {true, 31000}, {false, 32000}};
    EXPECT_EQ(pulses, expected);
    pulses.clear();
    client().setDifTimeEvent(false);
    time.advance(60000);
    EXPECT_TRUE(pulses.empty());
}

TEST_F(TemperTest, ThePulseCountFollowsItsPropertiesAsIfItTickedEverySecond) {
    // The count is armed for the second of the pulse and brought up to date when a property
    // changes: each case must bring the first pulse (period 5 s) on the second on which a tick
    // each second would have brought it. Changes come at 2.5, 2.7 and 3.5 s.
    const std::function<void()> nothing = [] {};
    const std::function<void()> off = [&] { client().setDifTimeEvent(false); };
    const std::function<void()> on = [&] { client().setDifTimeEvent(true); };
    auto period = [&](int seconds) {
        return [this, seconds] { client().setDifTimePeriod(seconds); };
    };
    struct Case {
        const char* what;
        std::function<void()> at2500, at2700, at3500;
        qint64 firstPulse; // ms after the start, -1 for none
    };
    // Off at 2.5 s and on at 2.7 s has no full second in between, so the count goes on to 5 s. Off
    // from 2.5 to 3.5 s loses it, and five ticks from 4 s on end at 8 s. A period of 2 set at 3.5
    // s, with the count at 3, pulses at 4 s. 40000 exceeds the 32767 of a signed 16-bit count.
    const Case cases[] = {
        {"nothing changes", nothing, nothing, nothing, 5000},
        {"off and on again between two seconds", off, on, nothing, 5000},
        {"off over a second starts the count again", off, nothing, on, 8000},
        {"a period below the count pulses on the next second", nothing, nothing, period(2), 4000},
        {"a longer period", nothing, nothing, period(10), 10000},
        {"a period the 16-bit count never reaches", nothing, nothing, period(40000), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeClient();
        pulses.clear();
        useAddresses(QStringLiteral("127.0.0.1"));
        client().setDifTimePeriod(5);
        // The manual clock runs on across the cases, so the pulse times below are taken relative
        // to this point.
        const qint64 start = time.elapsedMs();
        ASSERT_FALSE(client().BeginStart());
        time.advance(2500);
        c.at2500();
        time.advance(200);
        c.at2700();
        time.advance(800);
        c.at3500();
        time.advance(20000);
        if (c.firstPulse < 0) {
            EXPECT_TRUE(pulses.empty());
            continue;
        }
        ASSERT_FALSE(pulses.empty());
        EXPECT_TRUE(pulses[0].first);
        EXPECT_EQ(pulses[0].second - start, c.firstPulse);
    }
}

TEST_F(TemperTest, AnUnheardPulseWakesNobodyAndALateListenerHearsItOnTime) {
    // The default pulse comes at 15 s and lasts a second, every 16 s. With no handler nothing
    // but the polls wakes the client; one connected later hears the pulses an earlier one would.
    struct Case {
        const char* what;
        qint64 connectAt;
        std::vector<std::pair<bool, qint64>> heard; // up to 64 s
    };
    const Case cases[] = {
        {"before the first",
         0,
         {{true, 15000},
          {false, 16000},
          {true, 31000},
          {false, 32000},
          {true, 47000},
          {false, 48000},
          {true, 63000},
          {false, 64000}}},
        {"while counting", 40000, {{true, 47000}, {false, 48000}, {true, 63000}, {false, 64000}}},
        {"during one",
         31500,
         {{false, 32000}, {true, 47000}, {false, 48000}, {true, 63000}, {false, 64000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeClient();
        // Null for receiver and slot drops all handlers of this signal, the fixture's recorder
        // among them, so that the client has no listener.
        QObject::disconnect(&client(), &ctlTemper::DifTimeSet, nullptr, nullptr);
        pulses.clear();
        useAddresses(QStringLiteral("127.0.0.1"));
        client().setOprosTime(20);
        const qint64 start = time.elapsedMs();
        ASSERT_FALSE(client().BeginStart());
        const qint64 ticksAtStart = time.ticksFired();
        size_t answered = 0;
        auto runTo = [&](qint64 at) {
            // Advances in steps of at most 500 ms and cuts the last one to land exactly on the
            // target, answering the polls on the way.
            while (time.elapsedMs() - start < at) {
                time.advance(std::min<qint64>(500, at - (time.elapsedMs() - start)));
                for (; answered < ws->sent.size(); ++answered)
                    ws->deliver(QStringLiteral("24.10.2012 18:33 7"), ws->sent[answered].host,
                                ws->sent[answered].port);
            }
        };
        runTo(c.connectAt);
        // Integer division gives the number of 20 s polls so far: 31500 / 20000 is 1, 40000 /
        // 20000 is 2. A pulse timer running unheard would add to the ticks.
        EXPECT_EQ(time.ticksFired() - ticksAtStart, c.connectAt / 20000) << "the polls alone";
        QObject::connect(&client(), &ctlTemper::DifTimeSet, [&](bool on) {
            pulses.push_back({on, time.elapsedMs() - start});
        });
        runTo(64000);
        EXPECT_EQ(pulses, c.heard);
        // The handler refers to variables of this pass, so the client has to be stopped before
        // they are gone.
        client().BeginStop();
    }
}

TEST_F(TemperTest, StopDuringAPulseRemovesItsTimerAndRestartsCleanly) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setDifTimePeriod(1);
    client().setDifTimeDlit(500);
    ASSERT_FALSE(client().BeginStart());
    time.advance(1200);
    ASSERT_EQ(pulses.size(), 1u);
    client().BeginStop();
    EXPECT_FALSE(ws->open);
    const size_t sent = ws->sent.size();
    time.advance(5000);
    EXPECT_EQ(pulses.size(), 1u); // no DifTimeSet(false) after a stop
    EXPECT_EQ(ws->sent.size(), sent);
    ASSERT_FALSE(client().BeginStart());
    // The restart counts a whole second anew, and its one send is the poll made by BeginStart().
    time.advance(1000);
    EXPECT_EQ(pulses.back(), std::make_pair(true, time.elapsedMs()));
    EXPECT_EQ(ws->sent.size(), sent + 1);
}

TEST_F(TemperTest, HostMayStopPollingFromInsideThePulseEvent) {
    useAddresses(QStringLiteral("127.0.0.1"));
    client().setDifTimePeriod(1);
    // Qt calls handlers in the order of connection, so the fixture records the true edge before
    // this one stops the client. The stop also cancels the false edge, which leaves one entry.
    QObject::connect(&client(), &ctlTemper::DifTimeSet, [this](bool on) {
        if (on)
            client().BeginStop();
    });
    ASSERT_FALSE(client().BeginStart());
    time.advance(5000);
    EXPECT_EQ(pulses.size(), 1u);
}

TEST_F(TemperTest, AgeOfTheLastReadingAfterTheServerStops) {
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    time.setNow(QDateTime(QDate(2012, 10, 24), QTime(18, 33, 10)));
    deliverFromServer(QStringLiteral("24.10.2012 18:33 -5.3"));
    // The clock now shows 18:50:10, so the age is 17 minutes and 10 seconds; the text gives hours
    // and minutes and drops the seconds.
    time.advance(17 * 60 * 1000);
    EXPECT_EQ(client().DifTimeStr(), QStringLiteral("0:17"));
    EXPECT_EQ(readings.size(), 1u);
}

} // namespace

namespace {

TEST(VersionNotice, StartsTheProgramBesideTheExecutableWithoutAShell) {
    TempFolder config;
    TempFolder app;
    SetUserConfigFolder(config.path());
    ManualTimeSource time;
    auto socket = std::make_unique<FakeSocket>();
    FakeSocket* ws = socket.get();
    // No program starter is set here, so the client really launches the file.
    ctlTemper client(std::move(socket), time, AppInfo::forFolder(app.path()));
    client.setServerAddressLookup([](const QString& h) { return std::optional<QString>(h); });
    client.setProv(1);
    client.setProvIP(QStringLiteral("127.0.0.1"));
    // The script writes its arguments, each followed by a bar, to a temporary name and then
    // renames the file, so the waiting loop does not see args half written. The expected /v2.05|
    // thus stands for one single argument.
    app.write("VerShow.dll", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                             "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    QFile::setPermissions(app.file("VerShow.dll"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    client.setProgId(QString(QChar(1)));
    ASSERT_FALSE(client.BeginStart());
    ws->deliver(QStringLiteral("24.10.2012 18:33 1"), "127.0.0.1", 25002); // sends the query
    ws->deliver(QStringLiteral("2.5"), "127.0.0.1", 25002);
    QElapsedTimer waited;
    waited.start();
    while (!app.exists("args") && waited.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(app.read("args"), QByteArray("/v2.05|"));
    SetUserConfigFolder(QString());
}

} // namespace

// --- Clock changes and sleep ----------------------------------------------------------------

namespace {

// Monotonic times (ms since BeginStart) of the poll requests sent while the clock runs for
// `seconds`, one second at a time, with `event` happening at second `at`.
class ClockChangeTest : public TemperTest {
protected:
    std::vector<qint64> pollsAround(int at, const std::function<void()>& event, int seconds) {
        useAddresses(QStringLiteral("127.0.0.1"));
        client().setOprosTime(20);
        const qint64 start = time.monotonicMs();
        std::vector<qint64> polls;
        size_t seen = 0;
        auto collect = [&] {
            // Just the poll requests, which begin with tx, are counted; version queries would
            // otherwise end up in the list.
            for (; seen < ws->sent.size(); ++seen)
                if (ws->sent[seen].text.startsWith(QStringLiteral("tx")))
                    polls.push_back(time.monotonicMs() - start);
        };
        // ASSERT cannot be used in a function that returns a value, so a failed start is noted
        // with EXPECT and the run goes on.
        EXPECT_FALSE(client().BeginStart());
        collect();
        for (int s = 1; s <= seconds; ++s) {
            time.advance(1000);
            collect();
            if (s == at) {
                // The event comes after the tick of its second and before the report. With an
                // event that does nothing the report is still delivered.
                event();
                time.deliverWallClockChange(); // the system's report, as the event loop hands it on
                collect();
            }
        }
        return polls;
    }
};

TEST_F(ClockChangeTest, AnHourBackKeepsTheTwentySecondCadence) {
    // The end of daylight saving, or a clock set back: the polls go on as before.
    const auto polls = pollsAround(
        30, [&] { time.jumpWallClock(-3600 * 1000); }, 100);
    EXPECT_EQ(polls, std::vector<qint64>({0, 20000, 40000, 60000, 80000, 100000}));
}

TEST_F(ClockChangeTest, ASleepOrAForwardJumpPollsAtOnceThenKeepsTheCadence) {
    struct Case {
        const char* what;
        std::function<void()> event;
    };
    const Case cases[] = {
        {"clock set an hour forward", [&] { time.jumpWallClock(3600000); }},
        {"slept for eight hours", [&] { time.sleep(8 * 3600000LL); }},
        {"resume reported by the system", [&] { client().TimeChanged(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeClient(); // a fresh client for each case
        const auto polls = pollsAround(30, c.event, 60);
        // The jump at 30 s is seen on the tick at 31 s at the latest; the period counts from
        // that poll.
        ASSERT_GE(polls.size(), 4u);
        EXPECT_EQ(polls[0], 0);
        EXPECT_EQ(polls[1], 20000);
        // Sleep does not count in the monotonic time, so even after eight hours this poll lies at
        // 31 s at the latest. The one after it comes 20 s later and so still falls within the 60 s
        // watched.
        EXPECT_GE(polls[2], 30000);
        EXPECT_LE(polls[2], 31000);
        EXPECT_EQ(polls[3], polls[2] + 20000);
    }
}

TEST_F(ClockChangeTest, SmallDriftIsNoReasonToPollEarly) {
    // Time synchronisation nudging the clock by a second.
    const auto polls = pollsAround(
        30, [&] { time.jumpWallClock(1500); }, 60);
    EXPECT_EQ(polls, std::vector<qint64>({0, 20000, 40000, 60000}));
}

TEST_F(ClockChangeTest, TheEndOfDaylightSavingKeepsTheCadence) {
    // 25 October 2026, 03:00 summer time in Berlin becomes 02:00 winter time during the run.
    time.setNow(QDateTime(QDate(2026, 10, 25), QTime(2, 59, 30), QTimeZone("Europe/Berlin")));
    // The change falls 30 s into the run, and a report without any further jump follows at 45 s;
    // neither brings an extra poll or delays one.
    const auto polls = pollsAround(
        45, [] {}, 100);
    EXPECT_EQ(polls, std::vector<qint64>({0, 20000, 40000, 60000, 80000, 100000}));
}

TEST_F(ClockChangeTest, TheHourlyVersionQueryCountsTimeThatPassed) {
    client().setProgId(QString(QChar(1)));
    useAddresses(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(client().BeginStart());
    auto queries = [&] {
        return std::count_if(ws->sent.begin(), ws->sent.end(), [](const FakeSocket::Sent& s) {
            return toCp1251(s.text) == QByteArray("v\x01");
        });
    };
    deliverFromServer(QStringLiteral("24.10.2012 18:33 1"));
    ASSERT_EQ(queries(), 1);
    time.jumpWallClock(2 * 3600 * 1000); // a clock set forward is not an hour of running
    time.advance(60 * 1000);
    deliverFromServer(QStringLiteral("24.10.2012 18:34 1"));
    EXPECT_EQ(queries(), 1);
    time.jumpWallClock(-5 * 3600 * 1000); // nor does a clock set back delay the query
    // 60 s and 3540 s make 3600 s of running since the first query, although the wall clock now
    // shows two hours less than it did then: 2 - 5 + 1.
    time.advance(3540 * 1000);
    deliverFromServer(QStringLiteral("24.10.2012 19:33 1"));
    EXPECT_EQ(queries(), 2);
}

} // namespace

// The fake every client test sends through ends the test at a send beyond loopback, so no
// suite can aim the client at the built-in entries' hosts by mistake.
TEST(FakeSocketGuard, ASendBeyondLoopbackEndsTheTest) {
    FakeSocket socket;
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SendData(QStringLiteral("poll"));
    EXPECT_EQ(socket.sent.size(), 1u);
    EXPECT_DEATH(
        {
            socket.SetRemoteHost(QStringLiteral("192.0.2.1")); // documentation range, a fake
            socket.SendData(QStringLiteral("poll"));
        },
        "tests send only to loopback");
}
