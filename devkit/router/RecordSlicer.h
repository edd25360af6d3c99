// Cuts framed records (line feed, decimal length, line feed, payload) out of
// the bytes a connection reads, by the rules of the channel's StringBuf: the
// same payloads, the same dropped bytes, reported in the same runs. Unlike
// StringBuf it owns the memory the reads go to, and hands every record on as
// its framed bytes, ready to be written on unchanged: a short record is
// copied once out of the read area, a long one is read straight into a
// block of its own, so a record of megabytes is never copied in the router.
//
// Not thread safe; a record handed on may outlive the slicer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace RurazeDevkit {

class RecordSlicer
{
public:
    static constexpr std::size_t kAreaSize = 65536;
    // A record whose framed bytes pass this, and that is not complete in the
    // area, gets a block of its own for the rest of its bytes.
    static constexpr std::size_t kOwnBlockAbove = 16384;

    struct Record
    {
        std::shared_ptr<const char[]> owner; // keeps `framed` alive
        std::string_view framed;             // the length in its shortest form
        std::size_t headerSize = 0;

        std::string_view Payload() const { return framed.substr(headerSize); }
    };

    struct Sinks
    {
        std::function<void(Record&& record)> onRecord;             // every non-empty record, in order
        std::function<void(const std::string& dropped)> onDiscard; // once per run of dropped bytes
    };

    RecordSlicer();

    // Where the next read puts its bytes; never empty.
    std::span<char> Space();
    // `bytes` were read into Space(): cuts every record they complete.
    void Commit(std::size_t bytes, const Sinks& sinks);
    // The same for bytes from elsewhere, copied in through Space().
    void Feed(std::string_view bytes, const Sinks& sinks);

private:
    struct Header
    {
        std::size_t start;  // its first line feed
        std::size_t size;   // up to the payload
        std::size_t length; // of the payload
    };

    void Cut(const Sinks& sinks);
    // A record complete in the area, handed on; returns where the next begins.
    std::size_t Hand(const Header& header, const Sinks& sinks);
    // A long record not yet complete moves to a block of its own.
    void MoveToBlock(const Header& header);
    static std::size_t FramedHeader(char* out, std::size_t length);

    std::unique_ptr<char[]> m_area;
    std::size_t m_read = 0;
    std::size_t m_write = 0;
    std::shared_ptr<char[]> m_block; // the record being read into a block, if any
    std::size_t m_blockSize = 0;
    std::size_t m_blockFilled = 0;
    std::size_t m_blockHeader = 0;
};

} // namespace RurazeDevkit
