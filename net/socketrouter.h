#pragma once

#include "platform/raisederror.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CSocketEngine;

// The process-wide half of the networking: the count of live engines, the registry of sockets
// and the tables that route each readiness notification or finished host lookup to the engine
// that owns the handle, and the accept holders of incoming TCP connections. The Winsock error
// numbers and texts are in net/winsockerrors.h, the host lookups in net/hostlookup.h.
//
// Notifications do not come from a window here. A NotificationBackend watches the registered
// descriptors (QSocketNotifier on the program's event loop, or a poll() pump in tests) and
// reports readiness to SocketReady(); the router turns that into the event codes the engine
// expects (read 1, write 2, accept 8, connect 16, close 32, with an error number) and hands
// them over on the user-interface thread, one at a time. Host lookups run in a worker thread;
// the router hands their completions over on the user-interface thread as well.
// Everything except the worker's resolve runs on the user-interface thread.

namespace modSocketRouter {

constexpr int LookupDoneMessage = 2048;
constexpr int SocketEventMessage = 2049;

constexpr int FdRead = 1;
constexpr int FdWrite = 2;
constexpr int FdAccept = 8;
constexpr int FdConnect = 16;
constexpr int FdClose = 32;
constexpr int SelectMask = FdRead | FdWrite | FdAccept | FdConnect | FdClose; // 59

/// Packs an event code (low word) and an error (high word) as the engine's WndProc reads them.
constexpr std::int32_t MakeSelectParam(int event, int error) {
    return std::int32_t((std::uint32_t(error & 0xFFFF) << 16) | std::uint32_t(event & 0xFFFF));
}

/// Where readiness of the registered descriptors comes from. All members but wake() are called
/// on the user-interface thread.
class NotificationBackend {
public:
    virtual ~NotificationBackend() = default;
    /// Called when the first engine starts the router; a non-zero Winsock number refuses.
    virtual int start() { return 0; }
    /// Called when the last engine stops the router; a non-zero Winsock number is raised.
    virtual int stop() { return 0; }
    /// The notification channel is opened with the first registered socket and closed with
    /// the last, as the old message window was; false makes registration fail with 7.
    virtual bool openChannel() { return true; }
    virtual bool closeChannel() { return true; }
    /// Starts watching a descriptor; false refuses the registration.
    virtual bool watch(int fd) = 0;
    /// Stops watching; called before the descriptor is closed.
    virtual void unwatch(int fd) = 0;
    /// Which readiness the router wants reported for a watched descriptor.
    virtual void setInterest(int fd, bool read, bool write) = 0;
    /// Thread-safe: asks for DeliverLookupCompletions() to run soon on the user-interface thread.
    virtual void wake() = 0;
};

/// Makes the backend for a router start-up. The default makes a QSocketNotifier backend on the
/// calling thread's event loop.
using BackendFactory = std::function<std::unique_ptr<NotificationBackend>()>;

/// Replaces the factory used by the next start-up; returns the previous one. Tests install a pump.
BackendFactory SetBackendFactory(BackendFactory factory);

/// The backend of the current start-up, or null while not started.
NotificationBackend* CurrentBackend();

/// Counts one more engine; the first starts the router.
RaisedError InitiateProcesses();
/// Counts one engine less; the last stops the router and empties the route tables.
RaisedError FinalizeProcesses();

/// Enters a socket in the registry and the route table with its owner. `selectNotifications`
/// false is used for accepted sockets, which inherit the selection of the listening socket;
/// here every registered socket is watched.
RaisedError RegisterSocket(int socket, CSocketEngine* owner, bool selectNotifications);
/// Removes a socket from the route table, the registry and the watch; call it before closing.
RaisedError ForgetSocket(int socket);
/// Whether the socket is registered.
bool SocketKnown(int socket);
/// Points the socket's route at a new owner (an accepted connection taken over).
void RerouteSocket(int socket, CSocketEngine* owner);

/// Asks for one write notification once the socket can take more data (a send would block).
void WatchWrite(int socket);
/// Tells the router that the owner received from (or accepted on) the socket. As with the old
/// notifications, read and accept are not signalled again until the owner has done so; then
/// they are signalled again while data or connections remain.
void NoteReceive(int socket);
/// Starts read and accept notifications of a stream socket that has begun listening.
void WatchReads(int socket);
/// Asks for the connect notification of a non-blocking connect that was started.
void WatchConnect(int socket);

/// Starts resolving `name` in a worker. On completion, on the user-interface thread, the first
/// IPv4 address (4 bytes, network order) is written to `resultArea` and the owner gets a
/// LookupDoneMessage. Answers the lookup handle, 0 on failure. A lookup forgotten before it
/// completes never reaches its owner.
int StartHostLookup(const QString& name, QByteArray* resultArea, CSocketEngine* owner);
/// Forgets a lookup (cancelled or finished); a completion that comes later is dropped.
void ForgetLookup(int handle);

/// Makes an accept holder for a newly accepted socket and keeps it until Accept takes it over.
RaisedError KeepAcceptHolder(int socket);
bool AcceptHolderKnown(int socket);
/// The holder kept for a socket, or null.
CSocketEngine* AcceptHolder(int socket);
/// Removes the holder from the table and hands it to the caller (who releases it when done).
std::unique_ptr<CSocketEngine> TakeAcceptHolder(int socket);
/// Removes and releases the holder of a socket.
void DropAcceptHolder(int socket);

/// Called by a backend when a watched descriptor is ready; produces the event codes.
void SocketReady(int fd, bool readable, bool writable);
/// Called on the user-interface thread to hand the finished lookups to their owners.
void DeliverLookupCompletions();
/// Routes one message by the route tables, as the old dispatch procedure did; a handle in no
/// table is dropped. Answers the owner's WndProc result, 0 when dropped.
int Dispatch(int uMsg, int wParam, std::int32_t lParam);

// Observation for tests and diagnostics.
int EngineCount();
bool Started();
/// Whether the notification channel (the old message window) exists.
bool ChannelOpen();
/// Number of slots in the socket route table, free ones included.
int SocketRouteSlots();
/// Slot index of a socket in the route table, -1 when absent.
int SocketRouteSlotOf(int socket);
/// Lookup completions taken off the queue so far, delivered or dropped.
int LookupCompletionsHandled();
/// Number of slots in the lookup route table.
int LookupRouteSlots();

} // namespace modSocketRouter
