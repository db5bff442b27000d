#pragma once

#include "net/socketengine.h"
#include "net/socketvalue.h"
#include "platform/propertybag.h"
#include "platform/raisederror.h"

#include <memory>
#include <optional>

// `Socket`: the non-visual socket component a container holds. It owns one engine in
// `cmSocket`, passes every property and method to it unchanged (errors included, as RaisedError:
// number 0 means success) and raises every engine event again, at once and with the same
// arguments; Description and CancelDisplay of Error stay by reference, so a handler that sets
// CancelDisplay suppresses the engine's message box.
//
// The temperature client's road: SetProtocol(sckUDPProtocol); Bind(); then per request
// SetRemoteHost(address), SetRemotePort(port), SendData(text); per reply, in DataArrival,
// GetData(text); in Error set CancelDisplay, CloseSck(), Bind(); at the end CloseSck().
class Socket {
public:
    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    /// An error raised by the networking start-up when the engine was created (0: none).
    const RaisedError& CreationError() const { return cmSocket->CreationError(); }

    // Properties, in the order of the component's interface.
    int RemotePort() const { return cmSocket->RemotePort(); }
    RaisedError SetRemotePort(int port) { return cmSocket->SetRemotePort(port); }
    QString RemoteHost() const { return cmSocket->RemoteHost(); }
    RaisedError SetRemoteHost(const QString& host) { return cmSocket->SetRemoteHost(host); }
    QString RemoteHostIP() const { return cmSocket->RemoteHostIP(); }
    int LocalPort() const { return cmSocket->LocalPort(); }
    RaisedError SetLocalPort(int port) { return cmSocket->SetLocalPort(port); }
    int State() const { return cmSocket->State(); }
    QString LocalHostName(RaisedError* error = nullptr) const {
        return cmSocket->LocalHostName(error);
    }
    QString LocalIP(RaisedError* error = nullptr) const { return cmSocket->LocalIP(error); }
    int BytesReceived() const { return cmSocket->BytesReceived(); }
    int SocketHandle() const { return cmSocket->SocketHandle(); }
    QString Tag() const { return cmSocket->Tag(); }
    void SetTag(const QString& tag) { cmSocket->SetTag(tag); }
    int Protocol() const { return cmSocket->Protocol(); }
    RaisedError SetProtocol(int protocol) { return cmSocket->SetProtocol(protocol); }

    // Methods, in interface order.
    RaisedError Accept(int requestID) { return cmSocket->Accept(requestID); }
    RaisedError Listen() { return cmSocket->Listen(); }
    RaisedError Bind(std::optional<SocketValue> localPort = std::nullopt,
                     std::optional<SocketValue> localIP = std::nullopt) {
        return cmSocket->Bind(std::move(localPort), std::move(localIP));
    }
    RaisedError CloseSck() { return cmSocket->CloseSck(); }
    RaisedError GetData(SocketValue& data, std::optional<int> varType = std::nullopt,
                        std::optional<SocketValue> maxLen = std::nullopt) {
        return cmSocket->GetData(data, varType, std::move(maxLen));
    }
    /// GetData into a text variable: the whole datagram as Windows-1251 text.
    RaisedError GetData(QString& data, std::optional<SocketValue> maxLen = std::nullopt) {
        return cmSocket->GetData(data, std::move(maxLen));
    }
    RaisedError Connect(std::optional<SocketValue> remoteHost = std::nullopt,
                        std::optional<SocketValue> remotePort = std::nullopt) {
        return cmSocket->Connect(std::move(remoteHost), std::move(remotePort));
    }
    /// One datagram per call on UDP; text goes out as Windows-1251 bytes.
    RaisedError SendData(const SocketValue& data) { return cmSocket->SendData(data); }
    RaisedError PeekData(SocketValue& data, std::optional<int> varType = std::nullopt,
                         std::optional<SocketValue> maxLen = std::nullopt) {
        return cmSocket->PeekData(data, varType, std::move(maxLen));
    }
    RaisedError PeekData(QString& data, std::optional<SocketValue> maxLen = std::nullopt) {
        return cmSocket->PeekData(data, std::move(maxLen));
    }

    /// Handlers of the component's events (CloseSck, Connect, ConnectionRequest, DataArrival,
    /// Error, SendComplete, SendProgress).
    SocketEvents events;

    /// Reads LocalPort, Protocol, RemoteHost, RemotePort and Tag, in that order, through the
    /// properties (so their rules apply); stops at the first error and returns it.
    RaisedError ReadProperties(const PropertyBag& bag);
    /// Writes the five properties with their defaults.
    void WriteProperties(PropertyBag& bag) const;

    /// The component's fixed size on its container, in twips; resizing puts it back.
    static constexpr int kSizeTwips = 420;
    int Width() const { return kSizeTwips; }
    int Height() const { return kSizeTwips; }

    /// The engine, for code that needs it directly.
    CSocketEngine& engine() { return *cmSocket; }

private:
    void cmSocket_CloseSck();
    void cmSocket_Connect();
    void cmSocket_ConnectionRequest(int requestID);
    void cmSocket_DataArrival(int bytesTotal);
    void cmSocket_Error(short Number, QString& Description, int sCode, const QString& Source,
                        const QString& HelpFile, int HelpContext, bool& CancelDisplay);
    void cmSocket_SendComplete();
    void cmSocket_SendProgress(int bytesSent, int bytesRemaining);

    std::unique_ptr<CSocketEngine> cmSocket;
};
