/*
 * Checks when Console decides for colour and what it then wraps around a text.
 */
#include "devkit/common/Console.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::Console;

TEST(Console, ColourOnlyOnATerminalWithoutNoColor)
{
    struct Case
    {
        bool terminal;
        const char* noColor;
        bool wanted;
    };
    // An empty value counts like an unset one, while "0" turns colour off just as "1" does: the
    // content does not matter.
    const Case cases[] = {{true, nullptr, true}, {true, "", true},        {true, "1", false},
                          {true, "0", false},    {false, nullptr, false}, {false, "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Console::Wanted(c.terminal, c.noColor), c.wanted)
            << c.terminal << " " << (c.noColor ? c.noColor : "(unset)");
}

TEST(Console, PaintsOnlyWhenColoured)
{
    EXPECT_EQ(Console(true).Paint("Failure", Console::Colour::Red), "\x1b[31mFailure\x1b[0m");
    // Empty text stays empty, without a stray pair of escape codes.
    EXPECT_EQ(Console(true).Paint("", Console::Colour::Red), "");
    EXPECT_EQ(Console(false).Paint("Failure", Console::Colour::Red), "Failure");
}

} // namespace
