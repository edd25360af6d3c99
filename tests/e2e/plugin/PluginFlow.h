// The fixture of the plug-in flows: a loopback test router, a test plug-in
// connected to it under the name Business_Tester, and helpers that write
// packages to the plug-in and read what it sends.
#pragma once

#include "devkit/loglib/LogCapture.h"
#include "tests/support/TestRouter.h"
#include "tests/unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RurazePluginTest {

using RurazeTest::TestRouter;

inline constexpr const char* kOwnName = "Business_Tester";

class PluginFlow : public ::testing::Test
{
protected:
    PluginFlow();
    ~PluginFlow() override;
    // Starts the router.
    void SetUp() override;

    // Initialises and starts the plug-in and reads its register record.
    void StartPlugin(std::vector<std::string> namedHandlers = {});

    // Writes one package (its compact JSON text) or a raw payload.
    void Write(const Json::Value& package);
    void WriteRaw(const std::string& payload);
    // The next package the plug-in sent, within the time.
    std::optional<Json::Value> Read(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // A request to the plug-in with a fresh "Sequence".
    Json::Value MakeRequest(const std::string& reqType, const Json::Value& parameter,
                            bool needResponse = true);
    // The answer a peer gives to one of the plug-in's requests.
    static Json::Value AnswerTo(const Json::Value& request, const char* result, const Json::Value& parameter);

    // Writes a marker request that is always answered and returns what the
    // plug-in sent before that answer. Requests are handled one at a time in
    // order, so whatever an earlier request caused has been sent by then.
    std::vector<Json::Value> DrainUntilMarker();

    // Reads until the answer to the request with this "Sequence".
    std::optional<Json::Value> ReadAnswer(const std::string& sequence,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Set before StartPlugin: the plug-in's answer hold budget, when not its own.
    std::optional<std::chrono::microseconds> m_answerHoldBudget;
    RurazeLog::LogCapture m_capture{RurazeLog::Level::Debug};
    std::unique_ptr<TestRouter> m_router;
    std::unique_ptr<TestPlugin> m_plugin;
    std::size_t m_connection = 0;
    Json::Value m_register;
    int m_nextSequence = 1;
};

std::string Compact(const Json::Value& value);

} // namespace RurazePluginTest
