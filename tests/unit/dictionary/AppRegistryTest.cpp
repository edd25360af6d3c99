// Registration rules on registries built by hand.
#include "dictionary/AppRegistry.h"
#include "dictionary/AppTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using AppDict::AppEntry;
using AppDict::AppRegistry;

// Exercises the registration calls on local registries and reads the outcome back through Find,
// Apps, the counts and InRegistrationOrder, whose entries this helper reduces to their names.
// Entries are keyed by application name, and registering any item under an unknown name creates
// one. Only RegisterApp hands out index numbers, one per call and not one per entry, and the
// registration order follows them. Repeating a registration overwrites texts but keeps the items
// already held. The last two tests run the fixed table on such registries and compare the results
// with each other and with the process-wide registry.
std::vector<std::string> NamesInOrder(const AppRegistry& registry)
{
    std::vector<std::string> names;
    for (const AppEntry* entry : registry.InRegistrationOrder()) {
        names.push_back(entry->name);
    }
    return names;
}

// A registry constructed directly holds nothing; the table's entries appear only where
// RegisterAppTable has been run on it.
TEST(AppRegistry, StartsEmpty)
{
    const AppRegistry registry;
    EXPECT_TRUE(registry.Apps().empty());
    EXPECT_TRUE(registry.InRegistrationOrder().empty());
    EXPECT_EQ(registry.FunctionCount(), 0u);
    EXPECT_EQ(registry.EventCount(), 0u);
    EXPECT_EQ(registry.Find("Platform"), nullptr);
}

TEST(AppRegistry, RegisterAppSetsTheEntryAndCountsOn)
{
    AppRegistry registry;
    registry.RegisterApp("Alpha", "Alpha.exe", "AlphaBusiness.dll");
    registry.RegisterApp("Beta", "Beta.exe", "BetaBusiness.dll");

    const AppEntry* alpha = registry.Find("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->index, 0);
    EXPECT_EQ(alpha->name, "Alpha");
    EXPECT_EQ(alpha->executable, "Alpha.exe");
    // Not passed in by the caller: RegisterApp builds it as "Business_" plus the application name.
    EXPECT_EQ(alpha->businessName, "Business_Alpha");
    EXPECT_EQ(alpha->library, "AlphaBusiness.dll");
    EXPECT_TRUE(alpha->functions.empty());
    EXPECT_TRUE(alpha->events.empty());
    ASSERT_NE(registry.Find("Beta"), nullptr);
    EXPECT_EQ(registry.Find("Beta")->index, 1);
}

// Three RegisterApp calls hand out 0, 1 and 2, although only two entries exist at the end.
TEST(AppRegistry, RepeatedAppReplacesItsTextsAndTakesANewIndexKeepingItsItems)
{
    AppRegistry registry;
    registry.RegisterApp("Alpha", "Alpha.exe", "AlphaBusiness.dll");
    registry.RegisterFunction("Alpha", "Run", "old");
    registry.RegisterApp("Beta", "Beta.exe", "BetaBusiness.dll");
    registry.RegisterApp("Alpha", "Alpha2.exe", "Alpha2Business.dll");

    const AppEntry* alpha = registry.Find("Alpha");
    ASSERT_NE(alpha, nullptr);
    // The index may reach or exceed the number of entries, here 2 with two entries, so it must not
    // be used as a position in a list.
    EXPECT_EQ(alpha->index, 2);
    EXPECT_EQ(alpha->executable, "Alpha2.exe");
    EXPECT_EQ(alpha->library, "Alpha2Business.dll");
    EXPECT_EQ(alpha->businessName, "Business_Alpha");
    // The second RegisterApp has to update the entry in place; replacing it with a new one would
    // lose this function.
    EXPECT_EQ(alpha->functions.count("Run"), 1u);
    EXPECT_EQ(registry.Apps().size(), 2u);
    // Alpha moved behind Beta because its index went from 0 to 2. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(NamesInOrder(registry), (std::vector<std::string>{"Beta", "Alpha"}));
}

TEST(AppRegistry, RepeatedFunctionOrEventReplacesItsDescription)
{
    AppRegistry registry;
    registry.RegisterApp("Alpha", "Alpha.exe", "AlphaBusiness.dll");
    registry.RegisterFunction("Alpha", "Run", "first");
    registry.RegisterFunction("Alpha", "Run", "second");
    registry.RegisterEvent("Alpha", "Ran", "first");
    registry.RegisterEvent("Alpha", "Ran", "second");

    const AppEntry& alpha = *registry.Find("Alpha");
    EXPECT_EQ(alpha.functions.at("Run").description, "second");
    EXPECT_EQ(alpha.events.at("Ran").description, "second");
    // Counts stored items, not calls: two registrations under one name leave one.
    EXPECT_EQ(registry.FunctionCount(), 1u);
    EXPECT_EQ(registry.EventCount(), 1u);
}

// No RegisterApp is called here; the first item creates the entry and the second joins it in the
// other map.
TEST(AppRegistry, FunctionAndEventOfTheSameNameAreSeparateItems)
{
    AppRegistry registry;
    registry.RegisterFunction("Alpha", "Share", "function");
    registry.RegisterEvent("Alpha", "Share", "event");

    const AppEntry& alpha = *registry.Find("Alpha");
    EXPECT_EQ(alpha.functions.at("Share").description, "function");
    EXPECT_EQ(alpha.events.at("Share").description, "event");
}

TEST(AppRegistry, ItemsBeforeTheApplicationCreateAnEntryThatRegisterAppCompletes)
{
    AppRegistry registry;
    registry.RegisterApp("Alpha", "Alpha.exe", "AlphaBusiness.dll");
    registry.RegisterEvent("Late", "Clicked", "clicked");

    // Kept and read again after RegisterApp below, so the test also requires that completing an
    // entry leaves it at the same address.
    const AppEntry* late = registry.Find("Late");
    ASSERT_NE(late, nullptr);
    // The default value, not a number that was handed out.
    EXPECT_EQ(late->index, 0);
    EXPECT_EQ(late->name, "");
    EXPECT_EQ(late->executable, "");
    EXPECT_EQ(late->businessName, "");
    EXPECT_EQ(late->library, "");
    // Until then it shares index 0 with the first application and sorts by name.
    EXPECT_EQ(registry.InRegistrationOrder().size(), 2u);
    EXPECT_EQ(registry.InRegistrationOrder()[0], registry.Find("Alpha"));

    // Receives 1 because the event registration above used up no number: Alpha took 0 and this is
    // the second RegisterApp call.
    registry.RegisterApp("Late", "Late.exe", "LateBusiness.dll");
    EXPECT_EQ(late->index, 1);
    EXPECT_EQ(late->name, "Late");
    EXPECT_EQ(late->executable, "Late.exe");
    EXPECT_EQ(late->businessName, "Business_Late");
    EXPECT_EQ(late->library, "LateBusiness.dll");
    EXPECT_EQ(late->events.at("Clicked").description, "clicked");
}

TEST(AppRegistry, NullTextsCountAsEmpty)
{
    AppRegistry registry;
    registry.RegisterApp("Alpha", nullptr, nullptr);
    registry.RegisterFunction("Alpha", nullptr, nullptr);
    // The null application name becomes the empty key, so the entry is found under "" further
    // down.
    registry.RegisterEvent(nullptr, "Ran", nullptr);

    const AppEntry& alpha = *registry.Find("Alpha");
    EXPECT_EQ(alpha.executable, "");
    EXPECT_EQ(alpha.library, "");
    EXPECT_EQ(alpha.functions.at("").description, "");
    ASSERT_NE(registry.Find(""), nullptr);
    EXPECT_EQ(registry.Find("")->events.at("Ran").description, "");
}

// The table makes twelve RegisterApp calls, so the second run gives each application its first
// index plus 12: Platform goes from 0 to 12, HealthChkApp from 11 to 23.
TEST(AppRegistry, TheTableRunTwiceReplacesEveryEntryWithNewIndexes)
{
    AppRegistry once;
    AppDict::RegisterAppTable(once);
    AppRegistry twice;
    AppDict::RegisterAppTable(twice);
    AppDict::RegisterAppTable(twice);

    EXPECT_EQ(twice.Apps().size(), 12u);
    EXPECT_EQ(twice.FunctionCount(), 106u);
    EXPECT_EQ(twice.EventCount(), 62u);
    // Adding the same 12 to each index leaves the order unchanged.
    EXPECT_EQ(NamesInOrder(twice), NamesInOrder(once));
    for (const auto& [name, entry] : once.Apps()) {
        SCOPED_TRACE(name);
        const AppEntry* again = twice.Find(name);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->index, entry.index + 12);
        EXPECT_EQ(again->executable, entry.executable);
        EXPECT_EQ(again->library, entry.library);
    }
}

TEST(AppRegistry, AFreshTableMatchesTheLoadedRegistry)
{
    AppRegistry fresh;
    AppDict::RegisterAppTable(fresh);
    const AppRegistry& loaded = AppRegistry::Instance();
    ASSERT_EQ(fresh.Apps().size(), loaded.Apps().size());
    for (const auto& [name, entry] : fresh.Apps()) {
        SCOPED_TRACE(name);
        const AppEntry* other = loaded.Find(name);
        ASSERT_NE(other, nullptr);
        // Equal indexes also show that the process-wide registry went through the table once; a
        // second run would have moved them up by 12.
        EXPECT_EQ(other->index, entry.index);
        EXPECT_EQ(other->businessName, entry.businessName);
        // Compares only the numbers of items, not their names or descriptions.
        EXPECT_EQ(other->functions.size(), entry.functions.size());
        EXPECT_EQ(other->events.size(), entry.events.size());
    }
}

} // namespace
