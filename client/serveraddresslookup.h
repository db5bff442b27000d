#pragma once

#include <QString>

#include <optional>

// How the temperature client turns a server entry's host into the dotted address it sends to
// and takes replies from. Not the socket router's host lookup (net/hostlookup.h): the client
// compares sender addresses as text, so it wants the dotted form, once per send.

/// The dotted IPv4 address of a host name or dotted address: a dotted address is taken as it
/// stands, a name is looked up (blocking, as the socket's own sends do) and its first IPv4
/// address answered. Nothing when it does not resolve.
std::optional<QString> LookupServerAddress(const QString& host);

/// Whether the text is a dotted IPv4 address, which needs no lookup.
bool IsDottedIPv4(const QString& host);
