// The receive buffer: an empty payload told from no record, the dropped
// bytes of each call, its first area, growing, compacting, and the memory it
// gives back.
#include "framework/message/RecordFrame.h"
#include "framework/transport/StringBuf.h"
#include "tests/support/RecordReceiver.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using RurazeTest::RecordReceiver;
using ZivovaZeruz::RecordFrame;
using ZivovaZeruz::StringBuf;

namespace {

using Bytes = std::string;

const Bytes kA = "{\"A\":1}";

} // namespace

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
    const Bytes bytes = "zz" + RecordFrame::Frame(kA);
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
    RecordReceiver r;
    r.Receive(RecordFrame::Frame("small"));
    ASSERT_EQ(r.payloads.size(), 1u);
    ASSERT_LT(r.buffer.ReadOffset(), 5120u);

    const Bytes large = Numbered(1, 15000);
    const Bytes record = RecordFrame::Frame(large);
    for (std::size_t at = 0; at < record.size(); at += 1000)
        r.Receive(record.substr(at, 1000));
    EXPECT_EQ(r.buffer.Capacity(), 20480u);
    ASSERT_EQ(r.payloads.size(), 2u);
    EXPECT_EQ(r.payloads[1], large);
    EXPECT_EQ(r.buffer.ReadableSize(), 0u);

    // A record of exactly the first area's size arriving at once.
    RecordReceiver once;
    const Bytes big = Numbered(2, 10240);
    once.Receive(RecordFrame::Frame(big));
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
        stream += RecordFrame::Frame(expected.back());
    }
    RecordReceiver r;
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
    const Bytes first = RecordFrame::Frame(Bytes(6000, 'f'));
    const Bytes second = RecordFrame::Frame(Numbered(7, 8000));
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
    const Bytes record = RecordFrame::Frame(payload);
    RecordReceiver r;
    for (std::size_t at = 0; at < record.size(); at += 8192)
        r.Receive(record.substr(at, 8192));
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.payloads[0], payload);
    EXPECT_EQ(r.buffer.ReadableSize(), 0u);
    EXPECT_EQ(r.buffer.Capacity(), StringBuf::kGrowStep);
    EXPECT_LE(r.buffer.AllocatedBytes(), StringBuf::kShrinkAbove);

    // And it grows again as before for the next one.
    r.Receive(RecordFrame::Frame(Numbered(4, 15000)));
    ASSERT_EQ(r.payloads.size(), 2u);
    EXPECT_EQ(r.payloads[1], Numbered(4, 15000));
}

TEST(StringBuf, KeepsItsAreaWhileItHoldsBytesOrIsSmall)
{
    // Not empty: a record still half received keeps the area it needs.
    const Bytes large = RecordFrame::Frame(Numbered(5, 200'000));
    RecordReceiver r;
    r.Receive(large.substr(0, 150'000));
    const std::size_t grown = r.buffer.Capacity();
    EXPECT_GE(grown, 150'000u);
    r.Receive(large.substr(150'000));
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.buffer.Capacity(), StringBuf::kGrowStep);

    // Empty, but never grown past the floor: the area stays as it is.
    RecordReceiver small;
    small.Receive(RecordFrame::Frame(Numbered(6, 30'000)));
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
    const Bytes next = RecordFrame::Frame(kA);
    buffer.Write(next.data(), next.size());
    auto payload = buffer.ReadPacket();
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, kA);
}

// The channel's cut hands back the same payloads and dropped bytes as the
// kit's, as record buffers.
TEST(StringBuf, ReadRecordCutsWhatReadPacketCuts)
{
    const std::vector<Bytes> streams = {
        "\n3\nabc",
        "xy\n0\n\n2\nhi",
        "\n5\nabc",
        "\n\n4\nabcd?\n1\nz",
        "\n" + std::to_string(2 * 1024 * 1024) + "\n" + Bytes(2 * 1024 * 1024, 'L'),
    };
    for (const Bytes& stream : streams) {
        StringBuf packets;
        StringBuf records;
        packets.Write(stream.data(), stream.size());
        records.Write(stream.data(), stream.size());
        for (int cut = 0; cut < 4; ++cut) {
            std::string droppedByPacket;
            std::string droppedByRecord;
            const std::optional<std::string> packet = packets.ReadPacket(&droppedByPacket);
            const std::optional<ZivovaZeruz::RecordBytes> record = records.ReadRecord(&droppedByRecord);
            ASSERT_EQ(packet.has_value(), record.has_value()) << stream.substr(0, 20) << ", cut " << cut;
            if (packet) {
                EXPECT_EQ(*packet, std::string_view(*record));
            }
            EXPECT_EQ(droppedByPacket, droppedByRecord);
        }
        EXPECT_EQ(packets.ReadableSize(), records.ReadableSize());
    }
}
