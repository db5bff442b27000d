/*
 * Translates POSIX socket and lookup errors into Winsock numbers, and Winsock numbers into English
 * texts. The errno of a failed call goes through WinsockErrorFromErrno, a getaddrinfo() result
 * through WinsockErrorFromLookup, which hands system errors on to the former. Either result can
 * then be given to WinsockErrorText. The functions keep no state of their own; the one outside
 * value they read is errno, in the lookup mapping.
 */
#include "net/winsockerrors.h"

#include <netdb.h>

#include <cerrno>

namespace modSocketRouter {

// Several errno values share one number, so the result cannot be turned back into the errno:
// EACCES and EPERM both give 10013. Zero stays zero, so success passes through unchanged.
int WinsockErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return 10004;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this label covers both, and a second
    // label for it would not compile there.
    case EAGAIN: return 10035;
    // A non-blocking connect() that is still under way reports EINPROGRESS and so comes out as
    // 10036, not 10035.
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK:
    case EBADF: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE:
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    case EHOSTDOWN: return 10064;
    default: return 10000 + err; // outside the table: its text is "Unknown error."
    }
}

int WinsockErrorFromLookup(int gaiError) {
    switch (gaiError) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
#ifdef EAI_NODATA
    // Not every system defines this macro or EAI_ADDRFAMILY below; the guards keep the switch
    // compiling where they are absent.
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_MEMORY: return 10055;
    // The real cause is in errno, so this has to run right after the failed getaddrinfo(), before
    // another call overwrites it. With EMFILE there, the result is 10024.
    case EAI_SYSTEM: return WinsockErrorFromErrno(errno);
    // Whatever is left, such as EAI_FAIL, counts as nonrecoverable.
    default: return 11003;
    }
}

// Starts from the fallback text, so a number without a case, 0 included, gives "Unknown error.".
QString WinsockErrorText(int number) {
    const char* text = "Unknown error.";
    switch (number) {
    case 10004: text = "Interrupted function call."; break;
    case 10013: text = "Permission denied."; break;
    case 10014: text = "Bad address."; break;
    case 10022: text = "Invalid argument."; break;
    case 10024: text = "Too many open files."; break;
    case 10035: text = "Resource temporarily unavailable."; break;
    case 10036: text = "Operation now in progress."; break;
    case 10037: text = "Operation already in progress."; break;
    case 10038: text = "Socket operation on nonsocket."; break;
    case 10039: text = "Destination address required."; break;
    case 10040: text = "Message too long."; break;
    case 10041: text = "Protocol wrong type for socket."; break;
    case 10042: text = "Bad protocol option."; break;
    case 10043: text = "Protocol not supported."; break;
    case 10044: text = "Socket type not supported."; break;
    case 10045: text = "Operation not supported."; break;
    case 10046: text = "Protocol family not supported."; break;
    case 10047: text = "Address family not supported by protocol family."; break;
    case 10048: text = "Address already in use."; break;
    case 10049: text = "Cannot assign requested address."; break;
    case 10050: text = "Network is down."; break;
    case 10051: text = "Network is unreachable."; break;
    case 10052: text = "Network dropped connection on reset."; break;
    case 10053: text = "Software caused connection abort."; break;
    case 10054: text = "Connection reset by peer."; break;
    case 10055: text = "No buffer space available."; break;
    case 10056: text = "Socket is already connected."; break;
    case 10057: text = "Socket is not connected."; break;
    case 10058: text = "Cannot send after socket shutdown."; break;
    case 10060: text = "Connection timed out."; break;
    case 10061: text = "Connection refused."; break;
    case 10065: text = "No route to host."; break;
    case 10067: text = "Too many processes."; break;
    case 10091: text = "Network subsystem is unavailable."; break;
    case 10092: text = "Winsock.dll version out of range."; break;
    case 10093: text = "Successful WSAStartup not yet performed."; break;
    case 11001: text = "Host not found."; break;
    case 11002: text = "Nonauthoritative host not found."; break;
    case 11003: text = "This is a nonrecoverable error."; break;
    case 11004: text = "Valid name, no data record of requested type."; break;
    default: break;
    }
    return QString::fromLatin1(text);
}

} // namespace modSocketRouter
