#pragma once

#include <QString>

// The address list of a server entry as the options dialog takes it from the user: host names
// or dotted IPv4 numbers, each with an optional ":port", separated by commas. The client asks
// them in turn over UDP; a name is looked up before each request, a number is used as it is.

/// What the check found in a typed list.
struct ServerListCheck {
    QString list;    ///< the list as it is stored: items without blanks, joined by ","
    QString problem; ///< empty for a good list; else one sentence for the user
    bool ok() const { return problem.isEmpty(); }
};

/// Checks a typed address list item by item; the first bad item is named in the problem.
ServerListCheck CheckServerList(const QString& typed);

/// The most characters a stored list may have: the settings are read back with room for 4095.
inline constexpr int kServerListMaxLength = 4000;
