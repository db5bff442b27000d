#include "netfixture.h"

#include "net/socketrouter.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cerrno>
#include <netdb.h>

namespace {

using namespace modSocketRouter;

TEST(WinsockErrorText, WholeTableAndUnknownNumbers) {
    const std::pair<int, const char*> table[] = {
        {10004, "Interrupted function call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10065, "No route to host."},
        {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
    };
    for (auto& [number, text] : table)
        EXPECT_EQ(WinsockErrorText(number), QString::fromLatin1(text)) << number;
    for (int other : {0, 7, 10000, 10059, 10064, 40006, -1})
        EXPECT_EQ(WinsockErrorText(other), QStringLiteral("Unknown error.")) << other;
}

TEST(WinsockErrorText, SystemErrorsMapOntoWinsockNumbers) {
    const std::pair<int, int> table[] = {
        {ECONNREFUSED, 10061}, {EADDRINUSE, 10048},   {EMSGSIZE, 10040},   {EINVAL, 10022},
        {EAGAIN, 10035},       {EINPROGRESS, 10036},  {ECONNRESET, 10054}, {EADDRNOTAVAIL, 10049},
        {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065}, {ETIMEDOUT, 10060},  {EMFILE, 10024},
        {EACCES, 10013},       {ENOTSOCK, 10038},     {ENOTCONN, 10057},   {EAFNOSUPPORT, 10047},
        {ENOBUFS, 10055},      {EPIPE, 10058},
    };
    for (auto& [err, number] : table)
        EXPECT_EQ(WinsockErrorFromErrno(err), number) << err;
    EXPECT_EQ(WinsockErrorFromLookup(EAI_NONAME), 11001);
    EXPECT_EQ(WinsockErrorFromLookup(EAI_AGAIN), 11002);
    EXPECT_EQ(WinsockErrorFromLookup(EAI_FAIL), 11003);
}

// A backend that counts its start-ups and can be told to fail each step.
struct Faults {
    int starts = 0;
    int stops = 0;
    int startError = 0;
    int stopError = 0;
    bool openFails = false;
    bool closeFails = false;
    bool watchFails = false;
    int opens = 0;
    int closes = 0;
};

class FaultyBackend : public PollBackend {
public:
    explicit FaultyBackend(Faults& f) : m_f(f) {}
    int start() override {
        ++m_f.starts;
        return m_f.startError ? m_f.startError : PollBackend::start();
    }
    int stop() override {
        ++m_f.stops;
        return m_f.stopError;
    }
    bool openChannel() override {
        ++m_f.opens;
        return !m_f.openFails;
    }
    bool closeChannel() override {
        ++m_f.closes;
        return !m_f.closeFails;
    }
    bool watch(int fd) override { return !m_f.watchFails && PollBackend::watch(fd); }

private:
    Faults& m_f;
};

class RouterTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        m_previous = SetBackendFactory([this] { return std::make_unique<FaultyBackend>(faults); });
    }
    void TearDown() override {
        SetBackendFactory(m_previous);
        NetFixture::TearDown();
    }
    Faults faults;
    BackendFactory m_previous;
};

TEST_F(RouterTest, EnginesCreatedAndDestroyedInTurnStartAndStopOnce) {
    {
        CSocketEngine a;
        EXPECT_TRUE(Started());
        {
            CSocketEngine b;
            EXPECT_EQ(EngineCount(), 2);
        }
        CSocketEngine c;
        EXPECT_EQ(EngineCount(), 2);
    }
    EXPECT_FALSE(Started());
    EXPECT_EQ(faults.starts, 1);
    EXPECT_EQ(faults.stops, 1);
}

TEST_F(RouterTest, FreedRouteSlotIsReusedAndChannelLivesWithTheSockets) {
    CSocketEngine a, b, c;
    for (CSocketEngine* e : {&a, &b, &c})
        ASSERT_FALSE(e->SetProtocol(sckUDPProtocol));
    ASSERT_FALSE(a.Bind());
    ASSERT_FALSE(b.Bind());
    EXPECT_TRUE(ChannelOpen());
    EXPECT_EQ(SocketRouteSlots(), 2);
    const int slotOfA = SocketRouteSlotOf(a.SocketHandle());
    ASSERT_FALSE(a.CloseSck());
    ASSERT_FALSE(c.Bind());
    EXPECT_EQ(SocketRouteSlots(), 2);
    EXPECT_EQ(SocketRouteSlotOf(c.SocketHandle()), slotOfA);

    ASSERT_FALSE(b.CloseSck());
    ASSERT_FALSE(c.CloseSck());
    EXPECT_FALSE(ChannelOpen());
    EXPECT_EQ(SocketRouteSlots(), 0);
    ASSERT_FALSE(a.Bind());
    EXPECT_TRUE(ChannelOpen());
    EXPECT_EQ(faults.opens, 2);
    EXPECT_EQ(faults.closes, 1);
}

TEST_F(RouterTest, NotificationForForgottenSocketReachesNobody) {
    CSocketEngine keep, gone;
    EventLog keepLog, goneLog;
    keepLog.attach(keep.events);
    goneLog.attach(gone.events);
    ASSERT_FALSE(keep.SetProtocol(sckUDPProtocol));
    ASSERT_FALSE(gone.SetProtocol(sckUDPProtocol));
    ASSERT_FALSE(keep.Bind());
    ASSERT_FALSE(gone.Bind());
    const int handle = gone.SocketHandle();
    // While registered, an error notification reaches the engine...
    Dispatch(SocketEventMessage, keep.SocketHandle(), MakeSelectParam(FdRead, 10054));
    EXPECT_EQ(keepLog.errors, std::vector<int>{10054});
    // ...once forgotten, the same notification is dropped.
    ASSERT_FALSE(gone.CloseSck());
    EXPECT_EQ(Dispatch(SocketEventMessage, handle, MakeSelectParam(FdRead, 10054)), 0);
    EXPECT_TRUE(goneLog.errors.empty());
    EXPECT_EQ(gone.State(), sckClosed);
}

TEST_F(RouterTest, StartUpAndShutDownFailuresAreRaised) {
    faults.startError = 10091;
    {
        CSocketEngine e;
        EXPECT_EQ(e.CreationError().number, 10091);
        EXPECT_EQ(e.CreationError().description,
                  QStringLiteral("Network subsystem is unavailable."));
        EXPECT_EQ(e.CreationError().source, QStringLiteral("modSocketRouter.InitiateProcesses"));
        EXPECT_FALSE(Started());
    }
    faults.startError = 0;
    ASSERT_FALSE(InitiateProcesses());
    faults.stopError = 10093;
    NetError err = FinalizeProcesses();
    EXPECT_EQ(err.number, 10093);
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.FinalizeProcesses"));
    EXPECT_TRUE(Started()); // the failed clean-up leaves the router running
    faults.stopError = 0;
    { CSocketEngine again; }
    EXPECT_FALSE(Started());
}

TEST_F(RouterTest, RegistrationFailuresAreRaisedToTheCaller) {
    CSocketEngine e;
    ASSERT_FALSE(e.SetProtocol(sckUDPProtocol));
    faults.openFails = true;
    NetError err = e.Bind();
    EXPECT_EQ(err.number, 7);
    EXPECT_EQ(err.description, QStringLiteral("Out of memory"));
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.RegisterSocket"));
    ASSERT_FALSE(e.CloseSck());
    faults.openFails = false;
    faults.watchFails = true;
    err = e.Bind();
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.RegisterSocket"));
    EXPECT_EQ(err.number, 10055);
    ASSERT_FALSE(e.CloseSck());
    faults.watchFails = false;
    ASSERT_FALSE(e.Bind());
    faults.closeFails = true;
    err = e.CloseSck();
    EXPECT_EQ(err.number, 7);
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.DestroyWinsockMessageWindow"));
}

TEST_F(RouterTest, CancelledLookupNeverReachesItsEngine) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> asked{0};
    HostResolver previous = SetHostResolver([&](const QString&) {
        ++asked;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        return HostLookupResult{0, htonl(INADDR_LOOPBACK)};
    });
    CSocketEngine e;
    EventLog log;
    log.attach(e.events);
    ASSERT_FALSE(
        e.Connect(SocketValue(QStringLiteral("server.example")), SocketValue::fromLong(9)));
    EXPECT_EQ(e.State(), sckResolvingHost);
    ASSERT_FALSE(e.CloseSck());
    const int handledBefore = LookupCompletionsHandled();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(pumpUntil([&] { return LookupCompletionsHandled() == handledBefore + 1; }));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(e.State(), sckClosed);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(log.connects, 0);
    SetHostResolver(previous);
}

} // namespace
