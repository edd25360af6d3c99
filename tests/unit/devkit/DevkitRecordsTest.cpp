// The small pieces the devkit's records are made of: framing, numbering, log
// file checks.
#include "devkit/client/PackageNumbers.h"
#include "devkit/client/RequestBuilder.h"
#include "devkit/loglib/LogSetup.h"
#include "framework/message/RecordFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

namespace {

using RurazeDevkit::PackageNumbers;
using ZivovaZeruz::RecordFrame;

TEST(RecordFrame, LineFeedLengthLineFeedPayload)
{
    // Each frame is a line feed, the payload's length in decimal, a line feed and the payload, so
    // "{}" gives "\n2\n{}". An empty payload is still a full record with the length 0.
    EXPECT_EQ(RecordFrame::Checked("{}"), std::optional<std::string>("\n2\n{}"));
    EXPECT_EQ(RecordFrame::Checked(""), std::optional<std::string>("\n0\n"));
    // The header takes nine bytes here: two line feeds and the seven digits of 9999999.
    EXPECT_EQ(RecordFrame::Checked(std::string(RecordFrame::kMaxPayload, 'x'))->size(),
              RecordFrame::kMaxPayload + 9);
    std::string error;
    // One byte more would need an eighth digit. Checked then returns an empty optional and puts
    // the size it was given into the error.
    EXPECT_FALSE(RecordFrame::Checked(std::string(RecordFrame::kMaxPayload + 1, 'x'), &error));
    EXPECT_NE(error.find("10000000 bytes"), std::string::npos) << error;
}

TEST(PackageNumbers, OneSeedOneSeries)
{
    PackageNumbers a(7);
    PackageNumbers b(7);
    PackageNumbers c(8);
    std::vector<std::string> first, second, third;
    for (int i = 0; i < 5; ++i) {
        first.push_back(a.Next());
        second.push_back(b.Next());
        third.push_back(c.Next());
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    // The first digit is never 0, so the number keeps six digits when it is read as an integer.
    for (const auto& digits : first)
        EXPECT_TRUE(std::regex_match(digits, std::regex("[1-9][0-9]{5}"))) << digits;

    // A new object with seed 7 starts the series again, so first holds the numbers to expect.
    // Build draws one number and uses it for both Sequence and SessionId; Registration then gets
    // first[1], which would fail if Build had drawn twice.
    PackageNumbers seeded(7);
    RurazeDevkit::RequestDraft draft{"Business_Platform", "RUrazeApp", "event", "Ping", "", 5, &seeded};
    std::string error;
    auto request = RurazeDevkit::RequestBuilder::Build(draft, &error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->Value()["Sequence"], "SEQ" + first[0]);
    EXPECT_EQ(request->Value()["SessionId"], "Business_Platform" + first[0]);
    EXPECT_EQ(RurazeDevkit::RequestBuilder::Registration("X", &seeded).Value()["Sequence"], "SEQ" + first[1]);
    PackageNumbers unseeded;
    // Without a seed there is no series, and Next returns an empty string.
    EXPECT_EQ(unseeded.Next(), "");
}

TEST(LogFile, AFileIsCheckedBeforeAnythingLogsToIt)
{
    std::random_device random;
    const auto dir = std::filesystem::temp_directory_path() / ("ruraze-log-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    // A regular file, which the third case then uses as if it were a folder.
    std::ofstream(dir / "plain") << "x";
    struct Case
    {
        std::filesystem::path path;
        const char* reason; // "" when it can be written
    };
    const Case cases[] = {
        {dir / "x.log", ""},
        {dir / "missing" / "deeper" / "x.log", "the folder '"},
        {dir / "plain" / "x.log", "is not a folder"},
        {dir, "it is a folder"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool ok = RurazeLog::CheckLogFile(c.path.string(), &error);
        // An empty reason marks the case that has to succeed.
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.path << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find("cannot write the log file '" + c.path.string() + "'"), std::string::npos)
                << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "no folder is made";
    std::filesystem::remove_all(dir);
}

} // namespace
