#include "os/SystemErrorCode.h"

// winsock2.h brings windows.h (and the ERROR_ codes) after itself, in the
// order the two need.
#include <winsock2.h>

namespace os {

// What a completion port reports for a failed overlapped operation, before
// the socket library maps it to the Winsock code.
int SystemErrorCode(int socketError)
{
    switch (socketError) {
    case WSAECONNREFUSED:
        return ERROR_CONNECTION_REFUSED;
    case WSAECONNRESET:
        return ERROR_NETNAME_DELETED;
    case WSAECONNABORTED:
        return ERROR_CONNECTION_ABORTED;
    case WSAENETUNREACH:
        return ERROR_NETWORK_UNREACHABLE;
    case WSAEHOSTUNREACH:
        return ERROR_HOST_UNREACHABLE;
    case WSAETIMEDOUT:
        return ERROR_SEM_TIMEOUT;
    default:
        return socketError;
    }
}

} // namespace os
