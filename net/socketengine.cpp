/*
 * Runs one non-blocking IPv4 socket, UDP or TCP, as a state machine in m_state and tells its owner
 * what happens through the handlers in `events`. Notifications enter at WndProc, which passes
 * finished host lookups to OnLookupDone and socket readiness to PostSocket; there the current
 * state decides whether to read, flush, accept or complete a connection. Outgoing bytes pass
 * through m_sendBuffer. Incoming TCP bytes collect in m_recvBuffer, while a UDP datagram waits in
 * m_batch or in the system's queue until TakeBytes or DiscardDatagram removes it. Some failures
 * come back as a RaisedError, others go through report(), which sets sckError and raises the Error
 * event.
 */
#include "net/socketengine.h"

#include "net/hostlookup.h"
#include "net/socketrouter.h"
#include "net/winsockerrors.h"
#include "platform/cp1251.h"
#include "platform/messagebox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// These texts go with fixed numbers in raise(): 40006 with kWrongState, 40020 with
// kInvalidOperation and 40018 with kUnsupportedType. 40014 carries kOutOfRange for a bad number
// and kInvalidArgument for an address that does not resolve.
const char* const kWrongState =
    "Wrong protocol or connection state for the requested transaction or request";
const char* const kOutOfRange =
    "The argument passed to a function was not in the correct format or in the specified range.";
const char* const kInvalidArgument = "Invalid argument";
const char* const kUnsupportedType = "Unsupported variant type.";
const char* const kInvalidOperation = "Invalid operation at current state";

// The largest UDP payload over IPv4; Linux has no SO_MAX_MSG_SIZE to ask.
constexpr int kMaxDatagram = 65507;
// What a UDP socket asks for as its receive queue.
constexpr int kReceiveRoom = 4 * 1024 * 1024;

RaisedError raise(int number, const char* description, const char* source) {
    return RaisedError{number, QString::fromLatin1(description), QString::fromLatin1(source)};
}

RaisedError raiseWinsock(int number, const char* source) {
    return RaisedError{number, modSocketRouter::WinsockErrorText(number),
                       QString::fromLatin1(source)};
}

int lastError() {
    return modSocketRouter::WinsockErrorFromErrno(errno);
}

QString dotted(std::uint32_t networkOrder) {
    in_addr a{};
    a.s_addr = networkOrder;
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// A port argument: numeric and within range, or the error to raise.
RaisedError portArgument(const SocketValue& v, int low, int& port, const char* source) {
    if (!v.isNumeric())
        return raise(40018, kUnsupportedType, source);
    double d = v.toDouble();
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. The
    // half-unit margins match lround: 65535.4 becomes 65535, while 65535.5 would become 65536 and
    // is refused.
    if (!(d >= low - 0.5 && d < 65535.5))
        return raise(40014, kOutOfRange, source);
    port = int(std::lround(d));
    // lround rounds halves away from zero, so with low = 0 the value -0.5 passes the test above
    // and becomes -1. By then `port` is already written, so callers may use it only on success.
    if (port < low)
        return raise(40014, kOutOfRange, source);
    return {};
}

// The address is already in network byte order and is copied as it is; only the port is converted.
sockaddr_in makeAddress(std::uint32_t networkOrder, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = networkOrder;
    sa.sin_port = htons(quint16(port));
    return sa;
}

// Handlers may replace themselves while they run; the call works on a copy.
template <typename F, typename... Args>
void raiseEvent(const F& handler, Args&&... args) {
    if (handler) {
        F copy = handler;
        // Lvalue arguments reach the handler as references, which is how an Error handler can
        // change the description and cancelDisplay variables of report().
        copy(std::forward<Args>(args)...);
    }
}

} // namespace

CSocketEngine::CSocketEngine() {
    // A constructor cannot return the error, so it is kept for CreationError() and the engine is
    // built all the same.
    m_creationError = modSocketRouter::InitiateProcesses();
}

CSocketEngine::~CSocketEngine() {
    // Pending lookups are given up first, so that no answer is delivered to an engine that is
    // going away.
    CancelLookups();
    // A holder only looks after a connection until it is accepted or turned down. Its descriptor
    // is then used by the accepting engine or closed by acceptConnection, so closing it here would
    // hit a live connection or a reused number.
    if (!m_acceptHolder)
        (void)DestroySocket();
    (void)modSocketRouter::FinalizeProcesses();
}

int CSocketEngine::WndProc(int, int uMsg, int wParam, std::int32_t lParam) {
    // lParam packs two 16-bit numbers, the event below and the error above: 0x27510001 gives low =
    // 1 and high = 0x2751 = 10065. For a finished lookup wParam is the handle and only the high
    // half is used.
    const int low = int(std::uint32_t(lParam) & 0xFFFF);
    const int high = int((std::uint32_t(lParam) >> 16) & 0xFFFF);
    if (uMsg == modSocketRouter::LookupDoneMessage)
        (void)OnLookupDone(wParam, high);
    else if (uMsg == modSocketRouter::SocketEventMessage)
        (void)PostSocket(low, high);
    return 0;
}

// ---- properties ----

RaisedError CSocketEngine::SetRemotePort(int port) {
    // Each UDP datagram gets its destination when it is sent, so the port may change at any time;
    // a TCP connection has a fixed peer, so there the engine must be closed.
    if (!isUdp() && m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.RemotePort");
    if (port < 0 || port > 65535)
        return raise(40014, kOutOfRange, "CSocketEngine.RemotePort");
    m_remotePort = port;
    return {};
}

RaisedError CSocketEngine::SetRemoteHost(const QString& host) {
    if (!isUdp() && m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.RemoteHost");
    m_remoteHost = host;
    return {};
}

RaisedError CSocketEngine::SetLocalPort(int port) {
    // The local port is read when the socket is bound, so for both protocols it can be set only
    // while closed.
    if (m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.LocalPort");
    if (port < 0 || port > 65535)
        return raise(40014, kOutOfRange, "CSocketEngine.LocalPort");
    m_localPort = port;
    return {};
}

RaisedError CSocketEngine::SetProtocol(int protocol) {
    // The protocol decides which kind of descriptor SocketExists opens and which send and receive
    // paths run, so it must not change while the socket is in use.
    if (m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.Protocol");
    m_protocol = protocol;
    return {};
}

QString CSocketEngine::LocalHostName(RaisedError* error) const {
    char name[256] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and even a cut-off
    // name has an end for strnlen to find.
    if (::gethostname(name, sizeof name - 1) != 0) {
        if (error)
            *error = raiseWinsock(lastError(), "CSocketEngine.GetLocalHostName");
        return QString();
    }
    return QString::fromLocal8Bit(name, int(strnlen(name, sizeof name)));
}

int CSocketEngine::BytesReceived() const {
    // For UDP this is the size of the next datagram alone, for TCP the total of all buffered
    // bytes.
    return isUdp() ? PendingBytes() : int(m_recvBuffer.size());
}

QString CSocketEngine::LocalIP(RaisedError* error) const {
    if (m_state == sckOpen || m_state == sckListening)
        return m_boundAddress;
    QString ip;
    RaisedError e = GetLocalIP(ip);
    if (error)
        *error = e;
    return ip;
}

// ---- reporting ----

void CSocketEngine::report(int number, const char* source) {
    // The state changes before the event and is not touched after it, so a handler sees sckError
    // and whatever it does, such as CloseSck() and Bind(), stays in force.
    m_state = sckError;
    QString description = modSocketRouter::WinsockErrorText(number);
    const QString src = QString::fromLatin1(source);
    bool cancelDisplay = false;
    // `description` is a local copy passed by reference: if the handler rewrites it, the message
    // box below shows the new text.
    raiseEvent(events.Error, short(number), description, 0, src, QString(), 0, cancelDisplay);
    if (!cancelDisplay)
        ShowMessageBox(description, src, MessageIcon::None);
}

void CSocketEngine::raiseDataArrival(int n) {
    raiseEvent(events.DataArrival, n);
}

// ---- socket creation and binding ----

bool CSocketEngine::SocketExists(RaisedError& raised) {
    // The descriptor is created on first need and then reused. When this returns false, `raised`
    // may still be empty: a failed socket() call has already gone out as an Error event, and
    // callers that return `raised` then report success.
    if (m_socket != -1)
        return true;
    int fd = isUdp() ? ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP)
                     : ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        report(lastError(), "CSocketEngine.SocketExists");
        return false;
    }
    m_socket = fd;
    // The system may hand out the same descriptor number again after a close, so this counter is
    // what tells DeliverDatagrams that a handler has replaced the socket.
    ++m_socketGeneration;
    if (RaisedError e = ProcessOptions()) {
        raised = e;
        return false;
    }
    if (RaisedError e = modSocketRouter::RegisterSocket(fd, this, true)) {
        raised = e;
        return false;
    }
    return true;
}

RaisedError CSocketEngine::ProcessOptions() {
    if (isUdp()) {
        // Without SO_BROADCAST the system refuses to send to a broadcast address.
        int one = 1;
        (void)::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        // Room for a few thousand datagrams, so that the replies survive while a flood and the
        // user interface take turns; the system cuts the request down to what it allows a
        // normal user (net.core.rmem_max), which is fine.
        int room = kReceiveRoom;
        (void)::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        // 65507 is the 65535 bytes of the largest IPv4 packet less 20 for the IP header and 8 for
        // the UDP header.
        m_sendChunkSize = m_receiveSize = kMaxDatagram;
        return {};
    }
    int value = 0;
    socklen_t len = sizeof value;
    // A TCP socket keeps the system's buffer sizes; they become the size of one read in
    // RecvDataToBuffer and of one chunk in SendBufferedData.
    if (::getsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &value, &len) != 0)
        return raiseWinsock(lastError(), "CSocketEngine.ProcessOptions");
    m_receiveSize = value;
    // getsockopt writes the length it used into `len`, so it is set again before the second call.
    len = sizeof value;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &value, &len) != 0)
        return raiseWinsock(lastError(), "CSocketEngine.ProcessOptions");
    m_sendChunkSize = value;
    return {};
}

RaisedError CSocketEngine::Bind(std::optional<SocketValue> localPort,
                                std::optional<SocketValue> localIP) {
    if (m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.Bind");
    bool bound = false;
    if (RaisedError e = BindInternal(localPort, localIP, bound))
        return e;
    // BindInternal leaves m_state alone because its callers go on to different states: open here,
    // connecting in ConnectToIP, listening in Listen.
    if (bound)
        m_state = sckOpen;
    return {};
}

RaisedError CSocketEngine::BindInternal(const std::optional<SocketValue>& localPort,
                                        const std::optional<SocketValue>& localIP, bool& bound) {
    bound = false;
    // An open socket is already bound, which counts as success and lets SendData come through here
    // on every call. The arguments are not looked at in that case.
    if (m_state == sckOpen) {
        bound = true;
        return {};
    }
    int port = m_localPort;
    if (localPort) {
        if (RaisedError e = portArgument(*localPort, 0, port, "CSocketEngine.BindInternal"))
            return e;
    }
    QString addressText = QStringLiteral("0.0.0.0");
    if (localIP) {
        addressText = localIP->isNumeric() && localIP->kind() != ValueKind::Text
                          ? QString::number(localIP->toDouble())
                          : localIP->text();
        if (addressText.isEmpty()) {
            if (RaisedError e = GetLocalIP(addressText))
                return e;
        }
    }
    // The address is resolved before SocketExists runs, so a bad one fails without creating a
    // descriptor.
    Address a = ResolveToAddress(addressText);
    if (a.error != 0)
        return raise(40014, kInvalidArgument, "CSocketEngine.BindInternal");
    RaisedError raised;
    if (!SocketExists(raised))
        return raised;
    sockaddr_in sa = makeAddress(a.address, port);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return raiseWinsock(lastError(), "CSocketEngine.BindInternal");
    m_boundAddress = a.dotted;
    // A definite port is remembered in m_localPort. With port 0 the system picks one; it is read
    // back into m_boundPort, which CloseSck zeroes, and m_localPort stays as it was for the next
    // bind.
    if (port != 0) {
        m_localPort = port;
    } else {
        int chosen = QueryBoundPort();
        if (chosen < 0)
            return raiseWinsock(lastError(), "CSocketEngine.BindInternal");
        m_boundPort = chosen;
    }
    bound = true;
    return {};
}

// ---- sending ----

RaisedError CSocketEngine::SendData(const SocketValue& data) {
    // On UDP the first send creates and binds the socket by itself if needed, so calling Bind()
    // beforehand is optional; TCP must be connected already.
    if (isUdp()) {
        RaisedError raised;
        if (!SocketExists(raised))
            return raised;
        bool bound = false;
        if (RaisedError e = BindInternal(std::nullopt, std::nullopt, bound))
            return e;
        if (!bound)
            return {};
        m_state = sckOpen;
    } else if (m_state != sckConnected) {
        return raise(40006, kWrongState, "CSocketEngine.SendData");
    }
    std::optional<QByteArray> bytes = data.toWireBytes();
    if (!bytes)
        return raise(40018, kUnsupportedType, "CSocketEngine.SendData");
    // An empty value counts as success, and no datagram is sent for it.
    if (bytes->isEmpty())
        return {};
    const bool wasEmpty = m_sendBuffer.isEmpty();
    m_sendBuffer.append(*bytes);
    // Bytes left from earlier mean that the system's buffer was full and FdWrite is awaited. The
    // new bytes queue behind them and PostSocket flushes both in order; sending now would gain
    // nothing.
    if (wasEmpty)
        return FlushSendBuffer();
    return {};
}

RaisedError CSocketEngine::FlushSendBuffer() {
    if (isUdp())
        return SendBufferedDataUDP();
    SendBufferedData();
    return {};
}

RaisedError CSocketEngine::SendBufferedDataUDP() {
    // The host is resolved again for every datagram. A numeric address needs no lookup, but a name
    // goes through ResolveHostName each time.
    Address a = ResolveToAddress(m_remoteHost);
    if (a.error != 0) {
        // Dropping the unsent bytes keeps them from being joined to the front of the next
        // datagram.
        m_sendBuffer.clear();
        if (m_remoteHost.isEmpty())
            return raiseWinsock(10047, "CSocketEngine.SendBufferedDataUDP");
        return raise(40014, kInvalidArgument, "CSocketEngine.SendBufferedDataUDP");
    }
    // The buffer is emptied before sending, so a SendData from the Error handler starts a datagram
    // of its own. This is also what keeps one call to one datagram.
    QByteArray datagram = m_sendBuffer;
    m_sendBuffer.clear();
    sockaddr_in sa = makeAddress(a.address, m_remotePort);
    ssize_t n = ::sendto(m_socket, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // A failed send reaches the caller only as an Error event and the state sckError; the returned
    // value still means success.
    if (n < 0)
        report(lastError(), "CSocketEngine.SendBufferedDataUDP");
    return {};
}

void CSocketEngine::SendBufferedData() {
    // Counts the bytes of this flush only, so SendProgress starts from zero again after each wait
    // for FdWrite.
    qint64 total = 0;
    while (!m_sendBuffer.isEmpty()) {
        // With a chunk size of 16384 and 40000 bytes waiting, the calls offer 16384, 16384 and
        // 7232 bytes if the system takes each one whole.
        int chunk = m_sendChunkSize > 0 ? qMin<int>(m_sendChunkSize, int(m_sendBuffer.size()))
                                        : int(m_sendBuffer.size());
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process; with it the call just fails.
        ssize_t n = ::send(m_socket, m_sendBuffer.constData(), size_t(chunk), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The system's buffer is full. The rest stays in m_sendBuffer, and the FdWrite
                // notification brings control back here through FlushSendBuffer.
                modSocketRouter::WatchWrite(m_socket);
                if (total > 0)
                    raiseEvent(events.SendProgress, int(total), int(m_sendBuffer.size()));
                return;
            }
            report(lastError(), "CSocketEngine.SendBufferedData");
            return;
        }
        total += n;
        // send may take fewer bytes than offered, so only the n bytes it accepted are removed.
        m_sendBuffer.remove(0, qsizetype(n));
        if (m_sendBuffer.isEmpty()) {
            // The buffer is already empty when these events go out, so a SendData from a handler
            // starts a nested flush; the loop here goes on only if that leaves bytes behind.
            raiseEvent(events.SendProgress, int(total), 0);
            raiseEvent(events.SendComplete);
        }
    }
}

// ---- notifications ----

RaisedError CSocketEngine::PostSocket(int event, int error) {
    using namespace modSocketRouter;
    // An error ends the handling of any event, whatever the state, and goes out through the Error
    // event rather than the return value.
    if (error != 0) {
        report(error, "CSocketEngine.PostSocket");
        return {};
    }
    switch (event) {
    case FdRead:
        // Each case checks the state again, because a notification can arrive after the socket has
        // moved on; it is then ignored.
        if (isUdp() && m_state == sckOpen) {
            DeliverDatagrams();
        } else if (!isUdp() && m_state == sckConnected) {
            int received = 0;
            if (RaisedError e = RecvDataToBuffer(received))
                return e;
            // The event carries all unread bytes, not just the new ones: 100 left over plus 50
            // received gives 150. Nothing is raised when the read brought no bytes.
            if (received > 0)
                raiseDataArrival(int(m_recvBuffer.size()));
        }
        break;
    case FdWrite:
        if (m_state == sckConnected && !m_sendBuffer.isEmpty())
            return FlushSendBuffer();
        break;
    case FdAccept:
        if (m_state == sckListening)
            return acceptConnection();
        break;
    case FdConnect:
        if (m_state == sckConnecting) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
                m_remotePort = ntohs(peer.sin_port);
                m_remoteHostIP = dotted(peer.sin_addr.s_addr);
                // m_remoteHostIPOf names the address that NoteSender last turned into text. The
                // text was set here without it, so the note must go.
                m_remoteHostIPOf.reset();
            }
            // The state is set before the event so that the handler can call SendData at once.
            m_state = sckConnected;
            raiseEvent(events.Connect);
        }
        break;
    case FdClose:
        if (m_state == sckConnected) {
            // The peer has finished, but the descriptor stays open until CloseSck() or the
            // destructor releases it.
            m_state = sckClosing;
            raiseEvent(events.CloseSck);
        }
        break;
    default: break;
    }
    return {};
}

void CSocketEngine::DeliverDatagrams() {
    // Many datagrams per notification, read in batches, so that a flood from one sender cannot
    // outrun the reader and crowd out the server's replies; capped in count and time, so that
    // the user interface gets its turn between two notifications while a flood goes on.
    constexpr int kMaxDatagrams = 4096;
    constexpr qint64 kMaxNs = 8'000'000;
    // Read notifications stay off while a batch is handed over (a handler that shows a message
    // box runs the event loop, which must not hand over a datagram again) and resume when this
    // ends, however it ends.
    struct Resume {
        // m_socket is read when the function is left, so if a handler closed and bound again, it
        // is the new descriptor whose notifications resume.
        CSocketEngine& e;
        ~Resume() { modSocketRouter::NoteReceive(e.m_socket); }
    } resume{*this};
    const quint64 generation = m_socketGeneration;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    int delivered = 0;
    while (delivered < kMaxDatagrams) {
        if (m_batch.isEmpty()) {
            const int got = m_batch.receive(m_socket);
            if (got <= 0)
                return;
        }
        while (!m_batch.isEmpty()) {
            const quint64 taken = m_datagramsTaken;
            const int n = m_batch.frontSize();
            // An empty datagram raises no event; as nobody takes it, it is dropped below like an
            // unread one.
            if (n > 0)
                raiseDataArrival(n);
            // Checked before the batch is touched again, since after a close and a new Bind the
            // batch belongs to the new socket.
            if (m_socketGeneration != generation)
                return; // closed or replaced by the handler: what was read ahead went with it
            // This also covers a handler that closed without opening again: the generation is then
            // unchanged, but the state is sckClosed.
            if (m_state != sckOpen) {
                m_batch.clear(); // failed in the handler: nothing more is handed over
                return;
            }
            // Drop the datagram the handler left unread, so it is never handed over twice. One
            // the handler did take is not followed by dropping the next one: that would lose
            // every other datagram of a burst.
            if (m_datagramsTaken == taken)
                DiscardDatagram();
            // Counts rounds, not datagrams: a handler that calls GetData twice takes two datagrams
            // in one round.
            ++delivered;
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Time and count are tested only between batches, so the 8 ms and the 4096 rounds can be
        // exceeded by the rest of one batch.
        if ((now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec) > kMaxNs)
            return;
    }
}

RaisedError CSocketEngine::acceptConnection() {
    // On Linux an accepted socket does not inherit non-blocking mode from the listening one, so it
    // is asked for here.
    int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    modSocketRouter::NoteReceive(m_socket);
    if (fd < 0)
        return raiseWinsock(lastError(), "CSocketEngine.PostSocket");
    // The holder looks after the connection while the handler decides, so bytes or a close that
    // arrive meanwhile are kept for Accept. If no holder can be made, nobody owns the descriptor
    // and it is closed.
    if (RaisedError e = modSocketRouter::KeepAcceptHolder(fd)) {
        ::close(fd);
        return e;
    }
    // During ConnectionRequest the remote properties describe the caller, so the listening
    // engine's own values are saved here and put back afterwards.
    const int savedPort = m_remotePort;
    const QString savedHost = m_remoteHost;
    const QString savedIP = m_remoteHostIP;
    QueryPeer(fd);
    raiseEvent(events.ConnectionRequest, fd);
    // A handler may close this engine and accept the connection on it. The state is then no longer
    // sckListening, and the peer's details must stay.
    if (m_state == sckListening) {
        m_remotePort = savedPort;
        m_remoteHost = savedHost;
        m_remoteHostIP = savedIP;
        m_remoteHostIPOf.reset();
    }
    // Accept takes the holder away, so one that is still known means the request was turned down.
    // The watch is removed before the close because the number may be reused at once.
    if (modSocketRouter::AcceptHolderKnown(fd)) {
        // Nobody took the connection.
        (void)modSocketRouter::ForgetSocket(fd);
        ::close(fd);
        modSocketRouter::DropAcceptHolder(fd);
    }
    return {};
}

RaisedError CSocketEngine::Accept(int requestID) {
    if (m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.Accept");
    m_protocol = sckTCPProtocol;
    m_socket = requestID;
    ++m_socketGeneration;
    if (RaisedError e = ProcessOptions()) {
        // The engine must not keep a descriptor it failed to take over, or its own CloseSck() or
        // destructor would close it.
        m_socket = -1;
        return e;
    }
    std::unique_ptr<CSocketEngine> holder = modSocketRouter::TakeAcceptHolder(requestID);
    // Without a holder there are two cases. A descriptor the router already knows cannot be
    // accepted again; an unknown one is a fresh connection, and this engine becomes its holder.
    if (!holder) {
        if (modSocketRouter::SocketKnown(requestID)) {
            m_socket = -1;
            return raise(40006, kWrongState, "CSocketEngine.Accept");
        }
        m_acceptHolder = true;
        m_state = sckConnected;
        return modSocketRouter::RegisterSocket(requestID, this, false);
    }
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return raiseWinsock(lastError(), "CSocketEngine.Accept");
    m_boundPort = ntohs(local.sin_port);
    m_boundAddress = dotted(local.sin_addr.s_addr);
    QueryPeer(m_socket);
    // No host name is known for an incoming connection, so RemoteHost takes the numeric address.
    m_remoteHost = m_remoteHostIP;
    m_state = sckConnected;
    // Bytes the holder received come first, and only then are notifications turned to this engine,
    // so the stream keeps its order.
    m_recvBuffer.append(holder->ReceiveBuffer());
    modSocketRouter::RerouteSocket(m_socket, this);
    // These bytes have already left the system's queue, so no later notification would announce
    // them.
    if (!m_recvBuffer.isEmpty())
        raiseDataArrival(int(m_recvBuffer.size()));
    // The holder has already used up the peer's close, so it is passed on here, after the data
    // that came before it.
    if (holder->State() == sckClosing) {
        m_state = sckClosing;
        raiseEvent(events.CloseSck);
    }
    return {};
}

// ---- receiving ----

RaisedError CSocketEngine::GetData(SocketValue& data, std::optional<int> varType,
                                   std::optional<SocketValue> maxLen) {
    return recvEntry(data, varType, std::move(maxLen), false, "CSocketEngine.GetData");
}

RaisedError CSocketEngine::PeekData(SocketValue& data, std::optional<int> varType,
                                    std::optional<SocketValue> maxLen) {
    return recvEntry(data, varType, std::move(maxLen), true, "CSocketEngine.PeekData");
}

RaisedError CSocketEngine::GetData(QString& data, std::optional<SocketValue> maxLen) {
    return recvText(data, std::move(maxLen), false);
}

RaisedError CSocketEngine::PeekData(QString& data, std::optional<SocketValue> maxLen) {
    return recvText(data, std::move(maxLen), true);
}

RaisedError CSocketEngine::recvText(QString& data, std::optional<SocketValue> maxLen, bool peek) {
    // RecvData takes the result's kind from the value passed in, so starting from text makes it
    // decode the bytes as Windows-1251.
    SocketValue v(data);
    RaisedError e = peek ? PeekData(v, std::nullopt, std::move(maxLen))
                         : GetData(v, std::nullopt, std::move(maxLen));
    // Copied back even on error, so with 10040 the caller still gets the part of the datagram that
    // fitted.
    data = v.text();
    return e;
}

RaisedError CSocketEngine::recvEntry(SocketValue& data, std::optional<int> varType,
                                     std::optional<SocketValue> maxLen, bool peek,
                                     const char* source) {
    // A holder's GetData is let through in any state, even after the peer has closed; PeekData has
    // no such exception.
    const bool allowed = (isUdp() && m_state == sckOpen) || (!isUdp() && m_state == sckConnected) ||
                         (!peek && m_acceptHolder);
    if (!allowed)
        return raise(40006, kWrongState, source);
    // With nothing waiting on UDP the call succeeds and leaves `data` as it was.
    if (isUdp() && PendingBytes() == 0)
        return {};
    std::optional<int> limit;
    if (maxLen) {
        if (!maxLen->isNumeric()) {
            // A limit that is not a number is read as "everything available".
            limit = isUdp() ? PendingBytes() : int(m_recvBuffer.size());
        } else {
            double d = maxLen->toDouble();
            if (d < 0)
                return raise(40014, kOutOfRange, source);
            // Large limits are clamped before the conversion, which could not represent them: 1e12
            // becomes INT_MAX, while 2.5 is rounded to 3.
            limit = d >= double(INT_MAX) ? INT_MAX : int(std::lround(d));
        }
    }
    return RecvData(data, peek, varType, limit);
}

RaisedError CSocketEngine::RecvData(SocketValue& data, bool peek, std::optional<int> varType,
                                    std::optional<int> maxLen) {
    const int available = isUdp() ? PendingBytes() : int(m_recvBuffer.size());
    ValueKind kind = ValueKind::ByteArray;
    // A value already in `data` decides the kind and outranks varType; with neither, the result is
    // a byte array.
    if (!data.isEmpty()) {
        kind = data.kind();
    } else if (varType) {
        if (!SocketValue::isKnownKind(*varType))
            return raise(40018, kUnsupportedType, "CSocketEngine.RecvData");
        kind = ValueKind(*varType);
    }
    int recvError = 0;
    if (kind == ValueKind::Text || kind == ValueKind::ByteArray) {
        int n = available;
        if (!maxLen) {
            if (available == 0) {
                data = SocketValue(QByteArray());
                return {};
            }
        } else {
            // Nothing can be handed over here. UDP drops the datagram and returns 10040, while TCP
            // succeeds with an empty value and keeps its bytes.
            if (available == 0 || *maxLen == 0) {
                data = SocketValue(QByteArray());
                if (isUdp()) {
                    DiscardDatagram();
                    return raiseWinsock(10040, "CSocketEngine.RecvData");
                }
                return {};
            }
            // With a limit of 10 and a 100-byte datagram n is 10: GetData returns the first 10
            // bytes together with error 10040, and the other 90 are lost.
            n = qMin(*maxLen, available);
        }
        QByteArray bytes = TakeBytes(n, peek, recvError);
        data = kind == ValueKind::Text ? SocketValue(fromCp1251(bytes)) : SocketValue(bytes);
    } else {
        int size = SocketValue::fixedSize(kind);
        if (size <= 0)
            return raise(40018, kUnsupportedType, "CSocketEngine.RecvData");
        // Too few bytes for a fixed-size kind is not an error: `data` stays unchanged and the
        // bytes stay where they are.
        if (available < size)
            return {};
        QByteArray bytes = TakeBytes(size, peek, recvError);
        if (bytes.size() == size) {
            if (std::optional<SocketValue> v = SocketValue::fromWireBytes(kind, bytes))
                data = *v;
        }
    }
    if (recvError != 0)
        return raiseWinsock(recvError, "CSocketEngine.RecvData");
    return {};
}

QByteArray CSocketEngine::TakeBytes(int n, bool peek, int& recvError) {
    recvError = 0;
    if (!isUdp()) {
        QByteArray out = m_recvBuffer.left(n);
        if (!peek)
            m_recvBuffer.remove(0, out.size());
        return out;
    }
    // Datagrams read ahead are older than those in the system's queue, so they must be used up
    // first to keep the order of arrival.
    if (!m_batch.isEmpty()) {
        QByteArray out = m_batch.frontBytes(n);
        // What the old system reported for a datagram longer than the room offered.
        if (n < m_batch.frontSize())
            recvError = 10040;
        NoteSender(m_batch.frontAddress(), m_batch.frontPort());
        if (!peek) {
            m_batch.pop();
            // DeliverDatagrams compares this count before and after the event to see whether the
            // handler took the datagram.
            ++m_datagramsTaken;
        }
        return out;
    }
    // At least one byte is allocated so that there is a real buffer even for n = 0; the length
    // offered to the system is still n.
    QByteArray buf(qMax(n, 1), Qt::Uninitialized);
    sockaddr_in from{};
    iovec iov{buf.data(), size_t(n)};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // recvmsg is used because its msg_flags tell whether the datagram was cut, which the byte
    // count alone cannot show.
    ssize_t got = ::recvmsg(m_socket, &msg, MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    modSocketRouter::NoteReceive(m_socket);
    if (!peek)
        ++m_datagramsTaken;
    if (got < 0) {
        recvError = lastError();
        return QByteArray();
    }
    buf.truncate(qsizetype(got));
    // What the old system reported for a datagram longer than the room offered.
    if (msg.msg_flags & MSG_TRUNC)
        recvError = 10040;
    NoteSender(from.sin_addr.s_addr, ntohs(from.sin_port));
    return buf;
}

void CSocketEngine::NoteSender(std::uint32_t address, int port) {
    // The sender's port replaces the one set for sending, so a client must call SetRemotePort
    // again before the next SendData if it wants another port. m_remoteHost is not changed.
    m_remotePort = port;
    // The address is turned into text only when the sender changes, which saves work in a burst.
    // An empty m_remoteHostIPOf differs from every address and so forces it.
    if (m_remoteHostIPOf != address) {
        m_remoteHostIP = dotted(address);
        m_remoteHostIPOf = address;
    }
}

RaisedError CSocketEngine::RecvDataToBuffer(int& received) {
    received = 0;
    int room = m_receiveSize > 0 ? m_receiveSize : 65536;
    QByteArray buf(room, Qt::Uninitialized);
    ssize_t n = ::recv(m_socket, buf.data(), size_t(room), MSG_DONTWAIT);
    modSocketRouter::NoteReceive(m_socket);
    if (n < 0) {
        // A notification may find nothing left to read; that is no error, and received = 0 keeps
        // PostSocket from raising DataArrival.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {};
        m_state = sckError;
        return raiseWinsock(lastError(), "CSocketEngine.RecvDataToBuffer");
    }
    m_recvBuffer.append(buf.constData(), qsizetype(n));
    received = int(n);
    return {};
}

int CSocketEngine::PendingBytes() const {
    if (m_socket == -1)
        return 0;
    if (!m_batch.isEmpty())
        return m_batch.frontSize();
    int n = 0;
    // For a UDP socket on Linux, FIONREAD gives the size of the next datagram, not of the whole
    // queue. An empty datagram therefore looks the same as none.
    if (::ioctl(m_socket, FIONREAD, &n) != 0)
        return 0;
    return n;
}

void CSocketEngine::DiscardDatagram() {
    if (m_socket == -1)
        return;
    if (!m_batch.isEmpty()) {
        m_batch.pop();
        ++m_datagramsTaken;
        return;
    }
    // One byte of room is enough: reading a UDP datagram removes all of it from the queue,
    // whatever does not fit.
    char c;
    (void)::recv(m_socket, &c, 1, MSG_DONTWAIT);
    modSocketRouter::NoteReceive(m_socket);
    ++m_datagramsTaken;
}

// ---- closing ----

RaisedError CSocketEngine::CloseSck() {
    if (m_socket == -1)
        return {};
    m_state = sckClosing;
    // Lookups are dropped before the socket goes, so a late answer cannot start a connection on a
    // closed engine.
    CancelLookups();
    RaisedError e = DestroySocket();
    m_boundPort = 0;
    m_remoteHostIP.clear();
    m_remoteHostIPOf.reset();
    // Datagrams read ahead belong to the old socket and must not turn up after a new Bind. The
    // remote host and port, local port and protocol are kept, so the engine can be bound again at
    // once.
    m_batch.clear();
    m_sendBuffer.clear();
    m_recvBuffer.clear();
    m_sendChunkSize = 0;
    m_receiveSize = 0;
    // Tested only after the clean-up, so the buffers are empty even when closing failed.
    if (e)
        return e;
    m_state = sckClosed;
    return {};
}

RaisedError CSocketEngine::DestroySocket() {
    if (m_socket == -1)
        return {};
    // The watch goes first: the descriptor number may be reused as soon as it is closed.
    RaisedError forgot = modSocketRouter::ForgetSocket(m_socket);
    const int fd = m_socket;
    m_socket = -1;
    if (::close(fd) != 0) {
        // On Linux the descriptor is released even when close reports an error, so it is not
        // kept: closing it again could hit a descriptor that belongs to someone else by then.
        m_state = sckError;
        return raiseWinsock(lastError(), "CSocketEngine.DestroySocket");
    }
    return forgot;
}

// ---- TCP connect and host lookups ----

RaisedError CSocketEngine::Connect(std::optional<SocketValue> remoteHost,
                                   std::optional<SocketValue> remotePort) {
    if (m_state != sckClosed)
        return raise(40020, kInvalidOperation, "CSocketEngine.Connect");
    if (remoteHost)
        m_remoteHost = remoteHost->text().isEmpty() && remoteHost->isNumeric()
                           ? QString::number(remoteHost->toDouble())
                           : remoteHost->text();
    if (remotePort) {
        int port = 0;
        // The lowest port is 1 here, since 0 names no port to connect to; when binding, 0 is
        // allowed and means any free port.
        if (RaisedError e = portArgument(*remotePort, 1, port, "CSocketEngine.Connect"))
            return e;
        m_remotePort = port;
    }
    RaisedError raised;
    if (!SocketExists(raised))
        return raised;
    // On UDP, Connect only binds the socket. No peer is fixed, and each SendData still reads the
    // remote host and port.
    if (m_protocol == sckUDPProtocol) {
        bool bound = false;
        if (RaisedError e = BindInternal(std::nullopt, std::nullopt, bound))
            return e;
        m_state = sckOpen;
        return {};
    }
    std::optional<std::uint32_t> address;
    if (RaisedError e = ResolveIfHostname(m_remoteHost, address))
        return e;
    // An empty address means that a lookup is running or could not be started, so there is nothing
    // to connect to yet. OnLookupDone continues once the answer is in.
    if (address)
        return ConnectToIP(*address, 0);
    return {};
}

RaisedError CSocketEngine::ResolveIfHostname(const QString& host,
                                             std::optional<std::uint32_t>& address) {
    in_addr a{};
    QByteArray latin = host.toLatin1();
    // A numeric address needs no lookup. inet_aton also takes short forms, so "127.1" stands for
    // 127.0.0.1.
    if (!host.isEmpty() && ::inet_aton(latin.constData(), &a) != 0) {
        address = a.s_addr;
        return {};
    }
    m_state = sckResolvingHost;
    // The lookup gets a pointer into this array, so it is kept in a member until the answer is
    // read or the lookup is given up.
    m_lookupArea = QByteArray(1024, '\0');
    int handle = modSocketRouter::StartHostLookup(host, &*m_lookupArea, this);
    if (handle != 0) {
        // The handle is recorded so that CancelLookups can have the router forget it.
        m_pendingLookups[handle] = 0;
        return {};
    }
    FreeLookupBuffer();
    report(10055, "CSocketEngine.ResolveIfHostname");
    return {};
}

RaisedError CSocketEngine::OnLookupDone(int handle, int error) {
    // An answer counts only while the engine is still waiting for one.
    if (m_state != sckResolvingHost)
        return {};
    m_pendingLookups.erase(handle);
    modSocketRouter::ForgetLookup(handle);
    if (error != 0) {
        FreeLookupBuffer();
        return ConnectToIP(0, error);
    }
    m_state = sckHostResolved;
    std::uint32_t address = 0;
    // The first four bytes are the address in network byte order, as makeAddress expects. It is
    // copied out before the area is freed below.
    if (m_lookupArea && m_lookupArea->size() >= 4)
        std::memcpy(&address, m_lookupArea->constData(), 4);
    FreeLookupBuffer();
    return ConnectToIP(address, 0);
}

RaisedError CSocketEngine::ConnectToIP(std::uint32_t address, int error) {
    if (error != 0) {
        report(error, "CSocketEngine.ConnectToIP");
        return {};
    }
    bool bound = false;
    if (RaisedError e = BindInternal(std::nullopt, std::nullopt, bound))
        return e;
    if (!bound)
        return {};
    m_state = sckConnecting;
    sockaddr_in sa = makeAddress(address, m_remotePort);
    // A non-blocking connect normally ends with EINPROGRESS. Even an immediate success goes
    // through the watch, so the change to sckConnected and the Connect event come from PostSocket
    // alone.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ||
        errno == EINPROGRESS || errno == EAGAIN) {
        modSocketRouter::WatchConnect(m_socket);
        return {};
    }
    int err = lastError();
    // An unavailable address (10049) goes back as a return value; other failures raise the Error
    // event.
    if (err == 10049)
        return raiseWinsock(10049, "CSocketEngine.ConnectToIP");
    report(err, "CSocketEngine.ConnectToIP");
    return {};
}

void CSocketEngine::CancelLookups() {
    // A worker cannot be stopped; forgetting the handle is what keeps its answer from us.
    for (auto& [handle, origin] : m_pendingLookups)
        modSocketRouter::ForgetLookup(handle);
    m_pendingLookups.clear();
    FreeLookupBuffer();
}

void CSocketEngine::FreeLookupBuffer() {
    m_lookupArea.reset();
}

RaisedError CSocketEngine::Listen() {
    // An open socket is accepted too, so Bind() with a chosen address may come before Listen();
    // that descriptor and its binding are then kept.
    if (m_state != sckClosed && m_state != sckOpen)
        return raise(40020, kInvalidOperation, "CSocketEngine.Listen");
    RaisedError raised;
    if (!SocketExists(raised))
        return raised;
    bool bound = false;
    if (RaisedError e = BindInternal(std::nullopt, std::nullopt, bound))
        return e;
    if (!bound)
        return {};
    if (::listen(m_socket, 5) != 0)
        return raiseWinsock(lastError(), "CSocketEngine.Listen");
    // Set before reads are watched, because PostSocket ignores FdAccept in any other state.
    m_state = sckListening;
    modSocketRouter::WatchReads(m_socket);
    return {};
}

// ---- addresses ----

CSocketEngine::Address CSocketEngine::ResolveToAddress(const QString& text) {
    Address r;
    if (text.isEmpty()) {
        r.error = 10047;
        return r;
    }
    in_addr a{};
    QByteArray latin = text.toLatin1();
    if (::inet_aton(latin.constData(), &a) != 0) {
        // Numeric text is kept as it was given, so "127.1" stays "127.1" when BindInternal stores
        // it; a looked-up name is stored in dotted form.
        r.dotted = text;
        r.address = a.s_addr;
        return r;
    }
    modSocketRouter::HostLookupResult lookup = modSocketRouter::ResolveHostName(text);
    if (lookup.error != 0) {
        r.error = lookup.error;
        return r;
    }
    r.address = lookup.address;
    r.dotted = dotted(lookup.address);
    return r;
}

RaisedError CSocketEngine::GetLocalIP(QString& ip) const {
    RaisedError e;
    QString name = LocalHostName(&e);
    if (e)
        return e;
    // The result is whatever the host's own name resolves to, which on some Linux systems is a
    // loopback address such as 127.0.1.1.
    modSocketRouter::HostLookupResult lookup = modSocketRouter::ResolveHostName(name);
    if (lookup.error != 0)
        return raiseWinsock(lookup.error, "CSocketEngine.GetLocalIP");
    ip = dotted(lookup.address);
    return {};
}

int CSocketEngine::QueryBoundPort() const {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // -1 cannot be a port, so the caller can tell failure from every real result.
    if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return -1;
    return ntohs(local.sin_port);
}

// The descriptor is passed in because acceptConnection asks about a new connection while m_socket
// is still the listening socket.
void CSocketEngine::QueryPeer(int socket) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
        m_remotePort = ntohs(peer.sin_port);
        m_remoteHostIP = dotted(peer.sin_addr.s_addr);
    } else {
        // Without an answer the fields are emptied, so that an earlier peer is not shown as this
        // one.
        m_remotePort = 0;
        m_remoteHost.clear();
        m_remoteHostIP.clear();
    }
    m_remoteHostIPOf.reset();
}
