// How a send hands a record on when no write is in flight.
#pragma once

namespace ZivovaZeruz {

enum class SendMode
{
    WriteNow,  // to the socket at once, on the sending thread
    WriteLater // to the queue, for the I/O worker's next gathered write: the
               // sender has more records right behind this one
};

} // namespace ZivovaZeruz
