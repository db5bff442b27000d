/*
 * Tries the cheap test first, so the resolver, which can block, is asked only for names that are
 * not already dotted IPv4 text.
 */
#include "client/serveraddresslookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool IsDottedIPv4(const QString& host) {
    in_addr numeric{};
    return !host.isEmpty() && inet_pton(AF_INET, host.toLatin1().constData(), &numeric) == 1;
}

std::optional<QString> LookupServerAddress(const QString& host) {
    if (host.isEmpty())
        return std::nullopt;
    if (IsDottedIPv4(host))
        return host;
    const QByteArray name = host.toLatin1();
    addrinfo hints{};
    // Limits the answers to IPv4, which is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0 || !result)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    // The list owns the address, so it is freed only after inet_ntop has written its text.
    freeaddrinfo(result);
    if (!ok)
        return std::nullopt;
    return QString::fromLatin1(text);
}
