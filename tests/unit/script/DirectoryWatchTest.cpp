/*
 * Exercises a watch on one directory: opening it, waiting for changes and ending a wait from
 * elsewhere. Open gives 0 or a system error, Wait gives an outcome with the names of modified
 * files, and Notify makes waits end with Exit. Tests whose wait could hang put a time limit around
 * it.
 */
#include "ScriptFixture.h"
#include "os/DirectoryWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using os::DirectoryWatch;
using namespace RurazeScriptTest;
using namespace std::chrono_literals;

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST(DirectoryWatch, OpenReportsTheSystemError)
{
    ScratchDir dir;
    WriteFile(dir.Path() / "plain.txt", "x");
    DirectoryWatch missing;
    EXPECT_EQ(missing.Open(dir / "absent"), RurazeTest::NoSuchFileError());
    DirectoryWatch notADirectory;
    EXPECT_EQ(notADirectory.Open(dir / "plain.txt"), RurazeTest::NotADirectoryError());
    DirectoryWatch good;
    EXPECT_EQ(good.WakeError(), 0);
    EXPECT_EQ(good.Open(dir.Path().string()), 0);
}

TEST(DirectoryWatch, NotifyBeforeOpenEndsEveryLaterWait)
{
    ScratchDir dir;
    DirectoryWatch watch;
    watch.Notify();
    watch.Notify();
    ASSERT_EQ(watch.Open(dir.Path().string()), 0);
    WriteFile(dir.Path() / "a.lua", "x"); // pending changes do not hide the exit
    EXPECT_EQ(watch.Wait().outcome, DirectoryWatch::Outcome::Exit);
    EXPECT_EQ(watch.Wait().outcome, DirectoryWatch::Outcome::Exit);
}

TEST(DirectoryWatch, NotifyFromAnotherThreadEndsAWait)
{
    ScratchDir dir;
    for (int round = 0; round < 50; ++round) {
        DirectoryWatch watch;
        ASSERT_EQ(watch.Open(dir.Path().string()), 0);
        // Starting from Failed, a wait that stored nothing cannot pass for Exit.
        DirectoryWatch::Outcome outcome = DirectoryWatch::Outcome::Failed;
        FinishWithin(10s, "a notified wait", [&] {
            std::thread waiter([&] { outcome = watch.Wait().outcome; });
            // Notify may come before the other thread has entered Wait or while it is inside; the
            // repeated rounds give both orders a chance. `outcome` is read only after the join.
            watch.Notify();
            waiter.join();
        });
        EXPECT_EQ(outcome, DirectoryWatch::Outcome::Exit);
    }
}

TEST(DirectoryWatch, WaitNamesWrittenFilesInTheirOwnCase)
{
    ScratchDir dir;
    WriteFile(dir.Path() / "Script_Mixed.LUA", "old");
    WriteFile(dir.Path() / "untouched.lua", "old");
    DirectoryWatch watch;
    ASSERT_EQ(watch.Open(dir.Path().string()), 0);

    WriteFile(dir.Path() / "Script_Mixed.LUA", "new", true);
    std::vector<std::string> seen;
    Watchdog watchdog(10s, [&] { watch.Notify(); }); // should the change never arrive
    // Names are gathered over several waits, as one wait need not report the expected file. If the
    // watchdog notifies, the outcome is Exit and the assertion ends the test instead of leaving it
    // stuck.
    while (!Contains(seen, "Script_Mixed.LUA")) {
        DirectoryWatch::Result result = watch.Wait();
        ASSERT_EQ(result.outcome, DirectoryWatch::Outcome::Changed) << "no change reported";
        seen.insert(seen.end(), result.modified.begin(), result.modified.end());
    }
    EXPECT_FALSE(Contains(seen, "untouched.lua"));
    EXPECT_FALSE(Contains(seen, "script_mixed.lua"));
}
