// A standard error filter keeps records off the console only: the log file
// and the captures still get each of them.
#include "devkit/loglib/LogCapture.h"
#include "devkit/loglib/LogSetup.h"
#include "devkit/loglib/StderrFilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using RurazeLog::Level;

// Keeps lines whose text starts with "held" off the console; notes every
// record it is asked about.
class HoldingFilter final : public RurazeLog::StderrFilter
{
public:
    bool PassToStderr(const RurazeLog::LogRecord& record) noexcept override
    {
        asked.push_back(record.text);
        return record.text.rfind("held", 0) != 0;
    }
    std::vector<std::string> asked;
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StderrFilter, KeepsRecordsOffTheConsoleOnly)
{
    const auto file = std::filesystem::temp_directory_path() /
                      ("ruraze-stderr-filter-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".log");
    std::filesystem::remove(file);
    // Before the outputs are made: the console output takes its stream then.
    ::testing::internal::CaptureStderr();
    RurazeLog::LogConfig config;
    config.level = Level::Info;
    config.file = file.string();
    RurazeLog::Configure(config);
    HoldingFilter filter;
    RurazeLog::LogCapture capture(Level::Debug);
    {
        RurazeLog::StderrFilterScope scope(filter);
        Log4* log = Log4::Instance();
        ASSERT_NE(log, nullptr);
        log->WriteInfoLog("StderrFilterTest", "Shown", 1, "%s", "shown line");
        log->WriteErrorLog("StderrFilterTest", "Held", 2, "%s", "held line");
        // Below the outputs' level: for the capture only, the filter is not asked.
        log->WriteDebugLog("StderrFilterTest", "Below", 3, "%s", "below the level");
    }
    Log4::Instance()->WriteInfoLog("StderrFilterTest", "After", 4, "%s", "held after the scope");
    RurazeLog::LogConfig quiet;
    quiet.toStderr = false;
    RurazeLog::Configure(quiet);
    RurazeLog::Shutdown();
    const std::string console = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(console.find("shown line"), std::string::npos) << console;
    EXPECT_NE(console.find("held after the scope"), std::string::npos) << console;
    EXPECT_EQ(console.find("held line"), std::string::npos) << console;
    EXPECT_EQ(filter.asked, (std::vector<std::string>{"shown line", "held line"}));
    const std::string written = ReadFile(file);
    for (const char* text : {"shown line", "held line", "held after the scope"})
        EXPECT_NE(written.find(text), std::string::npos) << text << " in\n" << written;
    EXPECT_EQ(written.find("below the level"), std::string::npos) << written;
    EXPECT_TRUE(capture.Contains(Level::Error, "held line"));
    EXPECT_TRUE(capture.Contains(Level::Debug, "below the level"));
    std::filesystem::remove(file);
}

} // namespace
