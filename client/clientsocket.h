#pragma once

#include "platform/raisederror.h"

#include <QString>

#include <functional>

// The members of the socket control that the temperature client uses, and nothing else. The
// program puts the real socket control behind it; unit tests put a fake. Texts are 8-bit wire
// texts, one character per byte (Windows-1251).
class ClientSocket {
public:
    virtual ~ClientSocket() = default;

    /// 0 = TCP, 1 = UDP; refused (40020) while the socket is open.
    virtual RaisedError SetProtocol(int protocol) = 0;
    virtual int Protocol() const = 0;
    virtual RaisedError SetRemoteHost(const QString& host) = 0;
    virtual QString RemoteHost() const = 0;
    virtual RaisedError SetRemotePort(int port) = 0;
    /// The destination port; after GetData on UDP, the sender's port of that datagram.
    virtual int RemotePort() const = 0;
    /// The port actually bound once the system has chosen one.
    virtual int LocalPort() const = 0;
    /// The dotted address of the sender of the last datagram read.
    virtual QString RemoteHostIP() const = 0;

    /// Binds to any local address and the port in LocalPort (0: the system chooses).
    virtual RaisedError Bind() = 0;
    /// Sends the text as one datagram to RemoteHost:RemotePort.
    virtual RaisedError SendData(const QString& text) = 0;
    /// Reads the whole waiting datagram as text.
    virtual RaisedError GetData(QString& text) = 0;
    /// Closes the socket; LocalPort, RemoteHost, RemotePort and Protocol stay.
    virtual void CloseSck() = 0;

    /// The asynchronous error event; a handler that sets cancelDisplay keeps the socket from
    /// showing its message box.
    struct ErrorEvent {
        int number = 0;
        QString description;
        QString source;
        bool cancelDisplay = false;
    };

    /// RaisedError when a datagram of `bytesTotal` bytes waits; a datagram the handler leaves
    /// unread is dropped after it returns.
    std::function<void(int bytesTotal)> DataArrival;
    std::function<void(ErrorEvent& event)> Error;
};
