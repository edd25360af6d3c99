// How a send hands a record on when no write is in flight.
#pragma once

namespace ZivovaZeruz {

enum class SendMode
{
    WriteNow,   // to the socket at once, on the sending thread, with the
                // records held back before it in one gathered write
    WriteLater, // to the queue, for the I/O worker's next gathered write: the
                // sender has more records right behind this one
    Hold        // held back while no write is in flight, for the sender's
                // next WriteNow or its Flush, which take them all in one
                // gathered write on the sending thread; a sender that holds
                // must send at once or flush, or the record waits
};

} // namespace ZivovaZeruz
