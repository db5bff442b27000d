/*
 * Drives socket engines over a poll backend whose steps can be made to fail, and checks what the
 * routing layer shares between them. The fixture installs a backend factory bound to one Faults
 * record; engines then start the backend, open the notification channel and take route slots while
 * the record counts the attempts. A test switches a failure on, makes the engine call that reaches
 * the failing step, and reads the number, description and source of the error that comes back. A
 * notification and a host lookup are also delivered after their socket was closed, to show that
 * they reach no engine.
 */
#include "netfixture.h"

#include "net/hostlookup.h"
#include "net/socketrouter.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using namespace modSocketRouter;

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

// Start, stop, open and close are counted before their result is decided, so failed attempts are
// in the totals too. Only start() and watch() go on to PollBackend when no fault is set; stop(),
// openChannel() and closeChannel() answer from the record alone.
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
        // The factory captures this fixture, so TearDown() has to put the previous one back before
        // the fixture goes away.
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
        // The engine count goes 1, 2, back to 1 when b ends, then 2 with c. It reaches zero only
        // at the outer brace, hence a single start and a single stop.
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
    // A raised error tests true, so ASSERT_FALSE around an engine call means that the call
    // succeeded.
    for (CSocketEngine* e : {&a, &b, &c})
        ASSERT_FALSE(e->SetProtocol(sckUDPProtocol));
    ASSERT_FALSE(a.Bind());
    ASSERT_FALSE(b.Bind());
    EXPECT_TRUE(ChannelOpen());
    EXPECT_EQ(SocketRouteSlots(), 2);
    // Slot a holds until it closes; c, bound afterwards, must get the same one, so the table stays
    // at two slots instead of growing to three.
    const int slotOfA = SocketRouteSlotOf(a.SocketHandle());
    ASSERT_FALSE(a.CloseSck());
    ASSERT_FALSE(c.Bind());
    EXPECT_EQ(SocketRouteSlots(), 2);
    EXPECT_EQ(SocketRouteSlotOf(c.SocketHandle()), slotOfA);

    ASSERT_FALSE(b.CloseSck());
    ASSERT_FALSE(c.CloseSck());
    // With the last socket gone the channel closes and the table empties. Binding a again opens
    // the channel a second time, which makes two opens against one close.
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
    // Kept now because the number is needed after the socket has been closed.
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
    // No engine exists here, so start-up and shut-down are called directly and their errors come
    // back as return values.
    ASSERT_FALSE(InitiateProcesses());
    faults.stopError = 10093;
    RaisedError err = FinalizeProcesses();
    EXPECT_EQ(err.number, 10093);
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.FinalizeProcesses"));
    EXPECT_TRUE(Started()); // the failed clean-up leaves the router running
    // Creating and destroying an engine runs the shut-down once more, and with the fault cleared
    // it succeeds.
    faults.stopError = 0;
    { CSocketEngine again; }
    EXPECT_FALSE(Started());
}

TEST_F(RouterTest, RegistrationFailuresAreRaisedToTheCaller) {
    CSocketEngine e;
    ASSERT_FALSE(e.SetProtocol(sckUDPProtocol));
    faults.openFails = true;
    RaisedError err = e.Bind();
    EXPECT_EQ(err.number, 7);
    EXPECT_EQ(err.description, QStringLiteral("Out of memory"));
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.RegisterSocket"));
    // Closing between the attempts brings the engine back to a state from which it can bind again.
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
    // This is the last registered socket, so closing it also closes the channel, and the failure
    // of that step surfaces from CloseSck().
    err = e.CloseSck();
    EXPECT_EQ(err.number, 7);
    EXPECT_EQ(err.source, QStringLiteral("modSocketRouter.DestroyWinsockMessageWindow"));
}

TEST_F(RouterTest, CancelledLookupNeverReachesItsEngine) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> asked{0};
    // The resolver blocks until release is set, which keeps the lookup pending while the test
    // cancels it. It uses the test's locals by reference, so the test has to see the completion
    // before it returns.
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
    // The wait below ends when one more completion has been handled, which is the abandoned
    // lookup. Without that wait the checks after it could pass merely because nothing had arrived
    // yet.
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
