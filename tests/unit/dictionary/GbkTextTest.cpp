// GBK to UTF-8, including bytes that are no GBK.
#include "os/GbkText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using os::GbkToUtf8;
using namespace std::string_view_literals;

// Feeds byte strings to GbkToUtf8 and compares the UTF-8 output, first row by row, then with one
// long text, then from several threads at once. Both columns are string views with known lengths,
// so a NUL inside a text is compared and does not end it. Bytes that form no character turn into
// U+FFFD, and conversion goes on behind them.
struct Case
{
    const char* label;
    std::string_view gbk;
    std::string_view utf8;
};

// "\xef\xbf\xbd" is U+FFFD.
// clang-format off
const Case kCases[] = {
    {"empty", ""sv, ""sv},
    {"ascii", "RUraze Open|Save"sv, "RUraze Open|Save"sv},
    {"chinese", "\xc9\xcf\xb1\xa8\xd7\xb4\xcc\xac"sv, "上报状态"sv},
    {"mixed", "\xcf\xd4\xca\xbe" "RUraze" "\xb4\xb0\xbf\xda"sv, "显示RUraze窗口"sv},
    {"nul kept", "A\0B"sv, "A\0B"sv},
    {"invalid byte", "\xff" "A"sv, "\xef\xbf\xbd" "A"sv},
    {"invalid bytes", "\xff\xff"sv, "\xef\xbf\xbd\xef\xbf\xbd"sv},
    {"invalid trail", "\x81\x7f" "A"sv, "\xef\xbf\xbd\x7f" "A"sv},
    {"cut off at the end", "\xc9\xcf\xb1"sv, "上\xef\xbf\xbd"sv},
    {"invalid between", "\xc9\xcf\xff\xb1\xa8"sv, "上\xef\xbf\xbd报"sv},
};
// clang-format on

TEST(GbkToUtf8, Cases)
{
    for (const Case& c : kCases) {
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.label;
    }
}

// Builds 1000 groups of 5 bytes plus one invalid byte, 5001 in all, and expects 1000 groups of 7
// plus 3, which is 7003.
TEST(GbkToUtf8, TextLongerThanOneConversionStep)
{
    std::string gbk;
    std::string utf8;
    for (int i = 0; i < 1000; ++i) {
        gbk += "\xc9\xcf\xb1\xa8"; // 上报
        gbk += 'A';
        utf8 += "上报A";
    }
    gbk += "\xff";
    utf8 += "\xef\xbf\xbd";
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(GbkToUtf8, ThreadsConvertAtTheSameTime)
{
    std::vector<std::string> results(4);
    {
        // Leaving the inner block destroys the jthreads, which joins them, so the results are read
        // only after the last write. Each thread writes only its own string.
        std::vector<std::jthread> threads;
        for (std::string& result : results) {
            threads.emplace_back([&result] {
                for (int i = 0; i < 200; ++i) {
                    result = GbkToUtf8("\xb4\xb0\xbf\xda\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4\xc1\xcb");
                }
            });
        }
    }
    for (const std::string& result : results) {
        EXPECT_EQ(result, "窗口状态改变了");
    }
}

} // namespace
