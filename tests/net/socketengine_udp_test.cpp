/*
 * Checks the UDP side of CSocketEngine against plain loopback sockets: binding, sending, the rule
 * of one event per datagram and the error numbers. Each test gets an engine already switched to
 * UDP; LoopbackPeer objects send to its port or receive from it, and DataArrival fires while the
 * test pumps. A handler has to read its datagram within the event, because what is left unread is
 * dropped. Several tests pump a little longer at the end to prove that nothing arrives twice.
 * Refused calls return their error, while an oversized send raises the Error event and leaves the
 * engine in sckError.
 */
#include "netfixture.h"

#include "tests/support/loopbackpeer.h"
#include "tests/support/messagerecorder.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class UdpEngineTest : public NetFixture {
protected:
    // SetProtocol has to come before Bind, as a bound engine refuses it with 40020.
    void SetUp() override {
        NetFixture::SetUp();
        engine = std::make_unique<CSocketEngine>();
        ASSERT_FALSE(engine->SetProtocol(sckUDPProtocol));
        log.attach(engine->events);
    }
    // The log is declared after the engine and would be destroyed first, so the engine whose
    // handlers write to it is ended here.
    void TearDown() override {
        engine.reset();
        NetFixture::TearDown();
    }
    std::unique_ptr<CSocketEngine> engine;
    EventLog log;
};

TEST_F(UdpEngineTest, BindOnSystemPortReadsBackTheChosenPort) {
    ASSERT_FALSE(engine->Bind());
    EXPECT_EQ(engine->State(), sckOpen);
    EXPECT_GT(engine->LocalPort(), 0);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ASSERT_EQ(::getsockname(engine->SocketHandle(), reinterpret_cast<sockaddr*>(&sa), &len), 0);
    EXPECT_EQ(engine->LocalPort(), ntohs(sa.sin_port));
    EXPECT_EQ(engine->LocalIP(), QStringLiteral("0.0.0.0"));
}

TEST_F(UdpEngineTest, RoundTripNamesTheSenderWhileRemoteHostStays) {
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("localhost")));
    ASSERT_FALSE(engine->SetRemotePort(server.port()));
    ASSERT_FALSE(engine->SendData(QString::fromUtf8("tx123Ж")));
    int from = 0;
    // Text goes out as one byte per character: Ж becomes C6, so tx123Ж is six bytes.
    EXPECT_EQ(server.receive(&from), QByteArray("tx123\xC6"));
    EXPECT_EQ(from, engine->LocalPort());

    QString reply;
    engine->events.DataArrival = [&](int n) {
        log.dataArrivals.push_back(n);
        EXPECT_FALSE(engine->GetData(reply));
    };
    LoopbackPeer other; // the reply comes from another port than the one we sent to
    other.sendTo(engine->LocalPort(), QByteArray("24.10.2012 18:33 -5.2 \xB0"));
    ASSERT_TRUE(pumpUntil([&] { return !log.dataArrivals.empty(); }));
    // The 22 characters up to the last space plus the single byte B0 make 23.
    EXPECT_EQ(log.dataArrivals, std::vector<int>{23});
    EXPECT_EQ(reply, QString::fromUtf8("24.10.2012 18:33 -5.2 °"));
    EXPECT_EQ(engine->RemoteHostIP(), QStringLiteral("127.0.0.1"));
    // Receiving sets RemoteHostIP and RemotePort to the sender, here the second peer, and so
    // overwrites the port set above. RemoteHost keeps the name given by the caller.
    EXPECT_EQ(engine->RemotePort(), other.port());
    EXPECT_EQ(engine->RemoteHost(), QStringLiteral("localhost"));
}

TEST_F(UdpEngineTest, SendDataBindsImplicitlyAndSendsToTwoDestinationsInTurn) {
    LoopbackPeer first, second;
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("127.0.0.1")));
    ASSERT_FALSE(engine->SetRemotePort(first.port()));
    ASSERT_FALSE(engine->SendData(QStringLiteral("one")));
    // The first SendData bound the socket by itself. Each send goes to the host and port set at
    // that moment, so changing them between calls is enough to switch peers.
    EXPECT_EQ(engine->State(), sckOpen);
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("localhost")));
    ASSERT_FALSE(engine->SetRemotePort(second.port()));
    ASSERT_FALSE(engine->SendData(QStringLiteral("two")));
    EXPECT_EQ(first.receive(), QByteArray("one"));
    EXPECT_EQ(second.receive(), QByteArray("two"));
    // An empty text sends nothing and raises nothing.
    ASSERT_FALSE(engine->SendData(QString()));
    // An empty datagram is legal in UDP and would reach the second peer ahead of this one.
    // Receiving "three" next shows that none was sent.
    ASSERT_FALSE(engine->SendData(QStringLiteral("three")));
    EXPECT_EQ(second.receive(), QByteArray("three"));
}

TEST_F(UdpEngineTest, DestinationErrors) {
    ASSERT_FALSE(engine->Bind());
    // With no remote host set the send fails with 10047; with a name that does not resolve it
    // fails with 40014. Both errors are returned to the caller and the engine stays open, so no
    // CloseSck is needed before the next send.
    RaisedError e = engine->SendData(QStringLiteral("x"));
    EXPECT_EQ(e.number, 10047);
    EXPECT_EQ(e.description, QStringLiteral("Address family not supported by protocol family."));
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.SendBufferedDataUDP"));
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("no-such-host.invalid")));
    e = engine->SendData(QStringLiteral("x"));
    EXPECT_EQ(e.number, 40014);
    EXPECT_EQ(e.description, QStringLiteral("Invalid argument"));
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.SendBufferedDataUDP"));
    // The buffer was emptied: a later good send carries only its own bytes.
    LoopbackPeer server;
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("127.0.0.1")));
    ASSERT_FALSE(engine->SetRemotePort(server.port()));
    ASSERT_FALSE(engine->SendData(QStringLiteral("ok")));
    // Had the two refused texts stayed in the buffer, an x would precede these two bytes.
    EXPECT_EQ(server.receive(), QByteArray("ok"));
    EXPECT_EQ(engine->State(), sckOpen);
}

TEST_F(UdpEngineTest, GetDataWithMaxLenZeroDropsTheDatagram) {
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    std::vector<RaisedError> results;
    std::vector<SocketValue> got;
    int calls = 0;
    engine->events.DataArrival = [&](int) {
        // The text is there to show what GetData does to the variable: with a limit of 0 it is
        // replaced by an empty byte array, with 3 it stays text and gets "sec".
        SocketValue v(QString::fromLatin1("untouched"));
        // The increment picks the limit: the first event reads with 0, the second with 3. It also
        // ends the waits below, which look at calls.
        results.push_back(engine->GetData(
            v, std::nullopt, calls++ == 0 ? SocketValue::fromLong(0) : SocketValue::fromLong(3)));
        got.push_back(v);
    };
    server.sendTo(engine->LocalPort(), "first");
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    server.sendTo(engine->LocalPort(), "second datagram");
    ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
    pumpFor(30);
    ASSERT_EQ(calls, 2) << "a dropped datagram must not arrive again";
    EXPECT_EQ(results[0].number, 10040);
    EXPECT_EQ(results[0].description, QStringLiteral("Message too long."));
    EXPECT_EQ(results[0].source, QStringLiteral("CSocketEngine.RecvData"));
    EXPECT_EQ(got[0], SocketValue(QByteArray()));
    // Longer than the room offered: its first bytes, then 10040, the rest lost.
    EXPECT_EQ(results[1].number, 10040);
    EXPECT_EQ(got[1].text(), QStringLiteral("sec"));
    // The twelve bytes of the second datagram that did not fit are gone and not kept for another
    // read.
    EXPECT_EQ(engine->BytesReceived(), 0);
}

TEST_F(UdpEngineTest, GetDataKinds) {
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    SocketValue filled;
    RaisedError result;
    // Holds the read for the current step. Each step assigns it before sending, and the one
    // handler logs the size before calling it, so the number of logged sizes tells which step has
    // been served.
    std::function<void()> reader;
    engine->events.DataArrival = [&](int n) {
        log.dataArrivals.push_back(n);
        reader();
    };
    // A variable already holding a 32-bit integer reads 4 bytes whatever varType says.
    reader = [&] {
        filled = SocketValue::fromLong(0);
        result = engine->GetData(filled, int(ValueKind::Text));
    };
    // Read lowest byte first, 01 00 00 00 is 1. The explicit length is needed because of the zero
    // bytes.
    server.sendTo(engine->LocalPort(), QByteArray("\x01\x00\x00\x00", 4));
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 1; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(filled, SocketValue::fromLong(1));

    // An empty variable with a varType gets that kind; with none, a byte array.
    reader = [&] {
        filled = SocketValue();
        result = engine->GetData(filled, int(ValueKind::Integer));
    };
    // FE FF read lowest byte first is FFFE, which as a signed 16-bit number is -2.
    server.sendTo(engine->LocalPort(), QByteArray("\xFE\xFF", 2));
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 2; }));
    EXPECT_EQ(filled, SocketValue::fromInteger(-2));
    reader = [&] {
        filled = SocketValue();
        result = engine->GetData(filled);
    };
    server.sendTo(engine->LocalPort(), QByteArray("\x00\xFF", 2));
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 3; }));
    EXPECT_EQ(filled, SocketValue(QByteArray("\x00\xFF", 2)));

    // A kind outside the table, and a negative maxLen.
    reader = [&] {
        filled = SocketValue();
        result = engine->GetData(filled, 9);
    };
    server.sendTo(engine->LocalPort(), "x");
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 4; }));
    EXPECT_EQ(result.number, 40018);
    EXPECT_EQ(result.description, QStringLiteral("Unsupported variant type."));
    reader = [&] {
        QString text;
        result = engine->GetData(text, SocketValue::fromLong(-1));
    };
    server.sendTo(engine->LocalPort(), "y");
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 5; }));
    EXPECT_EQ(result.number, 40014);
    EXPECT_EQ(result.source, QStringLiteral("CSocketEngine.GetData"));

    // PeekData leaves the datagram for GetData.
    QString peeked, taken;
    // Both reads happen in one event: the peek returns the text without using it up, so GetData
    // still finds the same four bytes.
    reader = [&] {
        EXPECT_FALSE(engine->PeekData(peeked));
        EXPECT_FALSE(engine->GetData(taken));
    };
    server.sendTo(engine->LocalPort(), "peek");
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 6; }));
    EXPECT_EQ(peeked, QStringLiteral("peek"));
    EXPECT_EQ(taken, QStringLiteral("peek"));
}

TEST_F(UdpEngineTest, GetDataWithNothingWaitingLeavesTheVariable) {
    ASSERT_FALSE(engine->Bind());
    QString text = QStringLiteral("keep");
    // Having nothing to read is not an error, and the old text survives. A read that meets a
    // datagram with a limit of 0 empties the variable instead.
    EXPECT_FALSE(engine->GetData(text));
    EXPECT_EQ(text, QStringLiteral("keep"));
}

TEST_F(UdpEngineTest, EveryDatagramOfABurstArrivesOnce) {
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    std::vector<QString> got;
    engine->events.DataArrival = [&](int) {
        QString t;
        EXPECT_FALSE(engine->GetData(t));
        got.push_back(t);
    };
    // All fifty are sent before the first pump, so they wait in the queue together. The text at
    // index i must then be the number i.
    const int count = 50;
    for (int i = 0; i < count; ++i)
        server.sendTo(engine->LocalPort(), QByteArray::number(i));
    ASSERT_TRUE(pumpUntil([&] { return int(got.size()) == count; }));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(got[size_t(i)], QString::number(i));
}

TEST_F(UdpEngineTest, ABurstOfManyBatchesKeepsOneEventPerDatagram) {
    // Datagrams are read ahead many at a time; the handler must still see each one on its own
    // event, in order, whatever it does with it: reading two at once, leaving one unread (which
    // is dropped, not handed over again), or meeting a datagram of the largest size.
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    // This is close to the 65507 bytes that one IPv4 datagram can carry, so whatever reads ahead
    // has to have room for it whole.
    const QByteArray longOne(60000, 'L');
    std::vector<QByteArray> sent;
    for (int i = 0; i < 300; ++i)
        sent.push_back(i == 150 ? longOne : QByteArray::number(i));
    std::vector<int> sizes;
    std::vector<QByteArray> got;
    engine->events.DataArrival = [&](int n) {
        sizes.push_back(n);
        SocketValue v;
        // The size was recorded just before, so 40 means the fortieth event, which carries "39" as
        // counting starts at 0.
        if (sizes.size() == 40)
            return; // left unread
        EXPECT_FALSE(engine->GetData(v, int(ValueKind::ByteArray)));
        got.push_back(v.bytes());
        // Event 70 carries "69", and the second GetData takes "70" along with it, so "70" gets no
        // event of its own. From then on event n carries datagram n: event 150, at index 149, is
        // the long one.
        if (sizes.size() == 70) { // the next one taken within the same event
            EXPECT_FALSE(engine->GetData(v, int(ValueKind::ByteArray)));
            got.push_back(v.bytes());
        }
    };
    for (const QByteArray& d : sent)
        server.sendTo(engine->LocalPort(), d);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == sent.size() - 1; }));
    pumpFor(30);
    std::vector<QByteArray> expected = sent;
    expected.erase(expected.begin() + 39);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(sizes.size(), sent.size() - 1) << "one event per datagram not taken by another";
    EXPECT_EQ(sizes[39], 2);      // "39", unread
    EXPECT_EQ(sizes[149], 60000); // the long one, whole; "69" and "70" shared event 70
    EXPECT_EQ(engine->RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(engine->RemotePort(), server.port());
    EXPECT_EQ(engine->BytesReceived(), 0);
}

TEST_F(UdpEngineTest, ClosingInsideDataArrivalDropsWhatWasReadAhead) {
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    std::vector<QString> got;
    engine->events.DataArrival = [&](int) {
        QString t;
        EXPECT_FALSE(engine->GetData(t));
        got.push_back(t);
        if (t == QStringLiteral("close")) {
            // Closing and binding from within the handler replaces the socket while the engine is
            // still delivering. Datagrams meant for the old socket must not reach the handler
            // after that.
            EXPECT_FALSE(engine->CloseSck());
            EXPECT_FALSE(engine->Bind());
        }
    };
    // Kept because the rebind inside the handler changes LocalPort, and all four datagrams have to
    // go to the port of the first socket.
    const int firstPort = engine->LocalPort();
    for (const char* d : {"a", "close", "lost1", "lost2"})
        server.sendTo(firstPort, d);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    pumpFor(30);
    EXPECT_EQ(got, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("close")}));
    // The fresh socket receives as before.
    ASSERT_NE(engine->LocalPort(), firstPort);
    server.sendTo(engine->LocalPort(), "fresh");
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got.back(), QStringLiteral("fresh"));
}

TEST_F(UdpEngineTest, AModalLoopInsideDataArrivalGetsNoDatagramTwice) {
    // A message box shown from the handler runs the event loop; a notification handled there
    // must not hand over again the datagram the handler left unread.
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    std::vector<QString> seen;
    engine->events.DataArrival = [&](int) {
        QString t;
        EXPECT_FALSE(engine->PeekData(t));
        seen.push_back(t);
        // Only the first event pumps again, so the nesting stops at one level. The second datagram
        // may be delivered inside it.
        if (seen.size() == 1)
            pumpFor(30);
    };
    server.sendTo(engine->LocalPort(), "first");
    server.sendTo(engine->LocalPort(), "second");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 2; }));
    pumpFor(30);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(UdpEngineTest, TheReceiveQueueIsAsLargeAsTheSystemAllows) {
    ASSERT_FALSE(engine->Bind());
    // The expected size follows the smaller of rmem_max and 4 MiB. With a limit of 212992 the
    // value read back has to be 425984; with a limit of 8 MiB it has to be 8388608.
    int limit = 0;
    FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fscanf(f, "%d", &limit), 1);
    std::fclose(f);
    int value = 0;
    socklen_t len = sizeof value;
    ASSERT_EQ(::getsockopt(engine->SocketHandle(), SOL_SOCKET, SO_RCVBUF, &value, &len), 0);
    // The system doubles what it grants, for its own bookkeeping.
    EXPECT_EQ(value, 2 * std::min(limit, 4 * 1024 * 1024));
}

TEST_F(UdpEngineTest, UnreadDatagramIsDroppedAndNotSignalledAgain) {
    LoopbackPeer server;
    ASSERT_FALSE(engine->Bind());
    server.sendTo(engine->LocalPort(), "ignored");
    // The log's own handler only notes the size and never calls GetData. The datagram is dropped
    // all the same, so BytesReceived is back at 0 afterwards.
    ASSERT_TRUE(pumpUntil([&] { return log.dataArrivals.size() == 1; }));
    pumpFor(30);
    EXPECT_EQ(log.dataArrivals.size(), 1u);
    EXPECT_EQ(engine->BytesReceived(), 0);
}

TEST_F(UdpEngineTest, StateErrors) {
    struct Case {
        const char* what;
        std::function<RaisedError()> call;
        const char* source;
    };
    ASSERT_FALSE(engine->Bind());
    const Case cases[] = {
        {"Protocol", [&] { return engine->SetProtocol(sckTCPProtocol); }, "CSocketEngine.Protocol"},
        {"LocalPort", [&] { return engine->SetLocalPort(1); }, "CSocketEngine.LocalPort"},
        {"Bind", [&] { return engine->Bind(); }, "CSocketEngine.Bind"},
        {"Connect", [&] { return engine->Connect(); }, "CSocketEngine.Connect"},
        {"Accept", [&] { return engine->Accept(1); }, "CSocketEngine.Accept"},
    };
    for (const Case& c : cases) {
        RaisedError e = c.call();
        EXPECT_EQ(e.number, 40020) << c.what;
        EXPECT_EQ(e.description, QStringLiteral("Invalid operation at current state")) << c.what;
        EXPECT_EQ(e.source, QString::fromLatin1(c.source)) << c.what;
    }
    // On UDP the destination may change at any time.
    EXPECT_FALSE(engine->SetRemoteHost(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(engine->SetRemotePort(7));
    ASSERT_FALSE(engine->CloseSck());
    SocketValue v;
    // After CloseSck a read gives 40006, unlike a read on an open engine with nothing waiting,
    // which succeeds.
    RaisedError e = engine->GetData(v);
    EXPECT_EQ(e.number, 40006);
    EXPECT_EQ(e.description,
              QStringLiteral(
                  "Wrong protocol or connection state for the requested transaction or request"));
    EXPECT_EQ(engine->PeekData(v).source, QStringLiteral("CSocketEngine.PeekData"));
}

TEST_F(UdpEngineTest, ArgumentErrors) {
    const QString outOfRange = QStringLiteral("The argument passed to a function was not in the "
                                              "correct format or in the specified range.");
    // 65536 is one above the largest port. Zero is accepted below, unlike in a TCP Connect.
    RaisedError e = engine->SetRemotePort(65536);
    EXPECT_EQ(e.number, 40014);
    EXPECT_EQ(e.description, outOfRange);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.RemotePort"));
    EXPECT_EQ(engine->SetLocalPort(-1).source, QStringLiteral("CSocketEngine.LocalPort"));
    EXPECT_FALSE(engine->SetRemotePort(0));
    // The arguments of Bind are reported with BindInternal as the source. A number out of range
    // gives 40014, and text that is no number gives 40018.
    e = engine->Bind(SocketValue::fromLong(70000));
    EXPECT_EQ(e.number, 40014);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.BindInternal"));
    e = engine->Bind(SocketValue(QStringLiteral("port")));
    EXPECT_EQ(e.number, 40018);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.BindInternal"));
    e = engine->Bind(std::nullopt, SocketValue(QStringLiteral("no-such-host.invalid")));
    EXPECT_EQ(e.number, 40014);
    EXPECT_EQ(e.description, QStringLiteral("Invalid argument"));
    EXPECT_EQ(engine->State(), sckClosed);
    e = engine->SendData(SocketValue());
    EXPECT_EQ(e.number, 40018);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.SendData"));
    // Port given as numeric text binds there.
    LoopbackPeer probe;
    const int port = probe.port();
    CSocketEngine clash;
    ASSERT_FALSE(clash.SetProtocol(sckUDPProtocol));
    // The peer already holds this port. Getting 10048 proves that the text was read as a number
    // and that the bind was really tried there.
    e = clash.Bind(SocketValue(QString::number(port)), SocketValue(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(e.number, 10048);
    EXPECT_EQ(e.description, QStringLiteral("Address already in use."));
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.BindInternal"));
}

TEST_F(UdpEngineTest, SendErrorRaisesErrorEventAndTheWayBackIsCloseAndBind) {
    MessageRecorder boxes;
    ASSERT_FALSE(engine->Bind());
    const int firstPort = engine->LocalPort();
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("127.0.0.1")));
    ASSERT_FALSE(engine->SetRemotePort(9));
    log.cancelDisplay = false;
    // Too large for one datagram: refused locally, nothing leaves the machine.
    ASSERT_FALSE(engine->SendData(QByteArray(70000, 'x')));
    ASSERT_EQ(log.errors, std::vector<int>{10040});
    EXPECT_EQ(log.errorSources[0], QStringLiteral("CSocketEngine.SendBufferedDataUDP"));
    EXPECT_EQ(engine->State(), sckError);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Message too long."));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("CSocketEngine.SendBufferedDataUDP"));

    // Without CloseSck the already bound socket is bound again, which fails.
    RaisedError e = engine->SendData(QStringLiteral("x"));
    EXPECT_EQ(e.number, 10022);
    EXPECT_EQ(e.description, QStringLiteral("Invalid argument."));
    EXPECT_EQ(engine->Bind().number, 40020);

    // With CancelDisplay no box; the client's way back gives a new port.
    log.cancelDisplay = true;
    // The condition is a double negative: it passes just when the number is 10022, the same
    // refusal as for the short text above, as the engine has not been closed yet.
    ASSERT_FALSE(engine->SendData(QByteArray(70000, 'x')).number != 10022);
    ASSERT_FALSE(engine->CloseSck());
    EXPECT_EQ(engine->State(), sckClosed);
    // CloseSck gives up the socket but keeps the remote host, the remote port and the protocol, so
    // a plain Bind is enough to go on.
    EXPECT_EQ(engine->RemoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(engine->RemotePort(), 9);
    EXPECT_EQ(engine->Protocol(), sckUDPProtocol);
    ASSERT_FALSE(engine->Bind());
    EXPECT_NE(engine->LocalPort(), 0);
    EXPECT_NE(engine->LocalPort(), firstPort);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(UdpEngineTest, ErrorNotificationAlwaysReports) {
    MessageRecorder boxes;
    ASSERT_FALSE(engine->Bind());
    // Feeds the notifications straight in, with the error number packed beside the event code. The
    // first one puts the engine into sckError, and the other three still have to be reported, so
    // the log ends up with 10054 four times.
    for (int code :
         {modSocketRouter::FdRead, modSocketRouter::FdWrite, modSocketRouter::FdClose, 4}) {
        engine->WndProc(0, modSocketRouter::SocketEventMessage, engine->SocketHandle(),
                        modSocketRouter::MakeSelectParam(code, 10054));
    }
    EXPECT_EQ(log.errors, std::vector<int>(4, 10054));
    EXPECT_EQ(log.errorSources.back(), QStringLiteral("CSocketEngine.PostSocket"));
    EXPECT_EQ(log.errorTexts.back(), QStringLiteral("Connection reset by peer."));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(engine->State(), sckError);
}

TEST_F(UdpEngineTest, ErrorHandlerMayCloseAndRebind) {
    ASSERT_FALSE(engine->Bind());
    // The handler runs inside SendData. The engine must not set sckError after the handler has
    // returned, or it would spoil the state of the fresh socket; the check for sckOpen below
    // covers this.
    engine->events.Error = [&](short, QString&, int, const QString&, const QString&, int,
                               bool& cancel) {
        cancel = true;
        EXPECT_FALSE(engine->CloseSck());
        EXPECT_FALSE(engine->Bind());
    };
    ASSERT_FALSE(engine->SetRemoteHost(QStringLiteral("127.0.0.1")));
    ASSERT_FALSE(engine->SetRemotePort(9));
    ASSERT_FALSE(engine->SendData(QByteArray(70000, 'x')));
    EXPECT_EQ(engine->State(), sckOpen);
    LoopbackPeer server;
    ASSERT_FALSE(engine->SetRemotePort(server.port()));
    ASSERT_FALSE(engine->SendData(QStringLiteral("after")));
    EXPECT_EQ(server.receive(), QByteArray("after"));
}

TEST_F(UdpEngineTest, CloseAndRebindAThousandTimesLeavesNoDescriptor) {
    ASSERT_FALSE(engine->Bind());
    ASSERT_FALSE(engine->CloseSck());
    // Counted after one bind and close, so that whatever is opened once and kept is in both
    // numbers.
    const int before = openDescriptors();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(engine->Bind());
        ASSERT_FALSE(engine->CloseSck());
    }
    EXPECT_EQ(openDescriptors(), before);
    // Closing without a socket changes nothing.
    ASSERT_FALSE(engine->CloseSck());
    EXPECT_EQ(engine->State(), sckClosed);
    EXPECT_EQ(engine->SocketHandle(), -1);
}

TEST_F(UdpEngineTest, UdpConnectOnlyBinds) {
    ASSERT_FALSE(
        engine->Connect(SocketValue(QStringLiteral("127.0.0.1")), SocketValue::fromLong(9)));
    // On UDP, Connect makes no connection: it stores the destination and binds, so the state is
    // sckOpen and not sckConnected.
    EXPECT_EQ(engine->State(), sckOpen);
    EXPECT_GT(engine->LocalPort(), 0);
    EXPECT_EQ(engine->RemotePort(), 9);
}

} // namespace
