// A stand-in for the platform's router in tests: a loopback TCP server on
// 127.0.0.1 that accepts connections, cuts what they send into records and
// lets the test send records (or raw bytes) back, close connections, stop and
// restart listening, and misbehave on purpose: stall reading, die in the
// middle of a record, come back on the same port, flood.
//
// It runs its own I/O thread, owned and joined by the destructor. Every member
// function may be called from any thread; none blocks except the Wait*
// functions and StopListening/StartListening, each bounded by a deadline.
// Connections are numbered 0, 1, ... in the order they are accepted and keep
// their number (and their records) after they close.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RurazeTest {

class TestRouter
{
public:
    // Starts listening on a port the system picks.
    TestRouter();
    // Starts listening on `port` (a router that reappears where an earlier
    // one listened); throws when the port cannot be had.
    explicit TestRouter(unsigned short port);
    // Closes every connection and the listener, then joins the I/O thread.
    ~TestRouter();
    TestRouter(const TestRouter&) = delete;
    TestRouter& operator=(const TestRouter&) = delete;

    unsigned short Port() const;
    // "tcp://127.0.0.1:PORT"
    std::string Address() const;

    // The next accepted connection that no earlier call handed out, or nothing
    // when none is accepted in time.
    std::optional<std::size_t> WaitForConnection(std::chrono::milliseconds timeout);
    std::size_t ConnectionCount() const;

    // The next record of `connection` that no earlier call handed out (its
    // payload), or nothing when none arrives in time.
    std::optional<std::string> WaitForRecord(std::size_t connection, std::chrono::milliseconds timeout);
    // Waits until `connection` has received at least `count` records.
    bool WaitForRecordCount(std::size_t connection, std::size_t count, std::chrono::milliseconds timeout);
    // Every record received on `connection` so far, in order (since the last
    // ForgetHandedOut).
    std::vector<std::string> Records(std::size_t connection) const;
    // Drops the records of `connection` that WaitForRecord handed out, so
    // that a peer kept for a long run holds no more than what is unread.
    void ForgetHandedOut(std::size_t connection);
    // Bytes that fitted no record, in order.
    std::string Discarded(std::size_t connection) const;
    // The peer's local port.
    unsigned short RemotePort(std::size_t connection) const;

    // Until the peer closes, an error occurs or Close is called.
    bool IsOpen(std::size_t connection) const;
    bool WaitForClosed(std::size_t connection, std::chrono::milliseconds timeout);

    // Queues the payload framed as a record; writes go out in call order.
    void Send(std::size_t connection, const std::string& payload);
    // Queues bytes exactly as given (pieces of records, garbage).
    void SendRaw(std::size_t connection, const std::string& bytes);
    // Closes the connection; what is still queued is dropped.
    void Close(std::size_t connection);
    // Resets the connection at once (as a router that dies with unread bytes
    // does): nothing of it stays behind on the router's port, not even the
    // wait that an orderly close leaves there.
    void Abort(std::size_t connection);
    // Closes the connection once everything queued for it is written: a
    // router that dies right after the bytes it sent (the end of a record,
    // say, never comes).
    void CloseAfterSent(std::size_t connection);
    // The records received on every connection so far, in connection order.
    std::vector<std::string> AllRecords() const;

    // Closes the listening socket; returns once nobody can connect any more.
    void StopListening();
    // Listens again on the same port; false when the port cannot be had.
    bool StartListening();
    // While stalled, connections are accepted but not read from, so the
    // peer's sends pile up in the socket buffers and then in its queue.
    void SetStallReading(bool stall);

    // The record framing: line feed, decimal length, line feed, payload.
    static std::string Frame(const std::string& payload);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace RurazeTest
