// Channel addresses and the address file.
//
// An address names the peer of a channel:
//   "tcp://" host ":" port  - host four dotted decimal numbers without leading
//                             zeros (first 1-255, second and third 0-255,
//                             fourth 1-254) or exactly "0.0.0.0" (the local
//                             machine); port 1-65535 without leading zero;
//   "sock://" path          - the path (one line, possibly empty) of an
//                             address file whose first word is a tcp address.
// The whole text must match; anything else is invalid. These functions are
// pure (ReadAddressFile only reads the file) and safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace ZivovaZeruz {

enum class AddressKind : int
{
    Invalid = 0,
    Tcp = 1,
    Sock = 2
};

struct ParsedAddress
{
    AddressKind kind = AddressKind::Invalid;
    std::string host; // tcp: the host as written; otherwise empty
    int port = 0;     // tcp: 1 to 65535; otherwise 0
    std::string path; // sock: the address file's path; otherwise empty
};

ParsedAddress ParseAddress(std::string_view address);

// The first word of the file at `path` (leading white space skipped, the word
// ends at the next white space); empty when there is no such file or it holds
// no word. Does not block beyond reading the file.
std::string ReadAddressFile(const std::string& path);

// One look at the address file: its first word when that is a tcp address,
// otherwise an invalid address (a sock address in the file is not followed).
// The channel repeats the look on its own timer.
ParsedAddress ResolveSockAddress(const std::string& path);

} // namespace ZivovaZeruz
