// Built twice, once beside a "conf" directory and once below a "../conf"
// one (see CMakeLists.txt): the directory is found, the ".." kept in the
// text, and the plug-in's script in it is run by Initialize.
#include "devkit/loglib/LogCapture.h"
#include "tests/unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using PluginTests::TestPlugin;
using RurazeLog::Level;
using RurazeLog::LogCapture;

TEST(ConfDirectory, CONF_LAYOUT_NAME)
{
    EXPECT_EQ(TestPlugin().FindConfDirectory(), EXPECTED_CONF_DIRECTORY);

    // The script writes "ran" into a file beside itself.
    std::filesystem::path mark = std::filesystem::path(EXPECTED_CONF_DIRECTORY) / "Script_Tester.lua.ran";
    std::filesystem::remove(mark);

    LogCapture capture;
    {
        TestPlugin plugin;
        plugin.Initialize("Business_Tester", "tcp://1.2.3.4");
        EXPECT_FALSE(capture.Contains(Level::Error, "conf directority not exists."));
    }
    std::ifstream in(mark);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "ran");
    std::filesystem::remove(mark);
}
