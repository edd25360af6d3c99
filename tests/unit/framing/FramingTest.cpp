// Cutting records out of the received bytes: a table of byte strings, each
// split at every offset, streams of records and garbage between records.
#include "framework/message/RecordFrame.h"
#include "tests/support/RecordReceiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using RurazeTest::RecordReceiver;
using ZivovaZeruz::RecordFrame;

namespace {

using Bytes = std::string;

// Feeds byte strings to a RecordReceiver and checks which payloads come out, which bytes are
// dropped and how many stay in the buffer. A record is a line feed, the payload length in decimal
// digits, another line feed and then that many bytes. The table states the outcome for given
// receives; the other tests cut the same or longer streams at many places and require that the
// cuts change nothing but the grouping of dropped bytes. State lives in the receiver, so each run
// starts with a new one.
struct FramingRow
{
    const char* name;
    // Each element is passed in its own Receive call, so the boundaries between elements are part
    // of the case.
    std::vector<Bytes> receives;
    std::vector<Bytes> payloads;
    // One element per report, not per stretch of garbage: "ab" and "cd" arriving in two receives
    // are reported separately.
    std::vector<Bytes> discards;
    // Bytes still waiting after the last receive. For "\n9999999\n" followed by kA that is 9 + 7 =
    // 16, as the announced payload is incomplete.
    std::size_t leftReadable;
};

// Seven bytes long, which is why rows that spell out the header use "\n7\n".
const Bytes kA = "{\"A\":1}";

const std::vector<FramingRow>& FramingTable()
{
    static const std::vector<FramingRow> rows = {
        {"one record", {Bytes("\x0a\x37\x0a", 3) + kA}, {kA}, {}, 0},
        {"two records at once",
         {RecordFrame::Frame(kA) + RecordFrame::Frame("{\"B\":2}")},
         {kA, "{\"B\":2}"},
         {},
         0},
        {"two bytes in front", {"ab" + RecordFrame::Frame(kA)}, {kA}, {"ab"}, 0},
        {"three line feeds in front", {"\n\n\n7\n" + kA}, {kA}, {}, 0},
        {"non-digit in the length", {"\n12x"}, {}, {"\n12x"}, 0},
        {"leading zeros", {"\n007\n" + kA}, {kA}, {}, 0},
        {"all-zero length", {"\n0000000\n" + RecordFrame::Frame(kA)}, {kA}, {}, 0},
        {"length 0 then a record, one receive", {"\n0\n" + RecordFrame::Frame(kA)}, {kA}, {}, 0},
        {"length 0 alone", {"\n0\n"}, {}, {}, 0},
        {"eight length digits", {"\n10000000"}, {}, {"\n10000000"}, 0},
        {"eight digits then a record",
         {"\n12345678" + RecordFrame::Frame("abc")},
         {"abc"},
         {"\n12345678"},
         0},
        {"seven digits wait for the payload", {"\n9999999\n" + kA}, {}, {}, 16},
        {"digits in front", {"12" + RecordFrame::Frame("abc")}, {"abc"}, {"12"}, 0},
        {"letter after the line feed", {"\nx" + RecordFrame::Frame("abc")}, {"abc"}, {"\nx"}, 0},
        {"letter between digits", {"\n1a2\n"}, {}, {"\n1a2"}, 1},
        {"garbage between records",
         {RecordFrame::Frame("abc") + "x y" + Bytes("\0\xff", 2) + RecordFrame::Frame("def")},
         {"abc", "def"},
         {"x y" + Bytes("\0\xff", 2)},
         0},
        {"payload holds line feeds and digits", {RecordFrame::Frame("\n12\n")}, {"\n12\n"}, {}, 0},
        {"payload holds a NUL", {RecordFrame::Frame(Bytes("a\0b", 3))}, {Bytes("a\0b", 3)}, {}, 0},
        {"partial header stays readable", {"\n12"}, {}, {}, 3},
        {"header without payload", {"\n7\n"}, {}, {}, 3},
        {"incomplete payload", {"\n7\n{\"A\""}, {}, {}, 7},
        {"record in two receives", {"\n7\n{\"A\"", ":1}"}, {kA}, {}, 0},
        {"garbage reported per pass", {"ab", "cd" + RecordFrame::Frame(kA)}, {kA}, {"ab", "cd"}, 0},
        {"record cut by garbage", {"\n5\nab", "cdefg"}, {"abcde"}, {"fg"}, 0},
    };
    return rows;
}

} // namespace

TEST(Framing, Table)
{
    for (const auto& row : FramingTable()) {
        SCOPED_TRACE(row.name);
        RecordReceiver r;
        for (const auto& bytes : row.receives)
            r.Receive(bytes);
        EXPECT_EQ(r.payloads, row.payloads);
        // Compares report by report, which works here because the row fixes the receives.
        EXPECT_EQ(r.discards, row.discards);
        EXPECT_EQ(r.buffer.ReadableSize(), row.leftReadable);
    }
}

// Each row's bytes, as one stream, split into two receives at every offset
// and fed one byte at a time: the same payloads, the same dropped bytes (in
// as many warnings as the passes needed) and the same bytes left over.
TEST(Framing, TableSplitAtEveryOffset)
{
    for (const auto& row : FramingTable()) {
        SCOPED_TRACE(row.name);
        Bytes stream;
        for (const auto& bytes : row.receives)
            stream += bytes;
        // The reference for the comparisons below. The row's own discards would not fit, since
        // their grouping depends on how the bytes arrived; AllDiscarded is compared instead.
        RecordReceiver whole;
        whole.Receive(stream);

        // Includes both ends, so one of the two receives is empty at the first and the last cut.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            RecordReceiver r;
            r.Receive(stream.substr(0, cut));
            r.Receive(stream.substr(cut));
            EXPECT_EQ(r.payloads, whole.payloads);
            EXPECT_EQ(r.AllDiscarded(), whole.AllDiscarded());
            EXPECT_EQ(r.buffer.ReadableSize(), whole.buffer.ReadableSize());
        }
        RecordReceiver bytewise;
        for (char c : stream)
            bytewise.Receive(Bytes(1, c));
        EXPECT_EQ(bytewise.payloads, whole.payloads);
        EXPECT_EQ(bytewise.AllDiscarded(), whole.AllDiscarded());
    }
}

TEST(Framing, PayloadComesOutAfterItsLastByte)
{
    const Bytes record = RecordFrame::Frame(kA);
    RecordReceiver r;
    for (std::size_t i = 0; i < record.size(); ++i) {
        r.Receive(record.substr(i, 1));
        EXPECT_EQ(r.payloads.size(), i + 1 == record.size() ? 1u : 0u) << i;
    }
    EXPECT_TRUE(r.discards.empty());
}

TEST(Framing, StreamOfRecordsSplitAtEveryOffset)
{
    const std::vector<Bytes> payloads = {kA, Bytes(9, 'a'), Bytes(10, 'b'), "", Bytes(300, 'c'), "\n", "7"};
    Bytes stream;
    for (const auto& p : payloads)
        stream += RecordFrame::Frame(p);
    std::vector<Bytes> expected;
    for (const auto& p : payloads) {
        if (!p.empty())
            expected.push_back(p);
    }
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        RecordReceiver r;
        r.Receive(stream.substr(0, cut));
        r.Receive(stream.substr(cut));
        ASSERT_EQ(r.payloads, expected) << "cut at " << cut;
        ASSERT_TRUE(r.discards.empty()) << "cut at " << cut;
        ASSERT_EQ(r.buffer.ReadableSize(), 0u);
    }
    for (std::size_t first = 1; first < stream.size(); first += 7) {
        for (std::size_t second = first; second <= stream.size(); second += 5) {
            RecordReceiver r;
            r.Receive(stream.substr(0, first));
            r.Receive(stream.substr(first, second - first));
            r.Receive(stream.substr(second));
            ASSERT_EQ(r.payloads, expected) << "cuts at " << first << " and " << second;
        }
    }
}

// Garbage without a line feed between two records is dropped in full and the
// record behind it still arrives, wherever the stream is cut.
TEST(Framing, GarbageWithoutLineFeedNeverSwallowsARecord)
{
    std::mt19937 random(20260101u);
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 40; ++round) {
        Bytes garbage;
        const int n = length(random);
        while (static_cast<int>(garbage.size()) < n) {
            char c = static_cast<char>(byte(random));
            if (c != '\n')
                garbage += c;
        }
        const Bytes stream = RecordFrame::Frame("first") + garbage + RecordFrame::Frame("second");
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            RecordReceiver r;
            r.Receive(stream.substr(0, cut));
            r.Receive(stream.substr(cut));
            ASSERT_EQ(r.payloads, (std::vector<Bytes>{"first", "second"}))
                << "round " << round << " cut " << cut;
            ASSERT_EQ(r.AllDiscarded(), garbage) << "round " << round << " cut " << cut;
        }
    }
}
