#include "devkit/client/ConnectionWatch.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/ToolClient.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/RouterAddress.h"

#include <chrono>
#include <vector>

namespace RurazeDevkit {

namespace {

constexpr const char* kWatchUnit = "ConnectionWatch";
// Records kept before the capture is emptied: a long-running host would keep
// every line otherwise.
constexpr std::size_t kKeptRecords = 4096;
// How often the router's list is asked while the plug-in is not connected.
constexpr auto kListInterval = std::chrono::milliseconds(250);
// How long an asked router may take to answer: the development router answers
// at once, so a router silent for this long does not know the list.
constexpr auto kListAnswerWait = std::chrono::milliseconds(1000);
// The plug-in writes the errors of finished connects and receives under this
// function name.
constexpr const char* kCompletionFunction = "ZivovaZeruz::TransContextPrivate::ProcessContextByType";

bool EndsWith(const std::string& text, const char* tail)
{
    const std::string t(tail);
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

} // namespace

std::optional<std::string> ConnectionWatch::Next(State& state, const RurazeLog::LogRecord& record,
                                                 const std::string& address)
{
    using RurazeLog::LogRecord;
    if (record.kind != LogRecord::Kind::Line)
        return std::nullopt;
    const std::string& text = record.text;
    if (record.unit == "TransChannelPrivate" && text.rfind("Channel ", 0) == 0 &&
        EndsWith(text, " connected.")) {
        if (state == State::Connected)
            return std::nullopt;
        state = State::Connected;
        return "connected to the router at " + address;
    }
    if (record.unit == "TransChannelPrivate" && text.rfind("Client Channel ", 0) == 0 &&
        EndsWith(text, " disconnected.")) {
        if (state != State::Connected)
            return std::nullopt;
        state = State::Waiting;
        return "the router at " + address + " went away; waiting for it to come back";
    }
    if (record.function == kCompletionFunction && text.rfind("Recv socket error", 0) == 0 &&
        state == State::Connected) {
        state = State::Waiting;
        return "the router at " + address + " went away; waiting for it to come back";
    }
    if (IsConnectError(record) && state == State::Starting) {
        state = State::Waiting;
        return WaitingLine(address);
    }
    return std::nullopt;
}

bool ConnectionWatch::IsConnectError(const RurazeLog::LogRecord& record)
{
    return record.kind == RurazeLog::LogRecord::Kind::Line && record.function == kCompletionFunction &&
           record.text.rfind("Connect error", 0) == 0;
}

std::string ConnectionWatch::WaitingLine(const std::string& address)
{
    return "waiting for the router at " + address + " (trying again every second)";
}

ConnectionWatch::ConnectionWatch(std::string address, std::function<void(const std::string&)> report)
    : m_address(std::move(address)), m_report(std::move(report)), m_capture(RurazeLog::Level::Info),
      m_thread([this] { Run(); })
{
}

ConnectionWatch::ConnectionWatch(std::string address, std::function<void(const std::string&)> report,
                                 RurazeLog::Level level, std::string pluginName,
                                 std::function<void(State)> changed)
    : m_address(std::move(address)), m_report(std::move(report)), m_changed(std::move(changed)),
      m_pluginName(level <= RurazeLog::Level::Info ? std::string() : std::move(pluginName)),
      m_capture(m_pluginName.empty() ? RurazeLog::Level::Info : RurazeLog::Level::Error),
      m_thread([this] { Run(); })
{
}

ConnectionWatch::ListAnswer ConnectionWatch::ReadList(const std::string& payload,
                                                      const std::string& pluginName)
{
    auto answer = RequestBuilder::ParseJson(payload, nullptr);
    if (!answer || !answer->isObject())
        return ListAnswer::Unanswered;
    const Json::Value& list = (*answer)["Parameter"]["Registrations"];
    if (!list.isArray())
        return ListAnswer::Unanswered;
    for (const auto& item : list)
        if (item.isObject() && item["Name"].isString() && item["Name"].asString() == pluginName)
            return ListAnswer::Listed;
    return ListAnswer::NotListed;
}

ConnectionWatch::ListAnswer ConnectionWatch::AskRouter() const
{
    std::optional<RouterAddress> address = RouterAddress::Parse(m_address, nullptr);
    if (!address)
        return ListAnswer::NoRouter;
    ToolClient client;
    std::string error;
    if (!client.Connect(*address, std::chrono::milliseconds(200), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kListSender).ToString(), &error))
        return ListAnswer::NoRouter;
    std::string payload;
    if (client.Receive(payload, kListAnswerWait) != ToolClient::Received::Record)
        return ListAnswer::Unanswered;
    return ReadList(payload, m_pluginName);
}

std::optional<std::string> ConnectionWatch::Heard(ListAnswer answer, State& state, bool& askRouter) const
{
    switch (answer) {
    case ListAnswer::Listed:
        state = State::Connected;
        return "connected to the router at " + m_address;
    case ListAnswer::Unanswered:
        askRouter = false;
        return "the router at " + m_address +
               " does not answer \"ruraze.list\"; not asking it again, so the host cannot tell when the "
               "plug-in is connected (--log-level info shows the plug-in's own lines)";
    case ListAnswer::NotListed:
    case ListAnswer::NoRouter:
        break;
    }
    return std::nullopt;
}

ConnectionWatch::~ConnectionWatch()
{
    m_stopping = true;
    // A record of our own wakes the thread from its wait on the capture.
    RurazeLog::LogRecord wake;
    wake.unit = kWatchUnit;
    wake.text = "stop";
    m_capture.Append(wake);
    m_thread.join();
}

void ConnectionWatch::Run()
{
    State state = State::Starting;
    bool askRouter = !m_pluginName.empty();
    std::size_t seen = 0;
    // Each line with the state it says.
    std::vector<std::pair<State, std::string>> lines;
    while (!m_stopping) {
        lines.clear();
        bool full = false;
        // Without the "connected." line the router is asked; the capture's
        // wait is then only as long as the interval between two asks.
        const bool ask = askRouter && state != State::Connected;
        // The predicate runs under the capture's lock on every new record.
        m_capture.WaitFor(
            [&](const std::vector<RurazeLog::LogRecord>& records) {
                for (; seen < records.size(); ++seen)
                    if (auto line = Next(state, records[seen], m_address))
                        lines.emplace_back(state, *line);
                full = seen >= kKeptRecords;
                return m_stopping.load() || full || !lines.empty();
            },
            ask ? std::chrono::milliseconds(kListInterval)
                : std::chrono::milliseconds(std::chrono::hours(24)));
        if (ask && lines.empty() && !m_stopping)
            if (auto line = Heard(AskRouter(), state, askRouter))
                lines.emplace_back(state, *line);
        for (const auto& [said, line] : lines) {
            if (m_changed)
                m_changed(said);
            m_report(line);
        }
        if (full) {
            // A record that arrives between the look above and this is not
            // read; the state is kept, so at worst one line is not said.
            m_capture.Clear();
            seen = 0;
        }
    }
}

} // namespace RurazeDevkit
