// Built twice, once beside a "conf" directory and once below a "../conf"
// one (see CMakeLists.txt): the directory is found, the ".." kept in the
// text, and the plug-in's script in it is run by Initialize.
#include "devkit/loglib/LogCapture.h"
#include "tests/unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazePluginTest::TestPlugin;

TEST(ConfDirectory, CONF_LAYOUT_NAME)
{
    // The directory is the one the build laid out, named from the
    // executable's folder with the system's separator, ".." kept.
    const std::string found = TestPlugin().FindConfDirectory();
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(found, EXPECTED_CONF_DIRECTORY, error)) << found;
    const std::string tail = EXPECTED_CONF_TAIL;
    EXPECT_TRUE(found.size() >= tail.size() &&
                found.compare(found.size() - tail.size(), tail.size(), tail) == 0)
        << found << " does not end in " << tail;

    // The script writes "ran" into a file beside itself.
    std::filesystem::path mark = std::filesystem::path(EXPECTED_CONF_DIRECTORY) / "Script_Tester.lua.ran";
    std::filesystem::remove(mark, error);

    LogCapture capture;
    {
        TestPlugin plugin;
        plugin.Initialize("Business_Tester", "tcp://1.2.3.4");
        EXPECT_FALSE(capture.Contains(Level::Error, "conf directority not exists."));
    }
    std::string text;
    {
        std::ifstream in(mark); // closed before the removal: Windows keeps open files
        in >> text;
    }
    EXPECT_EQ(text, "ran");
    std::filesystem::remove(mark, error);
}
