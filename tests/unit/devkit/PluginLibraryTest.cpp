/*
 * Loads real library files through PluginLibrary and checks both the refusals and the life of a
 * plug-in. A refused Load returns false with a reason in the error string. After a good Load,
 * Start and Stop reach the plug-in's own entry points, and the fake plug-in's record of calls
 * shows which of them really arrived.
 */
#include "devkit/common/PluginLibrary.h"
#include "os/SharedLibrary.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::PluginLibrary;

TEST(PluginLibrary, MissingFileIsNamed)
{
    PluginLibrary library;
    std::string error;
    EXPECT_FALSE(library.Load("/nonexistent/libRUrazeBusiness.so", &error));
    EXPECT_EQ(error, "no plug-in library at '/nonexistent/libRUrazeBusiness.so'");
    EXPECT_FALSE(library.IsLoaded());
}

TEST(PluginLibrary, LibraryWithoutTheExportsIsRefused)
{
    PluginLibrary library;
    std::string error;
    EXPECT_FALSE(library.Load(DEVKIT_TEST_NO_EXPORTS, &error));
    EXPECT_NE(error.find("does not export StartPlugin and StopPlugin"), std::string::npos) << error;
    // A library that opens but lacks the entry points must not stay behind as loaded, or Start
    // would have nothing to call.
    EXPECT_FALSE(library.IsLoaded());
}

TEST(PluginLibrary, FileThatIsNoLibraryIsRefused)
{
    PluginLibrary library;
    std::string error;
    EXPECT_FALSE(library.Load(DEVKIT_TEST_NOT_A_LIBRARY, &error));
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

TEST(PluginLibrary, StartsStopsAndStopsOnceBeforeUnloading)
{
    // Keep the fake loaded across the PluginLibrary's unload to read its record.
    os::SharedLibrary keep;
    std::string keepError;
    ASSERT_TRUE(keep.Load(DEVKIT_TEST_FAKE_PLUGIN, &keepError)) << keepError;
    // The pointer leads into the library's code, so it may be called only while keep holds the
    // library.
    auto calls = keep.Find<const char* (*)()>("FakePluginCalls");
    ASSERT_NE(calls, nullptr);
    {
        // The inner block ends the PluginLibrary's life before the record is read, so the stop
        // made by its destructor is in it.
        PluginLibrary library;
        std::string error;
        ASSERT_TRUE(library.Load(DEVKIT_TEST_FAKE_PLUGIN, &error)) << error;
        EXPECT_EQ(library.Start("Business_RUrazeApp", "tcp://127.0.0.1:1"), 0);
        EXPECT_EQ(library.Stop(), 0);
        EXPECT_EQ(library.Stop(), 0); // not started any more: nothing called
        EXPECT_EQ(library.Start("Business_RUrazeApp", "tcp://127.0.0.1:2"), 0);
    } // the destructor stops the started plug-in
    EXPECT_STREQ(
        calls(),
        "start Business_RUrazeApp tcp://127.0.0.1:1;stop;start Business_RUrazeApp tcp://127.0.0.1:2;stop;");
}

} // namespace
