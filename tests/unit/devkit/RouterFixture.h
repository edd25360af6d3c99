// A development router on a free loopback port, with its log lines and feed
// records collected so that tests can wait for them, and test clients that
// register and exchange small tagged packages.
#pragma once

#include "devkit/ruraze/DevRouter.h"
#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/RequestBuilder.h"
#include "devkit/ruraze/ToolClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace RurazeDevkitTest {

using namespace std::chrono_literals;

class RouterFixture
{
public:
    RouterFixture()
        : router([this](const std::string& line) {
              {
                  std::lock_guard lock(mutex);
                  lines.push_back(line);
              }
              changed.notify_all();
          })
    {
        router.SetObserver([this](const Json::Value& record) {
            {
                std::lock_guard lock(mutex);
                feed.push_back(record);
            }
            changed.notify_all();
        });
        std::string error;
        EXPECT_TRUE(router.Listen(RurazeDevkit::RouterAddress("127.0.0.1", 0), &error)) << error;
        address = *RurazeDevkit::RouterAddress::Parse(router.Address(), &error);
    }

    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, done);
    }
    bool WaitLine(const std::string& part)
    {
        return WaitFor([&] {
            for (const auto& line : lines)
                if (line.find(part) != std::string::npos)
                    return true;
            return false;
        });
    }
    std::size_t Registered(const std::string& name)
    {
        std::lock_guard lock(mutex);
        return RegisteredLocked(name);
    }
    // Until `name` has been registered `count` times in all.
    bool WaitRegistered(const std::string& name, std::size_t count = 1)
    {
        return WaitFor([&] { return RegisteredLocked(name) >= count; });
    }
    std::size_t RegisteredLocked(const std::string& name)
    {
        std::size_t count = 0;
        for (const auto& record : feed)
            count += record["Event"] == "Register" && record["Name"] == name ? 1 : 0;
        return count;
    }
    std::size_t CountFeed(const std::string& event)
    {
        std::lock_guard lock(mutex);
        std::size_t count = 0;
        for (const auto& record : feed)
            count += record["Event"] == event ? 1 : 0;
        return count;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<Json::Value> feed;
    RurazeDevkit::DevRouter router;
    RurazeDevkit::RouterAddress address;
};

// A plain application connection: its first record registers `name`.
class TestPeer
{
public:
    TestPeer(RouterFixture& fixture, const std::string& name) : m_name(name)
    {
        std::string error;
        std::size_t before = fixture.Registered(name);
        EXPECT_TRUE(m_client.Connect(fixture.address, 2s, &error)) << error;
        EXPECT_TRUE(m_client.Send(RurazeDevkit::RequestBuilder::Registration(name).Serialize(), &error));
        EXPECT_TRUE(fixture.WaitRegistered(name, before + 1)) << name;
    }

    void Send(const std::string& receiver, const std::string& tag, const std::string& msgType = "Request")
    {
        Json::Value package(Json::objectValue);
        package["Sender"] = m_name;
        package["Receiver"] = receiver;
        package["MsgType"] = msgType;
        package["ReqType"] = "Event";
        package["Sequence"] = "SEQ" + tag;
        package["Parameter"]["Action"] = tag;
        SendRaw(Frame(RurazeDevkit::FeedRecord::Compact(package)));
    }
    void SendRaw(const std::string& bytes)
    {
        std::string error;
        EXPECT_TRUE(m_client.Send(bytes, &error)) << error;
    }
    // The tag of the next package received, "" when none came in time, "<closed>" when closed.
    std::string Next(std::chrono::milliseconds timeout = 5s)
    {
        std::string payload;
        auto received = m_client.Receive(payload, timeout);
        if (received == RurazeDevkit::ToolClient::Received::Closed)
            return "<closed>";
        if (received != RurazeDevkit::ToolClient::Received::Record)
            return "";
        auto value = RurazeDevkit::RequestBuilder::ParseJson(payload, nullptr);
        return value ? RurazeDevkit::FeedRecord::Text((*value)["Parameter"], "Action") : "<unreadable>";
    }
    RurazeDevkit::ToolClient& Client() { return m_client; }

    static std::string Frame(const std::string& payload)
    {
        return "\n" + std::to_string(payload.size()) + "\n" + payload;
    }

private:
    std::string m_name;
    RurazeDevkit::ToolClient m_client;
};

} // namespace RurazeDevkitTest
