// Texts made fit for one log line.
//
// Two kinds of text reach the log. Bytes that came raw from a peer (dropped
// data, members such as "MsgType" or "ErrMsg") may hold anything: written
// raw, a line feed in them would let the peer forge log lines, so they pass
// through PeerText. The JSON text of a whole package, as the plug-in's own
// writer made it, holds no control byte below 0x20 (the writer escaped them),
// and the operators' tools parse it as JSON: it passes through WrittenText,
// which caps it and writes the one control byte JSON lets stand raw in a
// string, DEL, as its escape. Either way a large record never becomes a line
// of megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ZivovaZeruz {

// Peer bytes a line shows, and the text of a whole package a line shows.
inline constexpr std::size_t kPeerBytesShown = 256;
inline constexpr std::size_t kPackageBytesShown = 4096;

// The first `shown` bytes with every control byte (below 0x20, and 0x7F) and
// the backslash escaped, as \n, \r, \t, \\ or \xHH; bytes from 0x80 up stay as
// they are (texts of the platform are GBK). When bytes were left out, the
// text ends with "... (N bytes)", N the count of all bytes given.
std::string PeerText(std::string_view bytes, std::size_t shown = kPeerBytesShown);

// Text of the plug-in's JSON writer as it was written, except that each DEL
// (0x7F) becomes \u007f: its first `shown` bytes, then "... (N bytes)" when
// bytes were left out.
std::string WrittenText(std::string_view text, std::size_t shown = kPackageBytesShown);

} // namespace ZivovaZeruz
