/*
 * Pins the error texts to Winsock numbers, and the translation of the system's own error codes to
 * those numbers. The two steps chain: a system code is mapped to a number, and the number selects
 * the text, so ECONNREFUSED becomes 10061, which reads "Connection refused." Host lookup failures
 * have a mapping function of their own, because the EAI_ codes are numbered separately from errno.
 */
#include "net/winsockerrors.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <utility>

namespace {

using namespace modSocketRouter;

TEST(WinsockErrorText, WholeTableAndUnknownNumbers) {
    // Texts are compared character for character, final full stop included, so a reworded text has
    // to be changed here as well.
    const std::pair<int, const char*> table[] = {
        {10004, "Interrupted function call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10065, "No route to host."},
        {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
    };
    for (auto& [number, text] : table)
        EXPECT_EQ(WinsockErrorText(number), QString::fromLatin1(text)) << number;
    // 10059 and 10064 lie between numbers of the table and still have no text, so the lookup must
    // match exact numbers and not a range. Zero and negative numbers get the same general text
    // instead of an empty one.
    for (int other : {0, 7, 10000, 10059, 10064, 40006, -1})
        EXPECT_EQ(WinsockErrorText(other), QStringLiteral("Unknown error.")) << other;
}

TEST(WinsockErrorText, SystemErrorsMapOntoWinsockNumbers) {
    // EPIPE, the result of writing to a connection that can no longer take data, becomes 10058,
    // whose text speaks of sending after shutdown. EAGAIN becomes 10035, "Resource temporarily
    // unavailable."
    const std::pair<int, int> table[] = {
        {ECONNREFUSED, 10061}, {EADDRINUSE, 10048},   {EMSGSIZE, 10040},   {EINVAL, 10022},
        {EAGAIN, 10035},       {EINPROGRESS, 10036},  {ECONNRESET, 10054}, {EADDRNOTAVAIL, 10049},
        {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065}, {ETIMEDOUT, 10060},  {EMFILE, 10024},
        {EACCES, 10013},       {ENOTSOCK, 10038},     {ENOTCONN, 10057},   {EAFNOSUPPORT, 10047},
        {ENOBUFS, 10055},      {EPIPE, 10058},
    };
    for (auto& [err, number] : table)
        EXPECT_EQ(WinsockErrorFromErrno(err), number) << err;
    EXPECT_EQ(WinsockErrorFromLookup(EAI_NONAME), 11001);
    EXPECT_EQ(WinsockErrorFromLookup(EAI_AGAIN), 11002);
    EXPECT_EQ(WinsockErrorFromLookup(EAI_FAIL), 11003);
}

} // namespace
