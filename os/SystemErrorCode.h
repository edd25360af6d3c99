// The system's own code of a socket error, for the log lines that carry it.
// The socket library may report a completion's failure under a code of its
// own mapping: on Windows, Asio hands back the Winsock code (10061 for a
// refused connect) where the completion port said the system's (1225). The
// operators' tools read the system's.
#pragma once

namespace os {

// `socketError` as the socket library gave it; the code the system gave for
// the failed operation. Codes that have no other form come back unchanged.
int SystemErrorCode(int socketError);

} // namespace os
