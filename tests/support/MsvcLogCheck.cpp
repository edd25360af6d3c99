// Linked into each test program of the Windows tests' Visual C++ row. When
// the row runs it (from the folder RURAZE_WINE_PROGRAM_DIR names), it checks before the tests that the
// LogLibrary.dll in the process is the Visual C++-ABI one, and after them
// that every cover and control block that library handed out was released
// exactly once and that it was never handed a format it could not print.
#include "os/ProcessLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using CountsFunction = void (*)(long* liveCovers, long* liveBlocks, long* formatFaults, long* calls);

CountsFunction Counts()
{
    os::ProcessLibrary library;
    if (!library.Find("LogLibrary.dll") || library.LoadedByFind())
        return nullptr;
    return library.Symbol<CountsFunction>("RurazeMsvcLogCounts");
}

class MsvcLogCheck final : public testing::Environment
{
public:
    // A run of the row without the library would pass on the GNU one: the
    // program ends at once, failed, rather than let its tests look skipped.
    void SetUp() override
    {
        if (!Counts()) {
            std::fputs("the Visual C++ row runs without the Visual C++-ABI LogLibrary.dll\n", stderr);
            std::exit(1);
        }
    }

    void TearDown() override
    {
        CountsFunction counts = Counts();
        ASSERT_NE(counts, nullptr);
        long covers = 0, blocks = 0, faults = 0, calls = 0;
        counts(&covers, &blocks, &faults, &calls);
        EXPECT_EQ(covers, 0) << "covers still alive at the end of the run";
        EXPECT_EQ(blocks, 0) << "control blocks still alive at the end of the run";
        EXPECT_EQ(faults, 0) << "formats the library could not print";
    }
};

const bool g_registered = [] {
    const char* row = std::getenv("RURAZE_WINE_PROGRAM_DIR");
    if (row && *row)
        testing::AddGlobalTestEnvironment(new MsvcLogCheck);
    return true;
}();

} // namespace
