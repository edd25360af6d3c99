/*
 * Holds RecordSlicer against the channel's RunReceivingPass: both get the same bytes in the same
 * pieces and have to hand on the same payloads and dropped runs in the same order. The expected
 * results are therefore not written down but taken from the channel. Each stream in the table is
 * cut in two at many offsets, and short ones are also fed byte by byte, as a socket may split a
 * record anywhere. The last tests turn to the slicer's memory: reuse of its read area, and records
 * kept after the slicer is gone.
 */
#include "RouterFixture.h"
#include "devkit/router/RecordSlicer.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using RurazeDevkit::RecordSlicer;

// What a cutter hands on, in order: "R:" payloads and "D:" runs of dropped bytes.
using Events = std::vector<std::string>;

// The slicer, fed `pieces` one after the other; every record's framed bytes
// must be the payload framed as the router's writers frame it.
Events Sliced(const std::vector<std::string>& pieces)
{
    Events events;
    RecordSlicer slicer;
    RecordSlicer::Sinks sinks;
    sinks.onRecord = [&](RecordSlicer::Record&& record) {
        const std::string payload(record.Payload());
        // A wrong frame adds an event the channel never gives, so the comparison fails and prints
        // it. For "\n0005\nhello" the framed bytes must read "\n5\nhello", without the zeros of
        // the input. Twelve bytes are enough to show the header of a long record.
        if (std::string(record.framed) != ZivovaZeruz::RecordFrame::Frame(payload))
            events.push_back("framed wrong: " + std::string(record.framed.substr(0, 12)));
        events.push_back("R:" + payload);
    };
    sinks.onDiscard = [&](const std::string& dropped) { events.push_back("D:" + dropped); };
    for (const auto& piece : pieces)
        slicer.Feed(piece, sinks);
    return events;
}

// The channel's own cutting, fed the same pieces.
Events CutByChannel(const std::vector<std::string>& pieces)
{
    Events events;
    // One buffer serves all the pieces, as it carries an unfinished record from one pass to the
    // next.
    ZivovaZeruz::StringBuf buffer;
    ZivovaZeruz::ReceivingPassSinks sinks;
    sinks.onPayload = [&](std::string&& payload) { events.push_back("R:" + payload); };
    sinks.onDiscard = [&](const std::string& dropped) { events.push_back("D:" + dropped); };
    for (const auto& piece : pieces)
        ZivovaZeruz::RunReceivingPass(buffer, piece.data(), piece.size(), sinks);
    return events;
}

// Every offset for short streams; for long ones every offset near the
// records' edges and a stride through the rest.
std::vector<std::size_t> SplitPoints(const std::string& bytes)
{
    std::vector<std::size_t> points;
    // Both ends are included, so the first or the second piece may be empty.
    for (std::size_t at = 0; at <= bytes.size(); ++at) {
        // The search starts up to 16 bytes before the offset, and a line feed found no more than
        // 16 bytes after it counts as near. The condition on 16 keeps the unsigned subtraction
        // from wrapping, and npos is too large to pass the comparison.
        const bool nearAnEdge =
            at < 64 || bytes.size() - at < 64 || bytes.find('\n', at > 16 ? at - 16 : 0) <= at + 16;
        if (bytes.size() <= 4096 || nearAnEdge || at % 4093 == 0)
            points.push_back(at);
    }
    return points;
}

struct SliceCase
{
    const char* title;
    std::string bytes;
};

void PrintTo(const SliceCase& c, std::ostream* os)
{
    *os << c.title;
}

class Slicing : public ::testing::TestWithParam<SliceCase>
{
};

TEST_P(Slicing, CutsAsTheChannelDoesWhereverTheBytesAreSplit)
{
    const std::string& bytes = GetParam().bytes;
    const Events expected = CutByChannel({bytes});
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Sliced({bytes}), expected);
    for (std::size_t at : SplitPoints(bytes)) {
        const std::vector<std::string> pieces = {bytes.substr(0, at), bytes.substr(at)};
        // The channel is fed the same split instead of being compared with expected, because a run
        // of dropped bytes may be reported in other portions when it arrives in two reads.
        ASSERT_EQ(Sliced(pieces), CutByChannel(pieces)) << "split at " << at;
    }
    if (bytes.size() <= 4096) {
        std::vector<std::string> single;
        for (char byte : bytes)
            single.emplace_back(1, byte);
        EXPECT_EQ(Sliced(single), CutByChannel(single)) << "a byte at a time";
    }
}

std::string Framed(const std::string& payload)
{
    return ZivovaZeruz::RecordFrame::Frame(payload);
}

const std::string kShort = R"({"Sender":"A","Receiver":"B"})";
const std::string kLong(RecordSlicer::kOwnBlockAbove + 5, 'l');
// Longer than three read areas, so it cannot lie whole in one of them.
const std::string kLonger(3 * RecordSlicer::kAreaSize + 17, 'm');
// The seven bytes taken off are the header: two line feeds and a length of five digits. If
// kOwnBlockAbove changes so that the length has another number of digits, this no longer hits the
// edge.
const std::string kAtTheEdge(RecordSlicer::kOwnBlockAbove - 7, 'e'); // framed: the edge exactly

// A case needs only its bytes. Most of them put something next to a header that looks like part of
// one: extra line feeds, loose digits, zeros or too many digits. The payload "\n12\n{}\n" has a
// whole record's look inside it and must be passed over by its length. The sizes around
// kOwnBlockAbove and kAreaSize are there for the slicer's own limits.
INSTANTIATE_TEST_SUITE_P(
    Table, Slicing,
    ::testing::Values(
        SliceCase{"one record", Framed(kShort)},
        SliceCase{"records back to back", Framed(kShort) + Framed("{}") + Framed(kShort)},
        SliceCase{"garbage between records", Framed(kShort) + "ab" + Framed("{}") + "x\n\n" + Framed("{}")},
        SliceCase{"garbage first and last", "junk" + Framed(kShort) + "tail"},
        SliceCase{"a line feed doubled before a header", "\n\n\n5\nhello" + Framed("{}")},
        SliceCase{"line feeds doubled before garbage", "\n\nab\n\n\n12z\n\n" + Framed("{}") + "\n\n"},
        SliceCase{"leading zeros in the length", "\n0005\nhello\n00000012\nnot a record" + Framed("{}")},
        SliceCase{"eight digits", "\n12345678\nabc" + Framed("{}")},
        SliceCase{"a record of length zero between garbage", "ab\n0\ncd" + Framed("{}") + "\n00\n"},
        SliceCase{"digits with no header", "123\n4\nabcd9"},
        SliceCase{"a header cut short by garbage", "\n12x\n2\n{}"},
        SliceCase{"a payload holding line feeds and digits", Framed("\n12\n{}\n") + Framed("7")},
        SliceCase{"a record just at the block edge", Framed(kAtTheEdge) + Framed(kShort)},
        SliceCase{"a record just past the block edge", Framed(kLong) + "zz" + Framed(kShort)},
        SliceCase{"a record longer than the read area",
                  "q" + Framed(kLonger) + Framed(kShort) + Framed(kLonger)},
        SliceCase{"a long record with leading zeros",
                  "\n0" + std::to_string(kLong.size()) + "\n" + kLong + "!"},
        SliceCase{"a long record never finished", Framed(kShort) + Framed(kLonger).substr(0, 70000)}),
    [](const auto& info) { return RurazeDevkitTest::TestName(info.param.title); });

// Records that fill the read area many times over, in reads of every size a
// socket may return: the area is reused and records that straddle its end
// come out whole.
TEST(Slicing, ManyShortRecordsInReadsOfAnySize)
{
    // Payloads grow from 29 to 125 bytes and start over, with a stray "#" after every fiftieth
    // record, so record edges fall at changing places. The stream has about 243,000 bytes.
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes +=
            Framed(kShort + std::string(static_cast<std::size_t>(i % 97), 'p')) + (i % 50 == 0 ? "#" : "");
    // The sizes run from one byte to reads just below, at and above 64 KiB.
    for (std::size_t piece : {1u, 7u, 100u, 4096u, 65535u, 65536u, 70001u}) {
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            pieces.push_back(bytes.substr(at, piece));
        EXPECT_EQ(Sliced(pieces), CutByChannel(pieces)) << "pieces of " << piece;
    }
}

// A record outlives the slicer and the area its bytes were read into.
TEST(Slicing, ARecordOutlivesTheSlicer)
{
    std::vector<RecordSlicer::Record> kept;
    {
        RecordSlicer slicer;
        RecordSlicer::Sinks sinks;
        sinks.onRecord = [&](RecordSlicer::Record&& record) { kept.push_back(std::move(record)); };
        slicer.Feed(Framed(kShort) + Framed(kLonger), sinks);
        // These bytes hold no header, and no onDiscard is set, so dropping them has to work
        // without that sink.
        slicer.Feed(std::string(RecordSlicer::kAreaSize, '#'), sinks); // overwrites the area
    }
    ASSERT_EQ(kept.size(), 2u);
    // One short and one very long record are checked, as the slicer treats sizes above
    // kOwnBlockAbove differently. Both must still read the same although the slicer has been
    // destroyed.
    EXPECT_EQ(kept[0].Payload(), kShort);
    EXPECT_EQ(kept[1].Payload(), kLonger);
    EXPECT_EQ(kept[1].framed, Framed(kLonger));
}

} // namespace
