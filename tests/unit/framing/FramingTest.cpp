#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using ZivovaZeruz::ReceivingPassSinks;
using ZivovaZeruz::RunReceivingPass;
using ZivovaZeruz::StringBuf;

namespace {

using Bytes = std::string;

Bytes Record(const Bytes& payload)
{
    return "\n" + std::to_string(payload.size()) + "\n" + payload;
}

// What a channel sees of its buffer: the payloads and the dropped bytes of
// every receiving pass, receive after receive.
struct Receiver
{
    StringBuf buffer;
    std::vector<Bytes> payloads;
    std::vector<Bytes> discards; // one per warning
    std::vector<std::size_t> payloadsPerPass;

    void Receive(const Bytes& bytes)
    {
        const std::size_t before = payloads.size();
        ReceivingPassSinks sinks;
        sinks.onPayload = [this](std::string&& p) { payloads.push_back(std::move(p)); };
        sinks.onDiscard = [this](const std::string& d) { discards.push_back(d); };
        RunReceivingPass(buffer, bytes.data(), bytes.size(), sinks);
        payloadsPerPass.push_back(payloads.size() - before);
    }

    Bytes AllDiscarded() const
    {
        Bytes all;
        for (const auto& d : discards)
            all += d;
        return all;
    }
};

struct FramingRow
{
    const char* name;
    std::vector<Bytes> receives;
    std::vector<Bytes> payloads;
    std::vector<Bytes> discards;
    std::size_t leftReadable;
};

const Bytes kA = "{\"A\":1}";

const std::vector<FramingRow>& FramingTable()
{
    static const std::vector<FramingRow> rows = {
        {"one record", {Bytes("\x0a\x37\x0a", 3) + kA}, {kA}, {}, 0},
        {"two records at once", {Record(kA) + Record("{\"B\":2}")}, {kA, "{\"B\":2}"}, {}, 0},
        {"two bytes in front", {"ab" + Record(kA)}, {kA}, {"ab"}, 0},
        {"three line feeds in front", {"\n\n\n7\n" + kA}, {kA}, {}, 0},
        {"non-digit in the length", {"\n12x"}, {}, {"\n12x"}, 0},
        {"leading zeros", {"\n007\n" + kA}, {kA}, {}, 0},
        {"all-zero length", {"\n0000000\n" + Record(kA)}, {kA}, {}, 0},
        {"length 0 then a record, one receive", {"\n0\n" + Record(kA)}, {kA}, {}, 0},
        {"length 0 alone", {"\n0\n"}, {}, {}, 0},
        {"eight length digits", {"\n10000000"}, {}, {"\n10000000"}, 0},
        {"eight digits then a record", {"\n12345678" + Record("abc")}, {"abc"}, {"\n12345678"}, 0},
        {"seven digits wait for the payload", {"\n9999999\n" + kA}, {}, {}, 16},
        {"digits in front", {"12" + Record("abc")}, {"abc"}, {"12"}, 0},
        {"letter after the line feed", {"\nx" + Record("abc")}, {"abc"}, {"\nx"}, 0},
        {"letter between digits", {"\n1a2\n"}, {}, {"\n1a2"}, 1},
        {"garbage between records",
         {Record("abc") + "x y" + Bytes("\0\xff", 2) + Record("def")},
         {"abc", "def"},
         {"x y" + Bytes("\0\xff", 2)},
         0},
        {"payload holds line feeds and digits", {Record("\n12\n")}, {"\n12\n"}, {}, 0},
        {"payload holds a NUL", {Record(Bytes("a\0b", 3))}, {Bytes("a\0b", 3)}, {}, 0},
        {"partial header stays readable", {"\n12"}, {}, {}, 3},
        {"header without payload", {"\n7\n"}, {}, {}, 3},
        {"incomplete payload", {"\n7\n{\"A\""}, {}, {}, 7},
        {"record in two receives", {"\n7\n{\"A\"", ":1}"}, {kA}, {}, 0},
        {"garbage reported per pass", {"ab", "cd" + Record(kA)}, {kA}, {"ab", "cd"}, 0},
        {"record cut by garbage", {"\n5\nab", "cdefg"}, {"abcde"}, {"fg"}, 0},
    };
    return rows;
}

} // namespace

TEST(Framing, Table)
{
    for (const auto& row : FramingTable()) {
        SCOPED_TRACE(row.name);
        Receiver r;
        for (const auto& bytes : row.receives)
            r.Receive(bytes);
        EXPECT_EQ(r.payloads, row.payloads);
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
        Receiver whole;
        whole.Receive(stream);

        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            Receiver r;
            r.Receive(stream.substr(0, cut));
            r.Receive(stream.substr(cut));
            EXPECT_EQ(r.payloads, whole.payloads);
            EXPECT_EQ(r.AllDiscarded(), whole.AllDiscarded());
            EXPECT_EQ(r.buffer.ReadableSize(), whole.buffer.ReadableSize());
        }
        Receiver bytewise;
        for (char c : stream)
            bytewise.Receive(Bytes(1, c));
        EXPECT_EQ(bytewise.payloads, whole.payloads);
        EXPECT_EQ(bytewise.AllDiscarded(), whole.AllDiscarded());
    }
}

TEST(Framing, PayloadComesOutAfterItsLastByte)
{
    const Bytes record = Record(kA);
    Receiver r;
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
        stream += Record(p);
    std::vector<Bytes> expected;
    for (const auto& p : payloads) {
        if (!p.empty())
            expected.push_back(p);
    }
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Receiver r;
        r.Receive(stream.substr(0, cut));
        r.Receive(stream.substr(cut));
        ASSERT_EQ(r.payloads, expected) << "cut at " << cut;
        ASSERT_TRUE(r.discards.empty()) << "cut at " << cut;
        ASSERT_EQ(r.buffer.ReadableSize(), 0u);
    }
    for (std::size_t first = 1; first < stream.size(); first += 7) {
        for (std::size_t second = first; second <= stream.size(); second += 5) {
            Receiver r;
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
        const Bytes stream = Record("first") + garbage + Record("second");
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            Receiver r;
            r.Receive(stream.substr(0, cut));
            r.Receive(stream.substr(cut));
            ASSERT_EQ(r.payloads, (std::vector<Bytes>{"first", "second"}))
                << "round " << round << " cut " << cut;
            ASSERT_EQ(r.AllDiscarded(), garbage) << "round " << round << " cut " << cut;
        }
    }
}

TEST(StringBuf, ReadPacketTellsAnEmptyPayloadFromNoRecord)
{
    StringBuf buffer;
    EXPECT_FALSE(buffer.ReadPacket().has_value());
    const Bytes bytes = "\n0\n";
    buffer.Write(bytes.data(), bytes.size());
    auto payload = buffer.ReadPacket();
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, "");
    EXPECT_EQ(buffer.ReadableSize(), 0u);
    EXPECT_FALSE(buffer.ReadPacket().has_value());
}

TEST(StringBuf, DiscardTextIsClearedAtTheStartOfEveryCall)
{
    StringBuf buffer;
    const Bytes bytes = "zz" + Record(kA);
    buffer.Write(bytes.data(), bytes.size());
    Bytes dropped = "left from before";
    auto payload = buffer.ReadPacket(&dropped);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, kA);
    EXPECT_EQ(dropped, "zz");
    EXPECT_FALSE(buffer.ReadPacket(&dropped).has_value());
    EXPECT_EQ(dropped, "");
}

TEST(StringBuf, StartsAtTenKilobytes)
{
    StringBuf buffer;
    EXPECT_EQ(buffer.Capacity(), 10240u);
    EXPECT_EQ(buffer.ReadableSize(), 0u);
    EXPECT_EQ(buffer.ReadOffset(), 0u);
}

namespace {

// Payloads that tell each other apart: a sequence number, then filler.
Bytes Numbered(std::size_t index, std::size_t size)
{
    Bytes p = std::to_string(index) + ":";
    while (p.size() < size)
        p += static_cast<char>('a' + (p.size() + index) % 26);
    return p;
}

} // namespace

TEST(StringBuf, GrowsForALargeRecordWhileLittleIsConsumed)
{
    Receiver r;
    r.Receive(Record("small"));
    ASSERT_EQ(r.payloads.size(), 1u);
    ASSERT_LT(r.buffer.ReadOffset(), 5120u);

    const Bytes large = Numbered(1, 15000);
    const Bytes record = Record(large);
    for (std::size_t at = 0; at < record.size(); at += 1000)
        r.Receive(record.substr(at, 1000));
    EXPECT_EQ(r.buffer.Capacity(), 20480u);
    ASSERT_EQ(r.payloads.size(), 2u);
    EXPECT_EQ(r.payloads[1], large);
    EXPECT_EQ(r.buffer.ReadableSize(), 0u);

    // A record of exactly the first area's size arriving at once.
    Receiver once;
    const Bytes big = Numbered(2, 10240);
    once.Receive(Record(big));
    EXPECT_EQ(once.buffer.Capacity(), 20480u);
    ASSERT_EQ(once.payloads.size(), 1u);
    EXPECT_EQ(once.payloads[0], big);
}

TEST(StringBuf, CompactsOnceHalfIsConsumedAndLosesNothing)
{
    Bytes stream;
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < 200; ++i) {
        expected.push_back(Numbered(i, 300));
        stream += Record(expected.back());
    }
    Receiver r;
    std::size_t compactions = 0;
    std::size_t lastOffset = 0;
    for (std::size_t at = 0; at < stream.size(); at += 997) {
        r.Receive(stream.substr(at, 997));
        ASSERT_EQ(r.buffer.Capacity(), 10240u) << "after byte " << at;
        if (r.buffer.ReadOffset() < lastOffset)
            ++compactions;
        lastOffset = r.buffer.ReadOffset();
    }
    EXPECT_GE(compactions, 4u); // 61 kB through a 10 kB area
    EXPECT_EQ(r.payloads, expected);
    EXPECT_TRUE(r.discards.empty());
    EXPECT_EQ(r.buffer.ReadableSize(), 0u);
}

TEST(StringBuf, CompactionKeepsAPartialRecordWhole)
{
    // Fill the area to its last byte with records and the start of another,
    // consume the records, then write the rest: the partial record moves to
    // the front and comes out whole.
    StringBuf buffer;
    const Bytes first = Record(Bytes(6000, 'f'));
    const Bytes second = Record(Numbered(7, 8000));
    const Bytes head = first + second.substr(0, 10240 - first.size());
    ASSERT_EQ(head.size(), 10240u);
    buffer.Write(head.data(), head.size());
    auto p1 = buffer.ReadPacket();
    ASSERT_TRUE(p1.has_value());
    EXPECT_EQ(p1->size(), 6000u);
    EXPECT_FALSE(buffer.ReadPacket().has_value());
    ASSERT_GT(buffer.ReadOffset(), 5120u);

    const Bytes tail = second.substr(head.size() - first.size());
    buffer.Write(tail.data(), tail.size());
    EXPECT_EQ(buffer.Capacity(), 10240u);
    EXPECT_EQ(buffer.ReadOffset(), 0u);
    EXPECT_EQ(buffer.ReadableSize(), second.size());
    auto p2 = buffer.ReadPacket();
    ASSERT_TRUE(p2.has_value());
    EXPECT_EQ(*p2, Numbered(7, 8000));
}

TEST(StringBuf, GivesItsMemoryBackOnceEmptyAfterALargeRecord)
{
    // The largest record there is, in the pieces a channel receives it in.
    const Bytes payload = Numbered(3, 9'999'999);
    const Bytes record = Record(payload);
    Receiver r;
    for (std::size_t at = 0; at < record.size(); at += 8192)
        r.Receive(record.substr(at, 8192));
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.payloads[0], payload);
    EXPECT_EQ(r.buffer.ReadableSize(), 0u);
    EXPECT_EQ(r.buffer.Capacity(), StringBuf::kGrowStep);
    EXPECT_LE(r.buffer.AllocatedBytes(), StringBuf::kShrinkAbove);

    // And it grows again as before for the next one.
    r.Receive(Record(Numbered(4, 15000)));
    ASSERT_EQ(r.payloads.size(), 2u);
    EXPECT_EQ(r.payloads[1], Numbered(4, 15000));
}

TEST(StringBuf, KeepsItsAreaWhileItHoldsBytesOrIsSmall)
{
    // Not empty: a record still half received keeps the area it needs.
    const Bytes large = Record(Numbered(5, 200'000));
    Receiver r;
    r.Receive(large.substr(0, 150'000));
    const std::size_t grown = r.buffer.Capacity();
    EXPECT_GE(grown, 150'000u);
    r.Receive(large.substr(150'000));
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.buffer.Capacity(), StringBuf::kGrowStep);

    // Empty, but never grown past the floor: the area stays as it is.
    Receiver small;
    small.Receive(Record(Numbered(6, 30'000)));
    ASSERT_EQ(small.payloads.size(), 1u);
    EXPECT_EQ(small.buffer.Capacity(), 30720u);
}

TEST(StringBuf, ClearDropsTheUnreadBytesAndTheGrownArea)
{
    StringBuf buffer;
    const Bytes head = "\n200000\n" + Bytes(100'000, 'c');
    buffer.Write(head.data(), head.size());
    EXPECT_FALSE(buffer.ReadPacket().has_value());
    EXPECT_EQ(buffer.Clear(), head.size());
    EXPECT_EQ(buffer.ReadableSize(), 0u);
    EXPECT_EQ(buffer.Capacity(), StringBuf::kGrowStep);
    EXPECT_EQ(buffer.Clear(), 0u);

    // What follows is cut as if nothing had come before.
    const Bytes next = Record(kA);
    buffer.Write(next.data(), next.size());
    auto payload = buffer.ReadPacket();
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, kA);
}
