// The charge of one received payload: released once, by whoever drops the
// last of it, and only after the tree read from the payload is freed; its
// bytes count towards the give-back of the thread that releases it.
#include "framework/message/Package.h"
#include "framework/message/ReceivedCharge.h"
#include "framework/message/ThreadGiveBack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using ZivovaZeruz::Package;
using ZivovaZeruz::ReceivedBytesAccount;
using ZivovaZeruz::ReceivedCharge;

namespace {

// Counts what is released.
class CountingAccount final : public ReceivedBytesAccount
{
public:
    void Release(std::size_t bytes) noexcept override
    {
        released += bytes;
        ++releases;
    }
    std::atomic<std::size_t> released{0};
    std::atomic<int> releases{0};
};

} // namespace

// However the charge moves and however it ends, its bytes go back exactly
// once.
TEST(ReceivedCharge, ReleasesItsBytesOnceWhereverItEnds)
{
    struct Case
    {
        const char* name;
        void (*run)(std::shared_ptr<CountingAccount>);
    };
    const Case cases[] = {
        {"dropped", [](std::shared_ptr<CountingAccount> account) { ReceivedCharge charge(account, 300); }},
        {"released, then dropped",
         [](std::shared_ptr<CountingAccount> account) {
             ReceivedCharge charge(account, 300);
             charge.Release();
             charge.Release();
         }},
        {"moved twice",
         [](std::shared_ptr<CountingAccount> account) {
             ReceivedCharge first(account, 300);
             ReceivedCharge second(std::move(first));
             ReceivedCharge third;
             third = std::move(second);
         }},
        {"replaced by another",
         [](std::shared_ptr<CountingAccount> account) {
             ReceivedCharge charge(account, 100);
             charge = ReceivedCharge(account, 200);
         }},
        {"in a package and its copies",
         [](std::shared_ptr<CountingAccount> account) {
             Package package;
             package.Parse(R"({"MsgType":"Request"})");
             package.Charge(ReceivedCharge(account, 300));
             std::vector<Package> copies(5, package);
             package = Package();
         }},
    };
    const std::size_t expected[] = {300, 300, 300, 300, 300};
    const int expectedReleases[] = {1, 1, 1, 2, 1};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto account = std::make_shared<CountingAccount>();
        cases[i].run(account);
        EXPECT_EQ(account->released.load(), expected[i]);
        EXPECT_EQ(account->releases.load(), expectedReleases[i]);
    }
}

// The bytes go back with the last copy of the package, not before: while any
// copy still reads the tree, nothing is released.
TEST(ReceivedCharge, PackageReleasesWithItsLastCopy)
{
    auto account = std::make_shared<CountingAccount>();
    Package package;
    package.Parse(R"({"MsgType":"Request","Parameter":{"Action":"Show"}})");
    package.Charge(ReceivedCharge(account, 64));
    {
        Package copy = package;
        package = Package();
        EXPECT_EQ(account->releases.load(), 0);
        EXPECT_EQ(copy.GetMsgType(), "Request");
    }
    EXPECT_EQ(account->released.load(), 64u);
}

// The charge keeps its account alive: bytes released after every other owner
// of the channel let go still reach a living counter.
TEST(ReceivedCharge, KeepsItsAccountAlive)
{
    auto account = std::make_shared<CountingAccount>();
    std::weak_ptr<CountingAccount> watch = account;
    ReceivedCharge charge(std::move(account), 10);
    EXPECT_FALSE(watch.expired());
    charge.Release();
    EXPECT_TRUE(watch.expired());
}

// Copies of one charged package dropped on several threads at once release
// the bytes once.
TEST(ReceivedCharge, CopiesDroppedOnSeveralThreadsReleaseOnce)
{
    auto account = std::make_shared<CountingAccount>();
    for (int round = 0; round < 50; ++round) {
        Package package;
        package.Parse(R"({"MsgType":"Request"})");
        package.Charge(ReceivedCharge(account, 1));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([copy = package]() mutable { copy = Package(); });
        package = Package();
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(account->released.load(), 50u);
    EXPECT_EQ(account->releases.load(), 50);
}

// The thread that drops the last copy of a request frees it: the bytes count
// towards that thread's give-back of memory, and towards no other thread's.
TEST(ReceivedCharge, ItsBytesCountTowardsTheGiveBackOfTheThreadThatReleasesIt)
{
    auto account = std::make_shared<CountingAccount>();
    Package last;
    last.Parse(R"({"MsgType":"Request"})");
    last.Charge(ReceivedCharge(account, 3000));
    const std::size_t mineBefore = ZivovaZeruz::ThreadGiveBack::ThisThread().FreedSinceGiveBack();
    std::size_t counted = 0;
    std::thread releaser([&] {
        const std::size_t before = ZivovaZeruz::ThreadGiveBack::ThisThread().FreedSinceGiveBack();
        last = Package();
        counted = ZivovaZeruz::ThreadGiveBack::ThisThread().FreedSinceGiveBack() - before;
    });
    releaser.join();
    EXPECT_EQ(counted, 3000u);
    EXPECT_EQ(ZivovaZeruz::ThreadGiveBack::ThisThread().FreedSinceGiveBack(), mineBefore);
    EXPECT_EQ(account->released.load(), 3000u);
}
