/*
 * Replaces an argument, in place, with the text it stands for: standard input, a file's contents
 * or the argument itself.
 */
#include "devkit/cli/Command.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace RurazeDevkit {

namespace {

// Removes every trailing line end, so "hi\r\n\n" becomes "hi"; spaces and inner line ends stay.
void TrimLineEnds(std::string& text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
}

} // namespace

bool Command::ReadArgument(std::string& value, const std::string& what, std::string* error)
{
    // Standard input runs dry after one reading.
    static bool inputTaken = false;
    if (value == "-") {
        if (inputTaken) {
            *error = what + " is '-', but standard input was read for another argument already";
            return false;
        }
        // The flag is static, so it holds across all arguments and calls in the process.
        inputTaken = true;
        value.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        TrimLineEnds(value);
        return true;
    }
    // A lone "@" names no file and is kept as ordinary text.
    if (value.size() > 1 && value.front() == '@') {
        const std::string path = value.substr(1);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = what + " names the file '" + path + "', which cannot be read";
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        value = text.str();
        TrimLineEnds(value);
    }
    return true;
}

} // namespace RurazeDevkit
