// The client against a real station over loopback, on ephemeral ports.
#include "app/clientsetup.h"
#include "client/ctltemper.h"
#include "client/netclientsocket.h"
#include "core/programstate.h"
#include "platform/registry.h"
#include "station/stationcore.h"
#include "tests/client/posixudpsocket.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/manualtime.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/pollbackend.h"
#include "tests/support/tempfolder.h"

#include <QElapsedTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The program's socket control, its notifications driven by a poll() pump instead of an event
// loop, and names resolved without DNS.
struct NetTransport {
    std::unique_ptr<ClientSocket> make() { return std::make_unique<NetClientSocket>(); }
    bool pumpOnce(int timeoutMs) { return PollNetwork::pumpOnce(timeoutMs); }
    PollNetwork m_network;
};

// The plain POSIX socket of the tests.
struct PosixTransport {
    std::unique_ptr<ClientSocket> make() {
        auto socket = std::make_unique<PosixUdpSocket>();
        m_socket = socket.get();
        return socket;
    }
    bool pumpOnce(int timeoutMs) { return m_socket->pump(timeoutMs); }
    PosixUdpSocket* m_socket = nullptr;
};

template <typename Transport>
class LoopbackTest : public ::testing::Test {
protected:
    LoopbackTest() { SetUserConfigFolder(m_config.path()); }
    ~LoopbackTest() override { SetUserConfigFolder(QString()); }

    void makeClient(const QString& addresses) {
        auto socket = transport.make();
        ws = socket.get();
        client =
            std::make_unique<ctlTemper>(std::move(socket), time, AppInfo::forFolder(m_app.path()));
        client->setProgramStarter([this](const QString& program, const QStringList& args) {
            started.push_back(QStringList{program} + args);
            return true;
        });
        QObject::connect(client.get(), &ctlTemper::TemperReceive,
                         [this](double t, const QDateTime&) { readings.push_back(t); });
        QObject::connect(client.get(), &ctlTemper::ReceiveData, [this](const QString& s) {
            messages.push_back(s);
            templateAnswer.answer(*client, s, [] { return QStringLiteral("Zq1(template)"); });
        });
        client->overrideProviderAddresses(1, addresses);
        ChangeZapros(*client, ProgramTagForVersion(2, 4), LabelState{});
        ASSERT_FALSE(ConfigureAndStartClient(*client, 1, true));
    }

    /// Delivers what arrives until `condition` holds or `timeoutMs` passed; answers whether it
    /// held.
    template <typename Condition>
    bool pumpUntil(Condition condition, int timeoutMs) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < timeoutMs)
            transport.pumpOnce(10);
        return condition();
    }

    /// Delivers what arrives until a datagram reached the client or `timeoutMs` passed; answers
    /// whether one came. One pump may deliver more than one datagram.
    bool pump(int timeoutMs) {
        const qint32 before = client->StatIn();
        return pumpUntil([&] { return client->StatIn() != before; }, timeoutMs);
    }

    Transport transport;
    TempFolder m_config;
    TempFolder m_app;
    ManualTimeSource time;
    TemplateRequestAnswer templateAnswer{time};
    ClientSocket* ws = nullptr;
    std::unique_ptr<ctlTemper> client;
    std::vector<double> readings;
    std::vector<QString> messages;
    std::vector<QStringList> started;
};

using Transports = ::testing::Types<NetTransport, PosixTransport>;
TYPED_TEST_SUITE(LoopbackTest, Transports);

Station::Options stationOptions() {
    Station::Options o;
    o.port = 0;
    o.source = TemperatureSource::fixed(-5.3);
    o.version = "2.5";
    o.messageDelayMs = 500; // later than the version query even on a loaded machine
    return o;
}

TYPED_TEST(LoopbackTest, PollReadingVersionAndTemplateRequest) {
    Station::Options options = stationOptions();
    options.message = "Zq1(";
    Station station(options);
    ASSERT_TRUE(station.open());
    this->m_app.write("VerShow.dll", "");
    this->makeClient(QStringLiteral("localhost:%1").arg(station.port()));

    const auto poll = station.serveOnce(2000);
    ASSERT_TRUE(poll);
    EXPECT_TRUE(poll->contains("poll QvelA_204_C111 (size>130 shown temp;")) << poll->toStdString();
    ASSERT_TRUE(this->pump(2000));
    ASSERT_EQ(this->readings.size(), 1u);
    EXPECT_DOUBLE_EQ(this->readings[0], -5.3);
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper"),
              QStringLiteral("-5.3"));

    const auto query = station.serveOnce(2000); // the version query followed the reading
    ASSERT_TRUE(query);
    EXPECT_TRUE(query->contains("version query \\x01 -> \"2.5\"")) << query->toStdString();
    ASSERT_TRUE(this->pump(2000));
    EXPECT_EQ(this->started,
              std::vector<QStringList>({{this->m_app.file("VerShow.dll"), "/v2.05"}}));

    const auto asked = station.serveOnce(2000); // the delayed template request
    ASSERT_TRUE(asked);
    ASSERT_TRUE(this->pump(2000));
    EXPECT_EQ(this->messages, std::vector<QString>({QStringLiteral("Zq1(")}));
    const auto answer = station.serveOnce(2000);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("message \"Zq1(template)\"")) << answer->toStdString();
    EXPECT_EQ(this->client->StatIn(), 3);
}

// Sends `text` to the client's port from a socket of its own on `from` (any 127.x address).
void sendFrom(const char* from, int clientPort, const QByteArray& text, int times = 1) {
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, from, &local.sin_addr), 1);
    ASSERT_EQ(::bind(sender, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(clientPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < times; ++i)
        ::sendto(sender, text.constData(), static_cast<size_t>(text.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(sender);
}

TYPED_TEST(LoopbackTest, ReadingsFromTheServersAddressOnlyFromAnyPort) {
    Station station(stationOptions());
    ASSERT_TRUE(station.open());
    this->makeClient(QStringLiteral("127.0.0.1:%1,127.0.0.1:%1").arg(station.port()));
    ASSERT_TRUE(station.serveOnce(2000)); // the poll; its answer waits on the client's socket
    ASSERT_TRUE(this->pump(2000));
    ASSERT_EQ(this->readings.size(), 1u);

    // A stranger on another address sends a reading to the client's port: counted, dropped.
    sendFrom("127.0.0.3", this->ws->LocalPort(), "24.10.2012 18:33 45.0");
    ASSERT_TRUE(this->pump(2000));
    EXPECT_EQ(this->readings.size(), 1u);
    EXPECT_DOUBLE_EQ(this->client->valTemper(), -5.3);
    EXPECT_EQ(this->client->StatIn(), 2);

    // The server's address from another socket is the server.
    sendFrom("127.0.0.1", this->ws->LocalPort(), "24.10.2012 18:34 7.5");
    ASSERT_TRUE(this->pump(2000));
    ASSERT_EQ(this->readings.size(), 2u);
    EXPECT_DOUBLE_EQ(this->readings[1], 7.5);
    EXPECT_EQ(this->client->StatIn(), 3);
}

TYPED_TEST(LoopbackTest, LateReplyOfTheFirstAddressAfterTheRotationIsShown) {
    Station::Options first = stationOptions();
    first.source = TemperatureSource::fixed(3.5);
    Station::Options second = stationOptions();
    second.host = QStringLiteral("127.0.0.2");
    Station one(first);
    Station two(second);
    ASSERT_TRUE(one.open());
    ASSERT_TRUE(two.open());
    this->makeClient(QStringLiteral("127.0.0.1:%1,127.0.0.2:%2").arg(one.port()).arg(two.port()));
    this->time.advance(2000); // no answer yet: the request goes to the second address
    EXPECT_EQ(this->client->providers()[1].AddrIndex, 1);
    ASSERT_TRUE(one.serveOnce(2000)); // the first server answers its request now
    ASSERT_TRUE(this->pump(2000));
    ASSERT_EQ(this->readings.size(), 1u);
    EXPECT_DOUBLE_EQ(this->readings[0], 3.5);
    EXPECT_EQ(this->client->providers()[1].AddrIndex, 0);
    this->time.advance(2000); // answered: no further rotation
    EXPECT_EQ(this->client->providers()[1].AddrIndex, 0);
    ASSERT_TRUE(one.serveOnce(2000)); // the version query that followed the reading
    this->time.advance(20000);        // the next poll goes to the first server again
    const auto next = one.serveOnce(2000);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->contains("poll QvelA_204_C111")) << next->toStdString();
}

TYPED_TEST(LoopbackTest, UnsolicitedVersionRepliesStartNoNoticeAndAFloodOnlyOne) {
    LoopbackPeer server; // answers what the test says
    ASSERT_TRUE(server.isOpen());
    this->m_app.write("VerShow.dll", "");
    this->makeClient(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    auto pumpAll = [&](qint32 statIn) {
        return this->pumpUntil([&] { return this->client->StatIn() >= statIn; }, 5000) &&
               this->client->StatIn() == statIn;
    };

    ASSERT_TRUE(server.receive().startsWith("tx")); // the poll
    server.answer("2.5", 200);                      // no version query was sent
    ASSERT_TRUE(pumpAll(200));
    EXPECT_TRUE(this->started.empty());

    server.answer("24.10.2012 18:33 -5.3");
    ASSERT_TRUE(pumpAll(201));
    ASSERT_EQ(server.receive(), QByteArray("v\x01")); // the reading sent the version query
    server.answer("2.5", 200);
    ASSERT_TRUE(pumpAll(401));
    EXPECT_EQ(this->started,
              std::vector<QStringList>({{this->m_app.file("VerShow.dll"), "/v2.05"}}));
}

TYPED_TEST(LoopbackTest, StoppedStationLeavesTheLastReadingAndRotates) {
    int port = 0;
    {
        Station station(stationOptions());
        ASSERT_TRUE(station.open());
        port = station.port();
        this->makeClient(QStringLiteral("127.0.0.1:%1,localhost:%1").arg(port));
        ASSERT_TRUE(station.serveOnce(2000));
        ASSERT_TRUE(this->pump(2000));
    }
    // The station is gone: requests go unanswered, the client moves on to the next address.
    this->time.advance(20000);
    this->time.advance(2000);
    EXPECT_EQ(this->client->providers()[1].AddrIndex, 1);
    EXPECT_EQ(this->readings.size(), 1u);
    EXPECT_DOUBLE_EQ(this->client->valTemper(), -5.3);
}

TYPED_TEST(LoopbackTest, StationProgramAnswersOverLoopback) {
    QProcess station;
    // The station's configuration and status file in a folder of the test's, not the user's.
    TempFolder home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.file(QStringLiteral("state")));
    station.setProcessEnvironment(env);
    station.start(QStringLiteral(QUILLON_STATION_EXE),
                  {"--bind", "127.0.0.1:0", "--temp", "21.5", "--count", "2"});
    ASSERT_TRUE(station.waitForStarted(5000));
    ASSERT_TRUE(station.waitForReadyRead(5000));
    const QString banner = QString::fromUtf8(station.readLine()).trimmed();
    const int port = banner.section(u':', -1).toInt();
    ASSERT_GT(port, 0) << banner.toStdString();

    this->makeClient(QStringLiteral("127.0.0.1:%1").arg(port));
    // The station runs on its own: its reply to the version query that the reading sends may
    // arrive within the same pump as the reading itself.
    ASSERT_TRUE(this->pumpUntil([&] { return this->client->StatIn() >= 2; }, 5000))
        << "replies received: " << this->client->StatIn();
    EXPECT_EQ(this->client->StatIn(), 2);
    ASSERT_EQ(this->readings.size(), 1u);
    EXPECT_DOUBLE_EQ(this->readings[0], 21.5);
    EXPECT_TRUE(this->started.empty()); // the version reply "2.4": not newer
    ASSERT_TRUE(station.waitForFinished(5000));
    const QString log = QString::fromUtf8(station.readAll());
    EXPECT_TRUE(log.contains("poll QvelA_204_C111")) << log.toStdString();
    EXPECT_TRUE(log.contains("-> \"") && log.contains(" 21.5\"")) << log.toStdString();
}

// The real socket control when the process has no file descriptor left: the socket cannot be
// created, which the user is told, and the start fails.
TEST(SocketCreation, FailureReachesTheBoxAndTheCaller) {
    PollNetwork network;
    TempFolder config;
    TempFolder app;
    SetUserConfigFolder(config.path());
    ManualTimeSource time;
    ctlTemper client(std::make_unique<NetClientSocket>(), time, AppInfo::forFolder(app.path()));
    // Should the socket be made after all, its first poll goes to loopback, whatever servers
    // the build has built in.
    client.overrideProviderAddresses(0, QStringLiteral("127.0.0.1:9"));
    MessageRecorder boxes;

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; held.size() < 256 && (fd = ::dup(0)) >= 0;)
        held.push_back(fd);
    const RaisedError e = client.BeginStart();
    for (int fd : held)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(e.number, 10024) << e.description.toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Ошибка загрузки формы..."));
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("Номер: 10024\r\n")));
    SetUserConfigFolder(QString());
}

} // namespace
