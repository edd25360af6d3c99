#include "os/SystemErrorCode.h"

namespace os {

// errno is the system's own code on POSIX.
int SystemErrorCode(int socketError)
{
    return socketError;
}

} // namespace os
