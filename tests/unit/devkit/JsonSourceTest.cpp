/*
 * Pins down how JSON input errors are reported to a user: where a fault is, how it is shown and
 * which word may have been meant. JsonSource keeps the name and text of a file; Parse fills a
 * Json::Value, KeyOffset leads from a value in that tree back to its name in the text, and Locate
 * and Diagnostic turn such an offset into a line, a column and a caret. Parse therefore has to
 * succeed before offsets of members can be asked for. Suggestion stands apart and works on plain
 * word lists.
 */
#include "devkit/common/JsonSource.h"
#include "devkit/common/Suggestion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using RurazeDevkit::JsonSource;
using RurazeDevkit::Suggestion;

TEST(JsonSource, PositionsCountLinesAndCharacters)
{
    // "é" is two bytes and one column.
    JsonSource source("f.json", "{\n  \"caf\xC3\xA9\": 1,\n\t\"b\": [true]\n}");
    struct Case
    {
        std::ptrdiff_t offset;
        std::size_t line, column;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{2, 2, 1}, Case{4, 2, 3}, Case{11, 2, 9}, Case{15, 2, 13},
                          Case{16, 3, 1}, Case{17, 3, 2}}) {
        auto at = source.Locate(c.offset);
        EXPECT_EQ(at.line, c.line) << c.offset;
        EXPECT_EQ(at.column, c.column) << c.offset;
    }
}

TEST(JsonSource, MembersAreFoundByTheirNamesAndShownWithACaret)
{
    const std::string text = "{\n  \"peers\": [],\n\t\"say \\\"hi\\\"\" :  {\"x\": 2}\n}";
    JsonSource source("room.json", text);
    Json::Value root;
    std::string error;
    ASSERT_TRUE(source.Parse(root, &error)) << error;
    // The value is passed, but the offset is that of the opening quote of its name.
    EXPECT_EQ(source.KeyOffset(root["peers"]), static_cast<std::ptrdiff_t>(text.find("\"peers\"")));
    // The name is looked up decoded while the text holds it with backslashes, so searching the
    // text for the decoded name would not find it.
    EXPECT_EQ(source.KeyOffset(root["say \"hi\""]), static_cast<std::ptrdiff_t>(text.find("\"say")));
    EXPECT_EQ(source.KeyOffset(root["say \"hi\""]["x"]), static_cast<std::ptrdiff_t>(text.find("\"x\"")));
    // The caret line copies the tab, so the caret stands under the spot.
    EXPECT_EQ(
        source.Diagnostic(source.KeyOffset(root["say \"hi\""]["x"]), "no x here"),
        "room.json:3:19: no x here\n  3 | \t\"say \\\"hi\\\"\" :  {\"x\": 2}\n    | \t                 ^");
}

TEST(JsonSource, ASyntaxErrorIsLocatedWithoutTheText)
{
    struct Case
    {
        const char* text;
        const char* start;
    };
    // The first error is put at "b", where the comma was due. The second is one past the sixth and
    // last character, hence column 7. The third shows that text after a complete value is refused.
    const Case cases[] = {
        {"{\n  \"a\": 1\n  \"b\": 2\n}", "j.json:3:3: not valid JSON: Missing ','"},
        {"[1, 2,", "j.json:1:7: not valid JSON:"},
        {"{} {}", "j.json:1:4: not valid JSON:"},
    };
    for (const Case& c : cases) {
        Json::Value root;
        std::string error;
        EXPECT_FALSE(JsonSource("j.json", c.text).Parse(root, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        // Two line feeds make three lines: the message, the source line and the caret line, with
        // no line feed at the end.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
    }
}

TEST(JsonSource, AMemberGivenTwiceIsRefusedWhereItComesAgain)
{
    const std::string text = "{\n  \"a\": 1,\n  \"b\": {\"c\": 1, \"c\": 2}\n}";
    Json::Value root;
    std::string error;
    EXPECT_FALSE(JsonSource("j.json", text).Parse(root, &error));
    // Column 17 is the opening quote of the second "c"; the first stands at column 9.
    EXPECT_EQ(error.rfind("j.json:3:17: ", 0), 0u) << error;
    EXPECT_NE(error.find("'c' is given twice"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
    // The same name in two objects is no repetition.
    EXPECT_TRUE(JsonSource("j.json", "{\"a\": {\"c\": 1}, \"b\": {\"c\": 2}}").Parse(root, &error)) << error;
}

TEST(JsonSource, WhatCannotBeReadSaysWhy)
{
    const std::string folder = ::testing::TempDir();
    struct Case
    {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{folder, "is a folder, not a file"},
                          Case{folder + "/no-such-scenario.json", "does not exist"}}) {
        std::string error;
        EXPECT_FALSE(JsonSource::Read(c.path, &error)) << c.path;
        EXPECT_EQ(error.rfind("cannot read '" + c.path + "': ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Suggestion, OffersTheClosestWordOfASlipOnly)
{
    // The capitals matter: "request" is one replaced letter away from "Request".
    const std::vector<std::string> words = {"send",   "demo",     "monitor", "render",
                                            "replay", "Response", "Request"};
    struct Case
    {
        const char* typed;
        const char* offered; // "" for none
    };
    // The slips are swapped neighbours, a letter left out or a wrong case. The last three have no
    // word close enough; "s" shows that a single letter is too little to guess from.
    for (const Case& c : {Case{"sned", "send"}, Case{"dmeo", "demo"}, Case{"monitr", "monitor"},
                          Case{"Reponse", "Response"}, Case{"request", "Request"}, Case{"replya", "replay"},
                          Case{"xyz", ""}, Case{"shout", ""}, Case{"s", ""}}) {
        auto offered = Suggestion::Closest(c.typed, words);
        EXPECT_EQ(offered.value_or(""), c.offered) << c.typed;
    }
    // Swapped neighbours count as one edit; with only insertions, removals and replacements it
    // would be 2.
    EXPECT_EQ(Suggestion::Distance("ab", "ba"), 1u);
    // Two letters replaced (k by s, e by i) and a g added.
    EXPECT_EQ(Suggestion::Distance("kitten", "sitting"), 3u);
    // The text starts with "; " so that it can be appended to an error message, and it is empty
    // when there is nothing to offer, so appending needs no check.
    EXPECT_EQ(Suggestion::DidYouMean("sned", words), "; did you mean 'send'?");
    EXPECT_EQ(Suggestion::DidYouMean("xyz", words), "");
}

} // namespace
