/*
 * Plays one application against the router over a record connection. Connect opens the socket,
 * hands it to a RecordConnection and registers the script's names; incoming records then reach
 * OnRecord, which looks up the scripted answer. Registrations, answers and the packages given to
 * Send all leave through SendPayload, which frames them. Close marks the connection as ended by
 * this side, so that onLost stays quiet.
 */
#include "devkit/demo/ScriptedPeer.h"

#include "devkit/client/RequestBuilder.h"
#include "framework/log/Log.h"
#include "framework/message/RecordFrame.h"

namespace RurazeDevkit {

ZZ_LOG_UNIT("ScriptedPeer");

ScriptedPeer::ScriptedPeer(asio::io_context& io, ScenarioPeer script, PackageNumbers* numbers)
    : m_io(io), m_script(std::move(script)), m_numbers(numbers)
{
}

ScriptedPeer::~ScriptedPeer()
{
    Close();
}

bool ScriptedPeer::Connect(const RouterAddress& address, std::string* error, std::function<void()> onLost)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::ScriptedPeer::Connect");
    asio::ip::tcp::socket socket(m_io);
    std::error_code ec;
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(address.Host()), address.Port()), ec);
    // A failed connect returns before Close below, so an earlier connection stays as it was.
    if (ec) {
        *error = Name() + " cannot connect to " + address.ToString() + ": " + ec.message();
        return false;
    }
    // The result is not looked at: without no_delay the connection still works, only small records
    // may wait longer.
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    Close();
    m_connection = RecordConnection::Make(std::move(socket));
    // Each connection gets a flag of its own, shared with its onClosed handler. A late close of
    // the previous connection therefore still reads true from the old flag and does not report the
    // new one as lost.
    m_closedByUs = std::make_shared<std::atomic<bool>>(false);
    RecordConnection::Handlers handlers;
    if (onLost) {
        handlers.onClosed = [closedByUs = m_closedByUs, onLost = std::move(onLost)](const std::string&) {
            if (!closedByUs->load())
                onLost();
        };
    }
    handlers.onRecord = [this](std::string&& payload) { OnRecord(payload); };
    handlers.onDiscard = [this](const std::string& dropped) {
        ZZ_FUNCTION("RurazeDevkit::ScriptedPeer::OnDiscard");
        ZZ_WARN("%s dropped %zu bytes from the router", Name().c_str(), dropped.size());
    };
    m_connection->Start(std::move(handlers));
    // Registers in script order after the reads have started, so that replies find their handlers
    // in place.
    for (const auto& name : m_script.names)
        SendPayload(RequestBuilder::Registration(name, m_numbers).ToString());
    ZZ_TRACE_END_BOOL(true);
    return true;
}

void ScriptedPeer::Send(const ZivovaZeruz::Package& package)
{
    SendPayload(package.ToString());
}

void ScriptedPeer::SendPayload(const std::string& payload)
{
    ZZ_FUNCTION("RurazeDevkit::ScriptedPeer::SendPayload");
    std::string error;
    auto record = ZivovaZeruz::RecordFrame::Checked(payload, &error);
    if (!record) {
        ZZ_ERROR("%s sends nothing: %s", Name().c_str(), error.c_str());
        return;
    }
    if (m_connection)
        m_connection->Send(std::move(*record));
}

void ScriptedPeer::Close()
{
    // The flag has to be set before the connection closes, because onClosed reads it to tell this
    // close from a lost router.
    if (m_closedByUs)
        m_closedByUs->store(true);
    if (m_connection)
        m_connection->Close();
}

void ScriptedPeer::OnRecord(const std::string& payload)
{
    ZZ_FUNCTION("RurazeDevkit::ScriptedPeer::OnRecord");
    ZivovaZeruz::Package request;
    if (!request.Parse(payload).first || !request.Value().isObject())
        return;
    const Json::Value& value = request.Value();
    // Requests that ask for no answer are ignored, as are other message types. NeedResponse must
    // be a real boolean: a missing member reads as null and fails isBool.
    if (value.get("MsgType", "").asString() != "Request" ||
        !(value["NeedResponse"].isBool() && value["NeedResponse"].asBool()))
        return;
    // A request the script has no answer for still gets a success with an empty object as its
    // parameter.
    const ScenarioAnswer* answer = m_script.AnswerFor(value);
    ZivovaZeruz::Package response =
        answer ? RequestBuilder::Response(request, answer->success, answer->parameter, answer->errCode,
                                          answer->errMsg)
               : RequestBuilder::Response(request, true, Json::Value(Json::objectValue));
    ZZ_DEBUG("%s answers %s", Name().c_str(), response.ToString().c_str());
    SendPayload(response.ToString());
    ++m_answered;
}

} // namespace RurazeDevkit
