#pragma once

#include <QString>

// How the networking classes raise an error to their caller. There are no exceptions across
// subsystem borders: every member that can fail returns a NetError, and number 0 means the
// call succeeded. The number is a Winsock number (10004..11004) or one of the engine's own
// (7, 40006, 40014, 40018, 40020); the description is the English text that goes with it; the
// source names the class or module and the operation, as in "CSocketEngine.Bind".
struct NetError {
    int number = 0;
    QString description;
    QString source;

    /// True when the call failed.
    explicit operator bool() const { return number != 0; }
    /// True when the call succeeded.
    bool ok() const { return number == 0; }
};
