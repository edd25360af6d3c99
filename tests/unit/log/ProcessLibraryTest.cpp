// Finding a library of the process by its file name: the one the log binding
// uses for the host's logging library.
#include "devkit/loglib/LogCapture.h"
#include "os/ProcessLibrary.h"

#include <gtest/gtest.h>

namespace {

#if defined(_WIN32)
constexpr const char* kLogLibrary = "LogLibrary.dll";
#else
constexpr const char* kLogLibrary = "libLogLibrary.so";
#endif

TEST(ProcessLibrary, FindsTheLibraryTheProcessHoldsWithoutLoadingIt)
{
    // This program uses the logging library, so it holds it.
    RurazeLog::LogCapture capture;
    os::ProcessLibrary library;
    ASSERT_TRUE(library.Find(kLogLibrary));
    EXPECT_FALSE(library.LoadedByFind());
    EXPECT_NE(library.Symbol("AssignPort"), nullptr);
    EXPECT_EQ(library.Symbol("NoSuchFunctionHere"), nullptr);
    library.Release();
    EXPECT_FALSE(library.IsFound());
    // Still there for the rest of the program.
    EXPECT_TRUE(library.Find(kLogLibrary));
}

TEST(ProcessLibrary, ALibraryNowhereIsNotFound)
{
    os::ProcessLibrary library;
    EXPECT_FALSE(library.Find("NoSuchLibraryHere.dll"));
    EXPECT_FALSE(library.IsFound());
    EXPECT_EQ(library.Symbol("AssignPort"), nullptr);
}

} // namespace
