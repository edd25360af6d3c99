/*
 * Checks the advice given on a request before it is sent: whether its names look right, and
 * whether the receiver would know what it is asked. Names are judged on the draft and yield a
 * refusal or warnings; calls are judged on the built package, so those drafts pass through
 * RequestBuilder first. Both tables look for part of a message, with a separate branch for rows
 * that must give none. The last test compares the kit's list of actions with those found by
 * pattern in the plug-in's source.
 */
#include "devkit/client/RequestCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using RurazeDevkit::RequestBuilder;
using RurazeDevkit::RequestCheck;
using RurazeDevkit::RequestDraft;

struct NameCase
{
    const char* as;
    const char* to;
    // When true, the names are taken as given: the last row of the table repeats a misspelling
    // that is refused elsewhere and gets no complaint.
    bool exact;
    const char* refusal; // a part of the reason, or "" when the names pass
    const char* warning; // a part of the one warning, or "" for none
};

class NameRules : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(NameRules, RefuseSlipsAndWarnOfNamesLikeNone)
{
    const NameCase& c = GetParam();
    RequestCheck::NameVerdict verdict = RequestCheck::Names({c.as, c.to, "event", "Ping", "", 5}, c.exact);
    // An empty text is found inside any other, so a search could not prove that there is no
    // refusal; this branch compares for equality instead.
    if (*c.refusal == '\0')
        EXPECT_EQ(verdict.refusal, "");
    else
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
    if (*c.warning == '\0') {
        // Calling front() here is sound although the list should be empty, because gtest evaluates
        // the streamed message only when the check fails.
        EXPECT_TRUE(verdict.warnings.empty()) << verdict.warnings.front();
    } else {
        // ASSERT, not EXPECT: the next line reads front(), which needs an element.
        ASSERT_EQ(verdict.warnings.size(), 1u);
        EXPECT_NE(verdict.warnings.front().find(c.warning), std::string::npos) << verdict.warnings.front();
    }
}

// A near miss is refused with a suggestion, and a difference in case counts as one ("platform"). A
// name close to none, such as "Xyzzy", is only warned of and still sent. With the prefix,
// "Business_Platfrom" is matched by its bare part, so the suggestion is 'Platform'.
INSTANTIATE_TEST_SUITE_P(
    Table, NameRules,
    ::testing::Values(NameCase{"Platform", "RUrazeApp", false, "", ""},
                      NameCase{"Business_Platform", "Business_RUrazeApp", false, "", ""},
                      NameCase{"Platform", "All", false, "", ""},
                      NameCase{"Platfrom", "RUrazeApp", false,
                               "--as 'Platfrom' is no application of the registry; did you mean 'Platform'?",
                               ""},
                      NameCase{"Business_Platfrom", "RUrazeApp", false, "did you mean 'Platform'?", ""},
                      NameCase{"platform", "RUrazeApp", false, "did you mean 'Platform'?", ""},
                      NameCase{"Platform", "MeetngApp", false, "--to 'MeetngApp'", ""},
                      NameCase{"Platform", "Business_All", false, "--to 'Business_All'", ""},
                      NameCase{"Platform", "all", false, "did you mean 'All'?", ""},
                      NameCase{"Platform", "Xyzzy", false, "",
                               "--to 'Xyzzy' is no application of the registry; sent as it is"},
                      NameCase{"TestApp", "MeetingApp", false, "", "--as 'TestApp' is no application"},
                      NameCase{"Platfrom", "Nobody", true, "", ""}));

// Builds through the real builder so that the checks see the "Receiver" after the kind's rules,
// not the name typed in the draft.
Json::Value Request(const RequestDraft& draft)
{
    std::string error;
    auto package = RequestBuilder::Build(draft, &error);
    EXPECT_TRUE(package) << error;
    return package ? package->Value() : Json::Value();
}

struct WarningCase
{
    RequestDraft draft;
    const char* warning; // a part of the one warning, or "" for none
};

TEST(RequestCheck, WarnsOfCallsThatCannotBeMeant)
{
    // The receiver rules explain the self-addressed row: an event from Business_RUrazeApp to
    // RUrazeApp is built for Business_RUrazeApp, the sender itself. The same event from RUrazeApp
    // has two different ends and passes, as does the ability, whose receiver keeps its bare name.
    // MeetingApp may be sent any action word without a warning.
    const WarningCase cases[] = {
        {{"Business_Platform", "RUrazeApp", "event", "InitQuery", "", 5}, ""},
        {{"Business_Platform", "RUrazeApp", "event", "WindowShowed", "", 5}, ""},
        {{"Business_Platform", "RUrazeApp", "event", "InitQeury", "", 5},
         "the plug-in knows no action 'InitQeury'; did you mean 'InitQuery'?"},
        {{"Business_Platform", "RUrazeApp", "event", "{\"Action\":\"Nothing\"}", "", 5},
         "knows no action 'Nothing'; it answers Success with a null parameter"},
        {{"Business_Platform", "MeetingApp", "event", "Anything", "", 5}, ""},
        {{"Business_Platform", "RUrazeApp", "query", "RUrazeVersion", "", 5}, ""},
        {{"Business_Platform", "RUrazeApp", "query", "Version", "", 5},
         "answers only the query 'RUrazeVersion', not 'Version'"},
        {{"Business_RUrazeApp", "RUrazeApp", "event", "WindowShowed", "", 5},
         "from Business_RUrazeApp to itself; to speak as the application RUrazeApp to its plug-in, add "
         "--exact"},
        {{"RUrazeApp", "RUrazeApp", "event", "WindowShowed", "", 5}, ""},
        {{"Business_RUrazeApp", "RUrazeApp", "ability", "GetVersion", "", 5}, ""},
        {{"Business_RUrazeApp", "RUrazeApp", "ability", "GetVersoin", "", 5},
         "RUrazeApp offers no function 'GetVersoin'; did you mean 'GetVersion'?"},
    };
    for (const WarningCase& c : cases) {
        std::vector<std::string> warnings = RequestCheck::Warnings(Request(c.draft));
        if (*c.warning == '\0') {
            EXPECT_TRUE(warnings.empty()) << c.draft.content << ": " << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.draft.content;
        EXPECT_NE(warnings.front().find(c.warning), std::string::npos) << warnings.front();
    }
}

// The kit keeps its own list of the plug-in's actions (it never links the
// plug-in); it must name exactly what the plug-in's source acts on.
TEST(RequestCheck, KnowsTheActionsThePluginActsOn)
{
    std::ifstream file(DEVKIT_TEST_PLUGIN_SOURCE);
    ASSERT_TRUE(file) << DEVKIT_TEST_PLUGIN_SOURCE;
    std::stringstream text;
    text << file.rdbuf();
    // Kept in a named string because the regex iterators below point into it; a temporary would be
    // gone before they were used.
    const std::string source = text.str();
    std::vector<std::string> inSource;
    // Two forms of handler entry are recognised, and group 1 captures the action's name in both.
    // The "re" delimiter is needed because this pattern contains a parenthesis followed by a
    // quote, which would end a plain raw string. A handler registered in another form would need a
    // pattern of its own.
    const std::regex entry(R"re(\{"(\w+)", &Self::)re");
    const std::regex stored(R"re(SetEventProcess\(AppDict::EVENT_RUrazeApp_(\w+),)re");
    for (const std::regex& pattern : {entry, stored})
        for (std::sregex_iterator it(source.begin(), source.end(), pattern), end; it != end; ++it)
            inSource.push_back((*it)[1]);
    std::vector<std::string> known = RequestCheck::PluginEvents();
    // Sorting makes the order irrelevant, but duplicates still count: a name matched twice in the
    // source would have to be listed twice.
    std::sort(inSource.begin(), inSource.end());
    std::sort(known.begin(), known.end());
    // Keeps two empty lists from passing as equal if the patterns stop matching.
    EXPECT_GT(inSource.size(), 30u);
    EXPECT_EQ(known, inSource);
}

} // namespace
