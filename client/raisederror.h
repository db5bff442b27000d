#pragma once

#include <QString>

#include <optional>

// An error raised to a caller, as the forms runtime raises it: a number, a description and the
// source ("CSocketEngine.Bind", "ctlTemper.Prov").
struct RaisedError {
    int number = 0;
    QString description;
    QString source;
};

/// What a call that may raise answers: nothing when it succeeded.
using Raised = std::optional<RaisedError>;
