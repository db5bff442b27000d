/*
 * Checks the TCP side of CSocketEngine over real loopback sockets: connecting, accepting, sending
 * both ways, closing and the error numbers on these paths. Each test starts with a listening
 * engine and an idle client engine; the listener's ConnectionRequest handler builds a third engine
 * that takes over the connection. Incoming connections and data reach the handlers while a test
 * pumps, and the test then compares what they recorded. Calls that fail at once return a
 * RaisedError, which counts as false on success, while later failures come through the Error
 * event.
 */
#include "netfixture.h"

#include "tests/support/messagerecorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening engine whose ConnectionRequest hands each connection to a new engine.
class TcpEngineTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        server = std::make_unique<CSocketEngine>();
        serverLog.attach(server->events);
        // Replaces the recorder that attach has just installed, so the handler has to log the id
        // itself. With acceptConnections off it returns without calling Accept and leaves the
        // connection to the engine.
        server->events.ConnectionRequest = [this](int id) {
            serverLog.requests.push_back(id);
            if (!acceptConnections)
                return;
            auto e = std::make_unique<CSocketEngine>();
            acceptedLog.attach(e->events);
            // The raw pointer stays good after e is moved into accepted, because the move hands
            // over ownership and leaves the engine where it is. Reading in each event collects the
            // stream in acceptedBytes, however it was split.
            e->events.DataArrival = [this, raw = e.get()](int n) {
                acceptedLog.dataArrivals.push_back(n);
                SocketValue v;
                EXPECT_FALSE(raw->GetData(v));
                acceptedBytes += v.bytes();
            };
            acceptResult = e->Accept(id);
            accepted = std::move(e);
        };
        ASSERT_FALSE(server->Listen());
        ASSERT_EQ(server->State(), sckListening);
        port = server->LocalPort();
        ASSERT_GT(port, 0);
        client = std::make_unique<CSocketEngine>();
        clientLog.attach(client->events);
    }
    // The engines are declared before the logs and would therefore be destroyed after them.
    // Resetting them here keeps handlers that point into the logs from outliving what they write
    // to.
    void TearDown() override {
        client.reset();
        accepted.reset();
        server.reset();
        NetFixture::TearDown();
    }

    // Returns false if Connect fails at once or if the two ends are not ready before the pump
    // times out. Both conditions are needed, as the client can be connected before the server has
    // handled the request. A test that connects again has to reset accepted first, or the old
    // engine would satisfy the wait.
    bool connectClient(const QString& host = QStringLiteral("127.0.0.1")) {
        if (client->Connect(SocketValue(host), SocketValue::fromLong(port)))
            return false;
        return pumpUntil([&] { return client->State() == sckConnected && accepted; });
    }

    std::unique_ptr<CSocketEngine> server, client, accepted;
    EventLog serverLog, clientLog, acceptedLog;
    QByteArray acceptedBytes;
    RaisedError acceptResult;
    bool acceptConnections = true;
    int port = 0;
};

TEST_F(TcpEngineTest, ConnectAcceptSendAndClose) {
    // Taken with the listener open and before the client connects. The count includes the entries
    // of the directory scan itself, which cancel out when two counts are compared.
    const int before = openDescriptors();
    ASSERT_TRUE(connectClient());
    EXPECT_FALSE(acceptResult);
    EXPECT_EQ(clientLog.connects, 1);
    EXPECT_EQ(client->RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client->RemotePort(), port);
    EXPECT_EQ(accepted->State(), sckConnected);
    EXPECT_EQ(accepted->RemotePort(), client->LocalPort());
    EXPECT_EQ(accepted->RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(accepted->LocalPort(), port);
    EXPECT_FALSE(modSocketRouter::AcceptHolderKnown(accepted->SocketHandle()));
    EXPECT_EQ(server->State(), sckListening);

    ASSERT_FALSE(client->SendData(QStringLiteral("hello")));
    ASSERT_FALSE(client->SendData(SocketValue::fromLong(7)));
    // Five bytes of text plus four for the 32-bit value make nine. TCP keeps no message borders,
    // so the wait is for the total.
    ASSERT_TRUE(pumpUntil([&] { return acceptedBytes.size() == 9; }));
    // The 7 travels as 07 00 00 00, lowest byte first. The explicit length keeps the zero bytes,
    // at which a plain C string would end.
    EXPECT_EQ(acceptedBytes, QByteArray("hello\x07\x00\x00\x00", 9));
    EXPECT_EQ(clientLog.sendCompletes, 2);

    QString reply;
    client->events.DataArrival = [&](int n) {
        EXPECT_EQ(client->BytesReceived(), n);
        EXPECT_FALSE(client->GetData(reply));
    };
    ASSERT_FALSE(accepted->SendData(QString::fromUtf8("ответ")));
    ASSERT_TRUE(pumpUntil([&] { return !reply.isEmpty(); }));
    EXPECT_EQ(reply, QString::fromUtf8("ответ"));

    ASSERT_FALSE(client->CloseSck());
    // The peer's close only moves the accepted engine to sckClosing. It still holds its descriptor
    // until its own CloseSck, without which the count below would be one too high.
    ASSERT_TRUE(pumpUntil([&] { return acceptedLog.closes == 1; }));
    EXPECT_EQ(accepted->State(), sckClosing);
    ASSERT_FALSE(accepted->CloseSck());
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(TcpEngineTest, ConnectByNameResolvesOffTheUserInterfaceThread) {
    ASSERT_FALSE(
        client->Connect(SocketValue(QStringLiteral("localhost")), SocketValue::fromLong(port)));
    EXPECT_EQ(client->State(), sckResolvingHost);
    ASSERT_TRUE(pumpUntil([&] { return client->State() == sckConnected && accepted; }));
    EXPECT_EQ(client->RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client->RemoteHost(), QStringLiteral("localhost"));
}

TEST_F(TcpEngineTest, AsynchronousConnectFailuresRaiseTheErrorEvent) {
    MessageRecorder boxes;
    // A name that does not resolve.
    ASSERT_FALSE(client->Connect(SocketValue(QStringLiteral("nowhere.invalid")),
                                 SocketValue::fromLong(port)));
    ASSERT_TRUE(pumpUntil([&] { return !clientLog.errors.empty(); }));
    EXPECT_EQ(clientLog.errors, std::vector<int>{11001});
    EXPECT_EQ(clientLog.errorTexts[0], QStringLiteral("Host not found."));
    EXPECT_EQ(clientLog.errorSources[0], QStringLiteral("CSocketEngine.ConnectToIP"));
    EXPECT_EQ(client->State(), sckError);
    // After an error the engine refuses a new Connect with 40020 until CloseSck has been called.
    EXPECT_EQ(client->Connect().number, 40020);
    ASSERT_FALSE(client->CloseSck());

    // A port where nobody listens (held by a socket that does not listen).
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the system pick a free one, and keeping the socket open stops anyone
    // else from listening there during the test.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len);
    ASSERT_FALSE(client->Connect(SocketValue(QStringLiteral("127.0.0.1")),
                                 SocketValue::fromLong(ntohs(sa.sin_port))));
    ASSERT_TRUE(pumpUntil([&] { return clientLog.errors.size() == 2; }));
    EXPECT_EQ(clientLog.errors[1], 10061);
    EXPECT_EQ(clientLog.errorTexts[1], QStringLiteral("Connection refused."));
    EXPECT_EQ(clientLog.errorSources[1], QStringLiteral("CSocketEngine.PostSocket"));
    pumpFor(30);
    EXPECT_EQ(clientLog.errors.size(), 2u) << "one failure, one report";
    EXPECT_TRUE(boxes.shown.empty());
    ::close(holder);
}

TEST_F(TcpEngineTest, PeerResetRaisesTheErrorEvent) {
    int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(raw, 1), 0);
    socklen_t len = sizeof sa;
    ::getsockname(raw, reinterpret_cast<sockaddr*>(&sa), &len);
    ASSERT_FALSE(client->Connect(SocketValue(QStringLiteral("127.0.0.1")),
                                 SocketValue::fromLong(ntohs(sa.sin_port))));
    // The kernel completes the handshake for a listening socket by itself, so the client is
    // connected before accept is called below.
    ASSERT_TRUE(pumpUntil([&] { return client->State() == sckConnected; }));
    int peer = ::accept(raw, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Linger switched on with a time of zero makes close send a reset instead of an orderly end of
    // stream. After an ordinary close the client would get CloseSck and not error 10054.
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
    ASSERT_TRUE(pumpUntil([&] { return !clientLog.errors.empty(); }));
    EXPECT_EQ(clientLog.errors[0], 10054);
    EXPECT_EQ(clientLog.errorTexts[0], QStringLiteral("Connection reset by peer."));
    EXPECT_EQ(client->State(), sckError);
    ASSERT_FALSE(client->CloseSck());
    ::close(raw);
}

TEST_F(TcpEngineTest, UnacceptedConnectionIsClosed) {
    acceptConnections = false;
    ASSERT_FALSE(
        client->Connect(SocketValue(QStringLiteral("127.0.0.1")), SocketValue::fromLong(port)));
    // The handler did not call Accept, so the pending socket is closed on the server side and the
    // client sees an ordinary close.
    ASSERT_TRUE(pumpUntil([&] { return clientLog.closes == 1; }));
    ASSERT_EQ(serverLog.requests.size(), 1u);
    EXPECT_FALSE(modSocketRouter::AcceptHolderKnown(serverLog.requests[0]));
    // Descriptor numbers are reused, so the router may know the old id again, but only as the
    // handle of the client or the server.
    EXPECT_FALSE(modSocketRouter::SocketKnown(serverLog.requests[0]) &&
                 serverLog.requests[0] != client->SocketHandle() &&
                 serverLog.requests[0] != server->SocketHandle());
    EXPECT_EQ(client->State(), sckClosing);
    // The listening engine's remote fields are put back after the request.
    EXPECT_EQ(server->RemotePort(), 0);
    EXPECT_TRUE(server->RemoteHostIP().isEmpty());
}

TEST_F(TcpEngineTest, LargeSendGoesOutInPiecesWithProgress) {
    ASSERT_TRUE(connectClient());
    const QByteArray payload(8 * 1024 * 1024, 'q');
    ASSERT_FALSE(client->SendData(payload));
    ASSERT_TRUE(pumpUntil([&] { return acceptedBytes.size() == payload.size(); }, 10000));
    EXPECT_EQ(acceptedBytes, payload);
    EXPECT_EQ(clientLog.sendCompletes, 1);
    ASSERT_FALSE(clientLog.progress.empty());
    // Each flush reports what it sent and what is still buffered; together they sent it all,
    // and the socket had to be waited for at least once.
    qint64 total = 0;
    // Counts the flushes that left something in the buffer. A value above zero proves that the
    // payload did not fit the socket in one go.
    int waits = 0;
    int lastRemaining = int(payload.size());
    for (auto& [sent, remaining] : clientLog.progress) {
        EXPECT_GT(sent, 0);
        EXPECT_LE(remaining, lastRemaining);
        lastRemaining = remaining;
        total += sent;
        waits += remaining > 0;
    }
    EXPECT_EQ(total, payload.size());
    EXPECT_GT(waits, 0);
    EXPECT_EQ(clientLog.progress.back().second, 0);
}

TEST_F(TcpEngineTest, TcpArgumentAndStateErrors) {
    const QString outOfRange = QStringLiteral("The argument passed to a function was not in the "
                                              "correct format or in the specified range.");
    RaisedError e =
        client->Connect(SocketValue(QStringLiteral("127.0.0.1")), SocketValue::fromLong(0));
    EXPECT_EQ(e.number, 40014);
    EXPECT_EQ(e.description, outOfRange);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.Connect"));
    e = client->Connect(SocketValue(QStringLiteral("127.0.0.1")),
                        SocketValue(QStringLiteral("http")));
    EXPECT_EQ(e.number, 40018);
    e = client->SendData(QStringLiteral("early"));
    EXPECT_EQ(e.number, 40006);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.SendData"));
    SocketValue v;
    EXPECT_EQ(client->GetData(v).number, 40006);

    struct Case {
        const char* what;
        std::function<RaisedError()> call;
        const char* source;
    };
    const Case cases[] = {
        {"RemoteHost", [&] { return server->SetRemoteHost(QStringLiteral("x")); },
         "CSocketEngine.RemoteHost"},
        {"RemotePort", [&] { return server->SetRemotePort(1); }, "CSocketEngine.RemotePort"},
        {"Listen", [&] { return server->Listen(); }, "CSocketEngine.Listen"},
        {"Connect", [&] { return server->Connect(); }, "CSocketEngine.Connect"},
        {"Bind", [&] { return server->Bind(); }, "CSocketEngine.Bind"},
        {"Accept", [&] { return server->Accept(5); }, "CSocketEngine.Accept"},
    };
    // Each refusal leaves the server listening for the next case. Accept(5) gives 40020 because of
    // the state, while the closed engine below gets 40006 for a foreign handle.
    for (const Case& c : cases) {
        RaisedError r = c.call();
        EXPECT_EQ(r.number, 40020) << c.what;
        EXPECT_EQ(r.source, QString::fromLatin1(c.source)) << c.what;
    }
    // A socket that belongs to another engine cannot be accepted.
    CSocketEngine thief;
    e = thief.Accept(server->SocketHandle());
    EXPECT_EQ(e.number, 40006);
    EXPECT_EQ(e.source, QStringLiteral("CSocketEngine.Accept"));
    EXPECT_EQ(thief.SocketHandle(), -1);
}

TEST_F(TcpEngineTest, ConnectAndCloseManyTimesLeavesNoDescriptor) {
    ASSERT_TRUE(connectClient());
    ASSERT_FALSE(client->CloseSck());
    // connectClient waits for a non-null accepted, so the old engine has to go before each new
    // round. It also still holds the descriptor of its side.
    accepted.reset();
    const int before = openDescriptors();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(connectClient()) << i;
        ASSERT_FALSE(client->CloseSck());
        accepted.reset();
    }
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
