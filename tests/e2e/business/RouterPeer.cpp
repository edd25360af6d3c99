/*
 * Carries the runner's packages over one router connection, as compact JSON text going out and
 * parsed values coming in.
 */
#include "tests/e2e/business/RouterPeer.h"

#include <json/reader.h>

#include <memory>

namespace RurazeBusinessTest {

bool RouterPeer::Send(const Json::Value& package)
{
    if (!m_router.IsOpen(m_connection))
        return false;
    m_router.Send(m_connection, FlowRunner::Compact(package));
    return true;
}

std::optional<Json::Value> RouterPeer::Receive(std::chrono::milliseconds timeout)
{
    std::optional<std::string> record = m_router.WaitForRecord(m_connection, timeout);
    if (!record)
        return std::nullopt;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // Returned as a JSON string, not as nothing: the runner's object check then fails showing the
    // raw text, instead of reporting silence.
    if (!reader->parse(record->data(), record->data() + record->size(), &value, &errors))
        return Json::Value("unparsable record: " + *record);
    return value;
}

} // namespace RurazeBusinessTest
