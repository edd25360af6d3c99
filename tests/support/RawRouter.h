// A router that is only a listening socket on 127.0.0.1 and the one
// connection it accepted last, driven by the test itself: nothing is read or
// written unless the test asks, so a test makes it misbehave by what it does
// not do (stall: it reads nothing), by writing flat out on a thread of the
// router's while it reads, or by cutting the connection. Unlike TestRouter it
// runs no I/O thread and keeps no records: a test that counts, parses or
// answers what the plug-in writes does so as the bytes arrive.
//
// The test's thread calls everything. Write and Connected may run on another
// thread too (the flat-out writer's) while the test's thread reads, but not
// while it accepts or cuts.
#pragma once

#include "tests/support/RecordReader.h"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace RurazeTest {

class RawRouter
{
public:
    using Take = std::function<void(const std::string& payload)>;

    // Listens on a port the system picks.
    RawRouter();
    // Ends the flat-out writer (a write it is stuck in fails) and closes.
    ~RawRouter();
    RawRouter(const RawRouter&) = delete;
    RawRouter& operator=(const RawRouter&) = delete;

    // "tcp://127.0.0.1:PORT"
    std::string Address() const;

    // Takes the plug-in's next connection in place of the one before, whose
    // unread bytes go with it; false when none came in time.
    bool Accept(std::chrono::milliseconds timeout);
    // Accepted, and neither cut nor found gone by a read or a write.
    bool Connected() const;
    // Closes the connection, with whatever the router has not read.
    void Cut();

    // Writes the bytes whole, waiting while the peer does not read; false
    // when the connection is gone, which then counts as gone.
    bool Write(const std::string& bytes);
    // The payload framed as the library frames records.
    bool WriteRecord(const std::string& payload);

    // Writes what `next` returns, batch after batch, on a thread of the
    // router's, until it returns nothing or a write fails. The batches are
    // the test's: the router only writes as fast as the connection takes.
    void WriteFlatOut(std::function<std::string()> next);
    bool WritingFlatOut() const { return m_flatOut.load(); }
    // Waits for the flat-out writer to end (its source must end it).
    void JoinFlatOut();

    // Reads once and hands on each record the bytes complete. Without a
    // wait it waits for bytes as long as they take; with one, at most that
    // long, and a connection that ends then shows only as no bytes. False
    // once the connection is gone.
    bool Read(const Take& take, std::optional<std::chrono::microseconds> wait = std::nullopt);
    // The next record within the time; nothing when none came or the
    // connection is gone (it then counts as gone). Not while the flat-out
    // writer runs: the socket does not block for this read.
    std::optional<std::string> Next(std::chrono::steady_clock::duration timeout);

private:
    // The connection ended or failed: it counts as gone from now on.
    bool Lost();

    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    std::unique_ptr<asio::ip::tcp::socket> m_socket;
    std::atomic<bool> m_lost{false};
    RecordReader m_records;
    std::deque<std::string> m_pending; // cut, not yet handed out by Next
    std::atomic<bool> m_flatOut{false};
    std::thread m_writer;
};

} // namespace RurazeTest
