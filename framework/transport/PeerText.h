// Bytes that came from a peer, made fit for one log line.
//
// Whatever a peer sends may reach the log: dropped bytes, texts of packages
// it sent, members such as "MsgType" or "ErrMsg". Written raw, a line feed in
// them would let the peer forge log lines, and a large record would become a
// line of megabytes. Every place that logs peer data passes it through
// PeerText first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ZivovaZeruz {

// Peer bytes a line shows, and the text of a whole package a line shows
// (packages are larger; the JSON writer has escaped their control bytes
// already, so for them the cap is what matters).
inline constexpr std::size_t kPeerBytesShown = 256;
inline constexpr std::size_t kPackageBytesShown = 4096;

// The first `shown` bytes with every control byte (below 0x20, and 0x7F) and
// the backslash escaped, as \n, \r, \t, \\ or \xHH; bytes from 0x80 up stay as
// they are (texts of the platform are GBK). When bytes were left out, the
// text ends with "... (N bytes)", N the count of all bytes given.
std::string PeerText(std::string_view bytes, std::size_t shown = kPeerBytesShown);

} // namespace ZivovaZeruz
