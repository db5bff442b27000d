#pragma once

#include <QString>

// The Winsock error numbers that callers and peers of the old program know, with their English
// texts, and how the POSIX errors of our sockets and host lookups map onto them.

namespace modSocketRouter {

/// The Winsock number for a POSIX errno value.
int WinsockErrorFromErrno(int err);

/// The Winsock number for a getaddrinfo() error.
int WinsockErrorFromLookup(int gaiError);

/// The English text of a Winsock error number; "Unknown error." outside the table.
QString WinsockErrorText(int number);

} // namespace modSocketRouter
