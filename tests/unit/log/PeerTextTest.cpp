// Peer bytes as a log line shows them: escaped and capped; the writer's JSON
// as it was written, capped, with the one raw control byte JSON allows
// escaped.
#include "framework/log/LogText.h"
#include "framework/message/Package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using ZivovaZeruz::PeerText;

struct PeerTextRow
{
    const char* name;
    std::string bytes;
    std::size_t shown;
    std::string text;
};

TEST(PeerText, Table)
{
    const std::vector<PeerTextRow> rows = {
        {"plain text stays", "ab c", 256, "ab c"},
        {"nothing", "", 256, ""},
        {"line feed, carriage return, tab", "a\nb\rc\td", 256, R"(a\nb\rc\td)"},
        {"backslash", R"(a\b)", 256, R"(a\\b)"},
        {"NUL and escape", "\0\x1b["s, 256, R"(\x00\x1b[)"},
        {"DEL", "\x7f", 256, R"(\x7f)"},
        {"bytes from 0x80 up stay", "\x80\xc4\xe3\xff", 256, "\x80\xc4\xe3\xff"},
        {"exactly the shown bytes", std::string(4, 'x'), 4, "xxxx"},
        {"one byte more", std::string(5, 'x'), 4, "xxxx... (5 bytes)"},
        {"cut after an escape", "\n\n\n\n\n", 2, R"(\n\n... (5 bytes))"},
        {"the default shows 256", std::string(300, 'y'), ZivovaZeruz::kPeerBytesShown,
         std::string(256, 'y') + "... (300 bytes)"},
    };
    for (const PeerTextRow& row : rows)
        EXPECT_EQ(PeerText(row.bytes, row.shown), row.text) << row.name;
}

TEST(PeerText, EveryByteValueComesOutWithoutAControlByte)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string text = PeerText(all);
    for (unsigned char c : text)
        EXPECT_FALSE(c < 0x20 || c == 0x7f) << static_cast<int>(c);
    // 32 control bytes and DEL as \xHH or a two-character escape, the
    // backslash doubled, the rest as they are.
    EXPECT_EQ(text.size(), 3u * 2 + 30u * 4 + 2u + (256u - 33u - 1u));
}

TEST(WrittenText, Table)
{
    using ZivovaZeruz::WrittenText;
    const std::vector<PeerTextRow> rows = {
        {"the writer's text stays", R"({"A":"b \n c"})", 4096, R"({"A":"b \n c"})"},
        {"DEL inside a string is escaped",
         "{\"Need\x7f"
         "ed\":true}",
         4096, R"({"Need\u007fed":true})"},
        {"exactly the shown bytes", std::string(4, 'x'), 4, "xxxx"},
        {"one byte more", std::string(5, 'x'), 4, "xxxx... (5 bytes)"},
        {"a DEL left out is not counted twice", "xx\x7f\x7f", 2, "xx... (4 bytes)"},
    };
    for (const PeerTextRow& row : rows)
        EXPECT_EQ(WrittenText(row.bytes, row.shown), row.text) << row.name;
}

// A peer's DEL in a member name reaches the log as an escape, and the line is
// still the package's JSON.
TEST(WrittenText, PackageWithADelReadsBackAsTheSamePackage)
{
    ZivovaZeruz::Package package;
    ASSERT_TRUE(package
                    .Parse("{\"MsgType\":\"Request\",\"NeedResp\x7f"
                           "nse\":true}")
                    .first);
    const std::string text = ZivovaZeruz::WrittenText(package.ToString());
    for (unsigned char c : text)
        EXPECT_FALSE(c < 0x20 || c == 0x7f) << static_cast<int>(c);
    ZivovaZeruz::Package again;
    ASSERT_TRUE(again.Parse(text).first);
    EXPECT_EQ(again.Value(), package.Value());
}

} // namespace
