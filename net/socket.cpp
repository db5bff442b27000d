/*
 * Wraps a CSocketEngine and passes its events on to the handlers in this object's own events. The
 * constructor connects each engine event to a cmSocket_ method, which hands it to forward.
 * ReadProperties and WriteProperties load and store the settings through a property bag.
 */
#include "net/socket.h"

namespace {
// Handlers may replace themselves while they run; the call works on a copy.
template <typename F, typename... Args>
void forward(const F& handler, Args&&... args) {
    // An unset handler is skipped. The copy matters because handler refers to the member itself:
    // assigning a new one during the call would destroy the function being run.
    if (handler) {
        F copy = handler;
        copy(std::forward<Args>(args)...);
    }
}
} // namespace

// The lambdas capture this, so the engine's events stay tied to this object's address.
Socket::Socket() : cmSocket(std::make_unique<CSocketEngine>()) {
    SocketEvents& e = cmSocket->events;
    e.CloseSck = [this] { cmSocket_CloseSck(); };
    e.Connect = [this] { cmSocket_Connect(); };
    e.ConnectionRequest = [this](int id) { cmSocket_ConnectionRequest(id); };
    e.DataArrival = [this](int n) { cmSocket_DataArrival(n); };
    e.Error = [this](short number, QString& description, int sCode, const QString& source,
                     const QString& helpFile, int helpContext, bool& cancelDisplay) {
        cmSocket_Error(number, description, sCode, source, helpFile, helpContext, cancelDisplay);
    };
    e.SendComplete = [this] { cmSocket_SendComplete(); };
    e.SendProgress = [this](int sent, int remaining) { cmSocket_SendProgress(sent, remaining); };
}

Socket::~Socket() = default;

void Socket::cmSocket_CloseSck() {
    forward(events.CloseSck);
}

void Socket::cmSocket_Connect() {
    forward(events.Connect);
}

void Socket::cmSocket_ConnectionRequest(int requestID) {
    forward(events.ConnectionRequest, requestID);
}

void Socket::cmSocket_DataArrival(int bytesTotal) {
    forward(events.DataArrival, bytesTotal);
}

// Description and CancelDisplay go through as references, so what the handler writes to them
// reaches the code that raised the event.
void Socket::cmSocket_Error(short Number, QString& Description, int sCode, const QString& Source,
                            const QString& HelpFile, int HelpContext, bool& CancelDisplay) {
    forward(events.Error, Number, Description, sCode, Source, HelpFile, HelpContext, CancelDisplay);
}

void Socket::cmSocket_SendComplete() {
    forward(events.SendComplete);
}

void Socket::cmSocket_SendProgress(int bytesSent, int bytesRemaining) {
    forward(events.SendProgress, bytesSent, bytesRemaining);
}

// Stops at the first setter that fails and returns its error. Settings applied before it stay in
// place and the later ones, Tag included, are not touched. An absent port or protocol is read as
// 0, absent text as an empty string.
RaisedError Socket::ReadProperties(const PropertyBag& bag) {
    if (RaisedError e = SetLocalPort(bag.ReadProperty(QStringLiteral("LocalPort"), 0).toInt()))
        return e;
    if (RaisedError e = SetProtocol(bag.ReadProperty(QStringLiteral("Protocol"), 0).toInt()))
        return e;
    if (RaisedError e =
            SetRemoteHost(bag.ReadProperty(QStringLiteral("RemoteHost"), QString()).toString()))
        return e;
    if (RaisedError e = SetRemotePort(bag.ReadProperty(QStringLiteral("RemotePort"), 0).toInt()))
        return e;
    SetTag(bag.ReadProperty(QStringLiteral("Tag"), QString()).toString());
    return {};
}

// Names and defaults must match those in ReadProperties, or a stored setting will not come back.
void Socket::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("LocalPort"), LocalPort(), 0);
    bag.WriteProperty(QStringLiteral("Protocol"), Protocol(), 0);
    bag.WriteProperty(QStringLiteral("RemoteHost"), RemoteHost(), QString());
    bag.WriteProperty(QStringLiteral("RemotePort"), RemotePort(), 0);
    bag.WriteProperty(QStringLiteral("Tag"), Tag(), QString());
}
