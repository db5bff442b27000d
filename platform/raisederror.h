#pragma once

#include <QString>

// How a component raises an error to its caller, as the forms runtime raises one: there are no
// exceptions across component borders, so every member that can fail returns a RaisedError, and
// number 0 means the call succeeded. The socket engine, the socket control and the temperature
// client all hand back this one record, so an error travels up unchanged. The number is a
// Winsock number (10004..11004), a runtime number (6, 9, 382, 387...) or one of the engine's own
// (7, 40006, 40014, 40018, 40020); the description is the text that goes with it; the source
// names the class or module and the operation, as in "CSocketEngine.Bind" or "ctlTemper.Prov".
struct RaisedError {
    int number = 0;
    QString description;
    QString source;

    /// True when the call failed.
    explicit operator bool() const { return number != 0; }
    /// True when the call succeeded.
    bool ok() const { return number == 0; }
};
