/*
 * Connects the operating system's level-triggered readiness and the lookup worker's results to the
 * engines that own the handles. A backend calls SocketReady, which consults the socket's watch,
 * settles its flags and sends one event code through Dispatch to the owner's WndProc; finished
 * lookups take the same last step from DeliverLookupCompletions. Everything shares one
 * process-wide state, brought up by the first engine and torn down by the last, so registration
 * and lookups need a prior successful InitiateProcesses. Handlers run inside Dispatch and may
 * re-enter the router, which is why state is updated before dispatching.
 */
#include "net/socketrouter.h"

#include "net/hostlookup.h"
#include "net/notifybackend.h"
#include "net/socketengine.h"
#include "net/winsockerrors.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace modSocketRouter {
namespace {

// A handle of -1 marks a free slot, so assigning a default Route releases an entry without
// shifting the others.
struct Route {
    int handle = -1;
    CSocketEngine* owner = nullptr;
};

// `area` points into the owner's storage and is not owned here; the route must be forgotten before
// that storage goes away.
struct LookupRoute {
    int handle = -1;
    CSocketEngine* owner = nullptr;
    QByteArray* area = nullptr;
};

// What the router knows about one watched descriptor, to turn level readiness into the
// one-shot notifications the engine was written for.
struct Watch {
    // Tells this watch from a later one whose socket was given the same descriptor number.
    quint64 id = 0;
    bool datagram = false;
    bool readArmed = false; // streams read only once connected or listening
    bool readBusy = false;  // read/accept signalled; waiting for the owner to receive
    bool dead = false;      // the peer closed; nothing more to read
    // While set, write readiness means the connect has finished and reads are held back.
    bool connectPending = false;
    bool writeWanted = false;
};

struct RouterState {
    int engineCount = 0;
    bool started = false;
    bool channelOpen = false;
    std::unique_ptr<NotificationBackend> backend;
    // Outlives a shutdown; when empty, start-up uses the Qt notifier backend.
    BackendFactory factory;
    std::map<int, CSocketEngine*> registry; // present while at least one socket is registered
    // Owns the holders, keyed by the accepted descriptor.
    std::map<int, std::unique_ptr<CSocketEngine>> acceptHolders;
    std::vector<Route> socketRoutes;
    std::vector<LookupRoute> lookupRoutes;
    std::map<int, Watch> watches;
    quint64 nextWatchId = 1;
    int nextLookupHandle = 0;
    int lookupsHandled = 0;
};

RouterState& state() {
    static RouterState s;
    return s;
}

RaisedError raise(int number, const QString& description, const char* source) {
    return RaisedError{number, description, QString::fromLatin1(source)};
}

RaisedError raiseWinsock(int number, const char* source) {
    return raise(number, WinsockErrorText(number), source);
}

// Recomputes both interests from the flags, so call it after each flag change. A connecting stream
// gives read=false, write=true; once connected, readArmed is set and connectPending cleared,
// giving read=true, write=false.
void applyInterest(int fd, const Watch& w) {
    if (!state().backend)
        return;
    bool read = w.readArmed && !w.readBusy && !w.dead && !w.connectPending;
    bool write = w.connectPending || w.writeWanted;
    state().backend->setInterest(fd, read, write);
}

// The pointer survives insertions into the map but not the erasure of its entry, so don't use it
// after a Dispatch, whose handler may forget the socket.
Watch* findWatch(int fd) {
    auto it = state().watches.find(fd);
    return it == state().watches.end() ? nullptr : &it->second;
}

bool sameWatch(int fd, quint64 id) {
    Watch* w = findWatch(fd);
    return w && w->id == id;
}

// Answers 0 when the query fails, which callers cannot tell from an option whose value is 0.
int socketOption(int fd, int option) {
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &len) != 0)
        return 0;
    return value;
}

bool hasPeer(int fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// Stops at the first slot that holds the handle (-1) or is free (its index), else grows the table.
// With handles {5, -1, 7}, adding 9 answers 1; with {5, 7} it answers 2. The slot is not filled
// here: the caller must store the route before the next call.
template <typename R>
int addRoute(std::vector<R>& table, int handle) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].handle == handle)
            return -1;
        if (table[i].handle == -1)
            return int(i);
    }
    table.push_back(R{});
    return int(table.size() - 1);
}

// The pointer is valid only until the table grows or is cleared.
template <typename R>
R* findRoute(std::vector<R>& table, int handle) {
    for (auto& r : table)
        if (r.handle == handle)
            return &r;
    return nullptr;
}

void emptyRouteTables() {
    state().socketRoutes.clear();
    state().lookupRoutes.clear();
}

} // namespace

BackendFactory SetBackendFactory(BackendFactory factory) {
    // After the swap the parameter holds the previous factory, which is what gets returned.
    std::swap(state().factory, factory);
    return factory;
}

NotificationBackend* CurrentBackend() {
    return state().backend.get();
}

RaisedError InitiateProcesses() {
    RouterState& s = state();
    // Counted even if start-up fails below, because FinalizeProcesses subtracts one regardless of
    // whether the router started.
    ++s.engineCount;
    if (s.started)
        return {};
    s.backend = s.factory ? s.factory() : MakeQtNotifierBackend();
    if (int rc = s.backend->start(); rc != 0) {
        // Not started: the next engine tries again, as a failed start-up would on Windows.
        s.backend.reset();
        return raiseWinsock(rc, "modSocketRouter.InitiateProcesses");
    }
    s.started = true;
    // The callback holds a raw backend pointer, so lookup delivery has to stop before the backend
    // is destroyed.
    StartLookupDelivery([backend = s.backend.get()] { backend->wake(); });
    return {};
}

RaisedError FinalizeProcesses() {
    RouterState& s = state();
    --s.engineCount;
    if (!s.started || s.engineCount != 0)
        return {};
    // A refused stop leaves the backend and `started` in place, so the next engine simply carries
    // on with them.
    if (int rc = s.backend->stop(); rc != 0)
        return raiseWinsock(rc, "modSocketRouter.FinalizeProcesses");
    StopLookupDelivery();
    for (auto& [fd, w] : s.watches)
        s.backend->unwatch(fd);
    s.watches.clear();
    if (s.channelOpen)
        s.backend->closeChannel();
    s.channelOpen = false;
    s.registry.clear();
    emptyRouteTables();
    s.backend.reset();
    s.started = false;
    return {};
}

// Builds up channel, route, watch and registry in that order. The registry entry comes last, so a
// failure on the way leaves a new socket unregistered.
RaisedError RegisterSocket(int socket, CSocketEngine* owner, bool selectNotifications) {
    RouterState& s = state();
    if (!s.backend)
        return raiseWinsock(10093, "modSocketRouter.RegisterSocket");
    if (s.registry.empty() && !s.channelOpen) {
        if (!s.backend->openChannel())
            return raise(7, QStringLiteral("Out of memory"), "modSocketRouter.RegisterSocket");
        s.channelOpen = true;
    }
    // A slot of -1 means the socket is already routed; that route keeps its owner, while the
    // registry entry below is overwritten.
    int slot = addRoute(s.socketRoutes, socket);
    if (slot >= 0)
        s.socketRoutes[size_t(slot)] = {socket, owner};
    if (!findWatch(socket)) {
        if (!s.backend->watch(socket)) {
            // Undoes the steps above: the route is freed, and the channel is closed again if no
            // other socket needs it.
            if (Route* r = findRoute(s.socketRoutes, socket))
                *r = Route{};
            if (s.registry.empty()) {
                s.backend->closeChannel();
                s.channelOpen = false;
            }
            return raiseWinsock(10055, "modSocketRouter.RegisterSocket");
        }
        Watch w;
        w.id = s.nextWatchId++;
        w.datagram = socketOption(socket, SO_TYPE) == SOCK_DGRAM;
        // Accepted sockets are connected already; other streams wait for connect or listen.
        w.readArmed = w.datagram || hasPeer(socket);
        s.watches[socket] = w;
        applyInterest(socket, w);
    }
    (void)selectNotifications;
    s.registry[socket] = owner;
    return {};
}

RaisedError ForgetSocket(int socket) {
    RouterState& s = state();
    if (Route* r = findRoute(s.socketRoutes, socket))
        *r = Route{};
    // The watch entry goes even without a backend. A SocketReady still on the stack then finds its
    // id gone and sends nothing further.
    if (s.watches.erase(socket) && s.backend)
        s.backend->unwatch(socket);
    s.registry.erase(socket);
    if (s.registry.empty() && s.channelOpen) {
        // Also drops the lookup routes, so a lookup still running when the last socket goes will
        // reach nobody.
        emptyRouteTables();
        s.channelOpen = false;
        if (s.backend && !s.backend->closeChannel())
            return raise(7, QStringLiteral("Out of memory"),
                         "modSocketRouter.DestroyWinsockMessageWindow");
    }
    return {};
}

bool SocketKnown(int socket) {
    return state().registry.count(socket) != 0;
}

// Changes the owner in both tables but leaves the watch alone, so a read already signalled to the
// old owner stays pending until someone receives.
void RerouteSocket(int socket, CSocketEngine* owner) {
    if (Route* r = findRoute(state().socketRoutes, socket))
        r->owner = owner;
    auto it = state().registry.find(socket);
    if (it != state().registry.end())
        it->second = owner;
}

// The request is one-shot: SocketReady clears it before reporting, so a sender that blocks again
// must ask again.
void WatchWrite(int socket) {
    if (Watch* w = findWatch(socket)) {
        w->writeWanted = true;
        applyInterest(socket, *w);
    }
}

void WatchConnect(int socket) {
    if (Watch* w = findWatch(socket)) {
        w->connectPending = true;
        applyInterest(socket, *w);
    }
}

void WatchReads(int socket) {
    if (Watch* w = findWatch(socket)) {
        w->readArmed = true;
        applyInterest(socket, *w);
    }
}

int StartHostLookup(const QString& name, QByteArray* resultArea, CSocketEngine* owner) {
    RouterState& s = state();
    if (!s.started)
        return 0;
    int handle = ++s.nextLookupHandle;
    if (handle <= 0) // never hand out 0, which means failure
        handle = s.nextLookupHandle = 1;
    // The worker starts before the route exists, yet no completion can slip past: completions are
    // delivered on this same thread, after this function has returned.
    if (!StartLookupWorker(handle, name))
        return 0;
    int slot = addRoute(s.lookupRoutes, handle);
    if (slot >= 0)
        s.lookupRoutes[size_t(slot)] = {handle, owner, resultArea};
    return handle;
}

// Does not stop the worker. Clearing the route also discards the result pointer, so a late
// completion writes nothing into the owner's storage.
void ForgetLookup(int handle) {
    if (LookupRoute* r = findRoute(state().lookupRoutes, handle))
        *r = LookupRoute{};
}

// The holder enters the table only after its Accept succeeds; on failure it is destroyed on
// return.
RaisedError KeepAcceptHolder(int socket) {
    auto holder = std::make_unique<CSocketEngine>();
    if (RaisedError e = holder->Accept(socket))
        return e;
    state().acceptHolders[socket] = std::move(holder);
    return {};
}

bool AcceptHolderKnown(int socket) {
    return state().acceptHolders.count(socket) != 0;
}

CSocketEngine* AcceptHolder(int socket) {
    auto it = state().acceptHolders.find(socket);
    return it == state().acceptHolders.end() ? nullptr : it->second.get();
}

std::unique_ptr<CSocketEngine> TakeAcceptHolder(int socket) {
    auto it = state().acceptHolders.find(socket);
    if (it == state().acceptHolders.end())
        return nullptr;
    std::unique_ptr<CSocketEngine> holder = std::move(it->second);
    state().acceptHolders.erase(it);
    return holder;
}

void DropAcceptHolder(int socket) {
    // Released outside the table, since the holder's destructor comes back into the router.
    std::unique_ptr<CSocketEngine> holder = TakeAcceptHolder(socket);
    holder.reset();
}

// Reports at most one kind of readiness per call, writes first. If the descriptor is readable too,
// level readiness brings that back in a later call.
void SocketReady(int fd, bool readable, bool writable) {
    Watch* w = findWatch(fd);
    if (!w)
        return;
    // Copied now because the handler may close the socket and leave `w` dangling.
    const quint64 id = w->id;
    if (writable && (w->connectPending || w->writeWanted)) {
        if (w->connectPending) {
            // Reading SO_ERROR yields the outcome of the non-blocking connect and clears it, so it
            // is read once and kept.
            int soError = socketOption(fd, SO_ERROR);
            w->connectPending = false;
            w->writeWanted = false;
            // A failed connect leaves nothing to read; a good one starts the reads.
            w->readArmed = soError == 0;
            w->dead = soError != 0;
            applyInterest(fd, *w);
            int err = WinsockErrorFromErrno(soError);
            // Success packs to 16 (event 16, error 0); error 10061 would give 0x274D0010.
            Dispatch(SocketEventMessage, fd, MakeSelectParam(FdConnect, err));
            // The Connect handler may have closed the socket, and a new one may have the same
            // number; only the original watch gets the first write notification.
            if (err == 0 && sameWatch(fd, id))
                Dispatch(SocketEventMessage, fd, MakeSelectParam(FdWrite, 0));
        } else {
            w->writeWanted = false;
            applyInterest(fd, *w);
            Dispatch(SocketEventMessage, fd, MakeSelectParam(FdWrite, 0));
        }
        return;
    }
    // Readiness may have been noted before the interest changed, so the flags are checked again
    // here.
    if (!readable || !w->readArmed || w->readBusy || w->dead || w->connectPending)
        return;
    int code = FdRead;
    int err = 0;
    // On a listening socket, readable means a connection is waiting, not data.
    if (socketOption(fd, SO_ACCEPTCONN)) {
        code = FdAccept;
    } else if (!w->datagram) {
        // Peeks one byte without consuming it: 0 means the peer closed and earlier data has been
        // read. Datagram sockets skip this, since an empty datagram also yields 0.
        char c;
        ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) {
            code = FdClose;
        } else if (n < 0) {
            // Nothing definite yet; no flag has changed, so the next readiness tries again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            code = FdClose;
            err = WinsockErrorFromErrno(errno);
        }
    }
    if (code == FdClose) {
        // A closed stream stays readable for good; without this mark the close would be reported
        // over and over.
        w->dead = true;
        applyInterest(fd, *w);
        Dispatch(SocketEventMessage, fd, MakeSelectParam(code, err));
        return;
    }
    // Like the old one-shot read notification: not signalled again until the owner receives,
    // so an owner that leaves the data alone does not spin the loop.
    w->readBusy = true;
    // Must precede Dispatch: the handler may receive at once and call NoteReceive, and marking the
    // socket busy afterwards would block its reads.
    applyInterest(fd, *w);
    Dispatch(SocketEventMessage, fd, MakeSelectParam(code, err));
}

// Only restores read interest and dispatches nothing itself; repeated calls have no further
// effect.
void NoteReceive(int socket) {
    Watch* w = findWatch(socket);
    if (w && w->readBusy) {
        w->readBusy = false;
        applyInterest(socket, *w);
    }
}

void DeliverLookupCompletions() {
    RouterState& s = state();
    while (std::optional<FinishedLookup> c = TakeFinishedLookup()) {
        ++s.lookupsHandled;
        // Looked up afresh each round, because the previous handler may have changed the table.
        LookupRoute* r = findRoute(s.lookupRoutes, c->handle);
        if (!r)
            continue; // cancelled: it reaches nobody
        // The address is stored before the message goes out, so the owner can read it in its
        // handler. On error the area is left untouched.
        if (r->area && c->result.error == 0) {
            if (r->area->size() < 4)
                r->area->resize(4);
            std::memcpy(r->area->data(), &c->result.address, 4);
        }
        Dispatch(LookupDoneMessage, c->handle, MakeSelectParam(0, c->result.error));
    }
}

// The owner is copied out of the table before the call, since its handler may clear or grow that
// table. Nothing here touches the owner afterwards, only its result.
int Dispatch(int uMsg, int wParam, std::int32_t lParam) {
    RouterState& s = state();
    CSocketEngine* owner = nullptr;
    if (uMsg == LookupDoneMessage) {
        if (LookupRoute* r = findRoute(s.lookupRoutes, wParam))
            owner = r->owner;
    } else if (uMsg == SocketEventMessage) {
        if (Route* r = findRoute(s.socketRoutes, wParam))
            owner = r->owner;
    }
    if (!owner)
        return 0;
    return owner->WndProc(0, uMsg, wParam, lParam);
}

int EngineCount() {
    return state().engineCount;
}

bool Started() {
    return state().started;
}

bool ChannelOpen() {
    return state().channelOpen;
}

int SocketRouteSlots() {
    return int(state().socketRoutes.size());
}

// The index holds until the tables are emptied, as slots are freed in place and never shifted.
int SocketRouteSlotOf(int socket) {
    auto& t = state().socketRoutes;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].handle == socket)
            return int(i);
    return -1;
}

// Not reset at shutdown, so the count runs on across start-ups.
int LookupCompletionsHandled() {
    return state().lookupsHandled;
}

int LookupRouteSlots() {
    return int(state().lookupRoutes.size());
}

} // namespace modSocketRouter
