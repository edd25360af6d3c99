/*
 * Plays the router's part just long enough for a plug-in to register, then hands its connection to
 * the load. AwaitPlugin accepts one connection at a time and passes it to Take, which reads the
 * first record and decides: keep it as the plug-in, answer it as a list query, or drop it.
 * m_plugin and m_hostSawIt carry the outcome back to the loop. The wait ends when a list query has
 * been answered with the plug-in on it, or when time runs out.
 */
#include "bench/load/RouterStandIn.h"

#include "bench/BenchSocket.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace RurazeBench {

namespace {

using std::chrono::milliseconds;

// `ruraze host` asks under this name, as `ruraze list` does.
constexpr std::string_view kListSender = "ruraze.list";

// Waits for `fd` to become readable; false after `patience` or on an error.
bool WaitReadable(int fd, milliseconds patience)
{
    pollfd wait{fd, POLLIN, 0};
    int ready;
    // A signal only interrupts the wait, so poll is called again; 0 is a timeout and ends the
    // loop.
    do
        ready = poll(&wait, 1, static_cast<int>(patience.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

int AcceptOne(int listener, milliseconds patience)
{
    if (!WaitReadable(listener, patience))
        return -1;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        SetNoDelay(fd);
    return fd;
}

// The connection's first record, read blocking; bytes after it stay in the
// cutter for the load.
std::optional<std::string> FirstRecord(LoadConnection& connection)
{
    // Asks the cutter before the socket, since one recv may bring part of a record or more than
    // one. The result is a copy, as a string_view does not keep its bytes alive.
    char buffer[4096];
    RecordCutter& cutter = connection.Cutter();
    while (true) {
        if (std::optional<std::string_view> payload = cutter.Next())
            return std::string(*payload);
        // The 10 s apply to each wait for more bytes, not to the record as a whole.
        if (cutter.Broken() || !WaitReadable(connection.Fd(), std::chrono::seconds(10)))
            return std::nullopt;
        const ssize_t got = recv(connection.Fd(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        cutter.Append(buffer, static_cast<std::size_t>(got));
    }
}

// What the development router takes as a registration: a "RegTrace"
// request whose "Sender" is the name to register.
bool RegistersName(std::string_view record, std::string_view name)
{
    return TextMember(record, "ReqType") == "RegTrace" && TextMember(record, "MsgType") == "Request" &&
           TextMember(record, "Sender") == name;
}

// The development router's answer to a list query, with `name` registered
// or nobody.
std::string ListAnswer(std::string_view query, std::optional<std::string_view> name)
{
    std::string out = R"({"MsgType":"Response","Parameter":{"Registrations":[)";
    if (name) {
        out += R"({"Name":")";
        out += *name;
        out += R"("})";
    }
    out += R"(]},"ReqType":"List","Result":"Success","Sequence":")";
    // The query's own Sequence goes back, so that the asker can pair the answer with its query.
    out += TextMember(query, "Sequence").value_or("");
    out += R"("})";
    return out;
}

int ListenAnnounced(const std::string& text)
{
    std::optional<sockaddr_in> address = LoopbackAddress(text);
    const int listener = address ? ListenAt(*address) : -1;
    if (listener < 0) {
        std::fprintf(stderr, "bench_load: cannot listen on %s\n", text.c_str());
        return -1;
    }
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address->sin_addr, host, sizeof host);
    std::fprintf(stderr, "bench_load: listening on tcp://%s:%u\n", host, ntohs(address->sin_port));
    std::fflush(stderr);
    return listener;
}

} // namespace

// Keeps a reference, so the options must outlive this object.
RouterStandIn::RouterStandIn(const LoadOptions& options) : m_options(options) {}

LoadConnections RouterStandIn::AwaitPlugin()
{
    const int listener = ListenAnnounced(m_options.listen);
    if (listener < 0)
        return {};
    const auto giveUp = LoadClock::now() + std::chrono::seconds(30);
    LoadClock::time_point graceUntil{};
    while (!m_hostSawIt) {
        const auto now = LoadClock::now();
        // Until the plug-in registers, the 30 s limit holds alone. Afterwards the grace time
        // applies too, but never past that limit: a registration at 29 s leaves 1 s, not 1.5 s.
        const auto until = m_plugin ? std::min(giveUp, graceUntil) : giveUp;
        if (now >= until)
            break;
        // The cast drops fractions, so 0.4 ms left would become a wait of 0 and the loop would
        // spin; the added millisecond makes it 1.
        const int fd =
            AcceptOne(listener, std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1));
        if (fd < 0)
            continue;
        const bool hadPlugin = m_plugin != nullptr;
        Take(fd);
        // Set only on the pass in which the plug-in appears, so later connections do not extend
        // the grace time.
        if (!hadPlugin && m_plugin)
            graceUntil = LoadClock::now() + milliseconds(1500);
    }
    close(listener);
    if (!m_plugin) {
        std::fprintf(stderr, "bench_load: %s did not register within 30 s\n", m_options.to.c_str());
        return {};
    }
    LoadConnections connections;
    // Ownership moves to the caller, which leaves m_plugin empty.
    connections.push_back(std::move(m_plugin));
    return connections;
}

void RouterStandIn::Take(int fd)
{
    // Owns the socket from here on: unless it is moved into m_plugin, each return below closes the
    // connection.
    auto connection = std::make_unique<LoadConnection>(fd);
    std::optional<std::string> record = FirstRecord(*connection);
    // The first registration wins; a second one under the same name, with a plug-in already kept,
    // falls through and is closed.
    if (record && !m_plugin && RegistersName(*record, m_options.to)) {
        connection->Name(0, m_options.NameOf(0), m_options.to);
        m_plugin = std::move(connection);
        std::fprintf(stderr, "bench_load: the plug-in registered as %s\n", m_options.to.c_str());
        return;
    }
    if (record && TextMember(*record, "Sender") == kListSender) {
        AnswerList(fd, *record);
        return;
    }
    std::fprintf(stderr, "bench_load: closing a connection whose first record registers nothing of %s: %s\n",
                 m_options.to.c_str(), record ? record->c_str() : "(none)");
}

void RouterStandIn::AnswerList(int fd, const std::string& query)
{
    // A query that comes before the registration gets an empty list and leaves m_hostSawIt false,
    // so AwaitPlugin goes on waiting.
    std::optional<std::string_view> listed;
    if (m_plugin)
        listed = m_options.to;
    const std::string answer = Frame(ListAnswer(query, listed));
    WriteAll(fd, answer.data(), answer.size());
    m_hostSawIt = m_hostSawIt || listed.has_value();
}

} // namespace RurazeBench
