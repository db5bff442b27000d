#pragma once

#include "net/datagrambatch.h"
#include "net/socketvalue.h"
#include "platform/raisederror.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

/// `SocketState`: the value of the State property.
enum SocketState : int {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9, // Failed
};

/// `SocketProtocol`: the value of the Protocol property.
enum SocketProtocol : int {
    sckTCPProtocol = 0,
    sckUDPProtocol = 1,
};

/// The seven events of the engine and of the `Socket` control, in their declaration order.
/// Handlers may call back into the engine (CloseSck and Bind from Error, GetData from
/// DataArrival); they must not destroy the engine that raised the event.
struct SocketEvents {
    std::function<void()> CloseSck;
    std::function<void()> Connect;
    std::function<void(int requestID)> ConnectionRequest;
    std::function<void(int bytesTotal)> DataArrival;
    /// Setting CancelDisplay to true suppresses the message box the engine would show.
    std::function<void(short Number, QString& Description, int sCode, const QString& Source,
                       const QString& HelpFile, int HelpContext, bool& CancelDisplay)>
        Error;
    std::function<void()> SendComplete;
    std::function<void(int bytesSent, int bytesRemaining)> SendProgress;
};

/// The event-driven socket: at most one IPv4 socket, TCP or UDP, non-blocking, whose readiness
/// the router (socketrouter.h) turns into state changes, buffer work and events.
///
/// Two ways of reporting failures:
/// - a member called by the user returns a RaisedError (number 0: success) for wrong arguments,
///   wrong states and failing system calls made on the caller's behalf;
/// - failures met while sending, creating the socket, starting a lookup or handling a
///   notification go to the Error event; the engine is then Failed (9) until CloseSck, and
///   unless a handler set CancelDisplay a message box shows the description under the source.
/// Error numbers are Winsock numbers (system errors are mapped) or the engine's own:
/// 7 "Out of memory", 40006, 40014, 40018, 40020.
///
/// Text is converted to and from bytes through Windows-1251. Host names given for UDP sends,
/// Bind and LocalIP are resolved blocking; TCP Connect resolves in a worker.
class CSocketEngine {
public:
    CSocketEngine();
    ~CSocketEngine();
    CSocketEngine(const CSocketEngine&) = delete;
    CSocketEngine& operator=(const CSocketEngine&) = delete;

    /// An error raised by the router start-up when the engine was created (number 0: none).
    const RaisedError& CreationError() const { return m_creationError; }

    /// Entry of routed notifications: uMsg 2048 (lookup done, wParam = handle, high word of
    /// lParam = error) and 2049 (socket event, low word = event code, high word = error).
    /// Errors met here are swallowed.
    int WndProc(int hWnd, int uMsg, int wParam, std::int32_t lParam);

    // Properties. Writes that break a rule return the error and change nothing.

    int RemotePort() const { return m_remotePort; }
    /// 0..65535; on TCP only while Closed.
    RaisedError SetRemotePort(int port);
    QString RemoteHost() const { return m_remoteHost; }
    /// A host name or dotted address; on TCP only while Closed, on UDP at any time.
    RaisedError SetRemoteHost(const QString& host);
    /// The peer (TCP) or the sender of the last datagram read (UDP).
    QString RemoteHostIP() const { return m_remoteHostIP; }
    /// The port bound once the system has chosen one, else the requested port.
    int LocalPort() const { return m_boundPort != 0 ? m_boundPort : m_localPort; }
    /// 0..65535, only while Closed; 0 lets the system choose.
    RaisedError SetLocalPort(int port);
    /// The system host name; `error` receives a failure when given.
    QString LocalHostName(RaisedError* error = nullptr) const;
    int State() const { return m_state; }
    /// TCP: bytes in the receive buffer; UDP: bytes of the waiting datagram.
    int BytesReceived() const;
    /// The bound address while Open or Listening, else the first address of the host name.
    QString LocalIP(RaisedError* error = nullptr) const;
    /// -1 while there is no socket.
    int SocketHandle() const { return m_socket; }
    QString Tag() const { return m_tag; }
    void SetTag(const QString& tag) { m_tag = tag; }
    int Protocol() const { return m_protocol; }
    /// 0 TCP, 1 UDP; only while Closed.
    RaisedError SetProtocol(int protocol);

    // Methods. Optional arguments left out are std::nullopt.

    /// Closes the socket; RemoteHost, RemotePort, LocalPort, Protocol and Tag remain.
    RaisedError CloseSck();
    /// TCP: resolves (in a worker for names) and connects, ending in the Connect event or the
    /// Error event. UDP: only binds.
    RaisedError Connect(std::optional<SocketValue> remoteHost = std::nullopt,
                        std::optional<SocketValue> remotePort = std::nullopt);
    /// Creates the socket and binds it (default port: LocalPort, address "0.0.0.0").
    RaisedError Bind(std::optional<SocketValue> localPort = std::nullopt,
                     std::optional<SocketValue> localIP = std::nullopt);
    /// UDP: one datagram to RemoteHost:RemotePort per call, binding first when needed.
    /// TCP: queued and sent as the socket takes it, with SendProgress and SendComplete.
    RaisedError SendData(const SocketValue& data);
    /// Takes received data into `data`: of the kind `data` holds, else `varType`, else a byte
    /// array; on UDP the whole datagram (or its first maxLen bytes, with error 10040).
    RaisedError GetData(SocketValue& data, std::optional<int> varType = std::nullopt,
                        std::optional<SocketValue> maxLen = std::nullopt);
    /// GetData into a text variable, as the temperature client reads its replies.
    RaisedError GetData(QString& data, std::optional<SocketValue> maxLen = std::nullopt);
    /// As GetData, leaving the data in place.
    RaisedError PeekData(SocketValue& data, std::optional<int> varType = std::nullopt,
                         std::optional<SocketValue> maxLen = std::nullopt);
    RaisedError PeekData(QString& data, std::optional<SocketValue> maxLen = std::nullopt);
    /// TCP: binds if needed and listens (backlog 5); connections arrive as ConnectionRequest.
    RaisedError Listen();
    /// Takes over the connection `requestID` offered by ConnectionRequest.
    RaisedError Accept(int requestID);

    /// Handlers of the engine's events.
    SocketEvents events;

    /// Whether this engine is an accept holder kept by the router.
    bool IsAcceptHolder() const { return m_acceptHolder; }
    /// Bytes waiting in the TCP receive buffer (what Accept moves from a holder).
    const QByteArray& ReceiveBuffer() const { return m_recvBuffer; }

private:
    struct Address {
        QString dotted;
        int error = 0;
        std::uint32_t address = 0; // network order
    };

    bool isUdp() const { return m_protocol != sckTCPProtocol; }

    void report(int number, const char* source);
    void raiseDataArrival(int n);
    RaisedError recvEntry(SocketValue& data, std::optional<int> varType,
                          std::optional<SocketValue> maxLen, bool peek, const char* source);
    RaisedError recvText(QString& data, std::optional<SocketValue> maxLen, bool peek);

    bool SocketExists(RaisedError& raised);
    RaisedError BindInternal(const std::optional<SocketValue>& localPort,
                             const std::optional<SocketValue>& localIP, bool& bound);
    RaisedError ProcessOptions();
    RaisedError SendBufferedDataUDP();
    void SendBufferedData();
    RaisedError FlushSendBuffer();
    RaisedError PostSocket(int event, int error);
    RaisedError RecvData(SocketValue& data, bool peek, std::optional<int> varType,
                         std::optional<int> maxLen);
    QByteArray TakeBytes(int n, bool peek, int& recvError);
    RaisedError RecvDataToBuffer(int& received);
    int PendingBytes() const;
    void DiscardDatagram();
    void DeliverDatagrams();
    void NoteSender(std::uint32_t address, int port);
    RaisedError DestroySocket();
    RaisedError ResolveIfHostname(const QString& host, std::optional<std::uint32_t>& address);
    RaisedError OnLookupDone(int handle, int error);
    RaisedError ConnectToIP(std::uint32_t address, int error);
    void CancelLookups();
    void FreeLookupBuffer();
    static Address ResolveToAddress(const QString& text);
    RaisedError GetLocalIP(QString& ip) const;
    int QueryBoundPort() const;
    void QueryPeer(int socket);
    RaisedError acceptConnection();

    RaisedError m_creationError;
    int m_socket = -1;
    int m_state = sckClosed;
    QString m_tag;
    QString m_remoteHost;
    int m_remotePort = 0;
    QString m_remoteHostIP;
    int m_localPort = 0;
    int m_boundPort = 0;
    QString m_boundAddress;
    int m_protocol = sckTCPProtocol;
    std::optional<QByteArray> m_lookupArea;
    int m_sendChunkSize = 0;
    int m_receiveSize = 0;
    QByteArray m_sendBuffer;
    QByteArray m_recvBuffer;
    bool m_acceptHolder = false;
    std::map<int, int> m_pendingLookups; // lookup handle -> origin (0: Connect)
    quint64 m_socketGeneration = 0;      // a new socket may reuse the number of the old one
    quint64 m_datagramsTaken = 0;
    // UDP: datagrams read ahead on a read notification, handed over one per DataArrival.
    DatagramBatch m_batch;
    // The sender whose dotted form m_remoteHostIP holds, so a stream of datagrams from one
    // sender formats it once.
    std::optional<std::uint32_t> m_remoteHostIPOf;
};
