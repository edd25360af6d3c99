// "Did you mean ...?": the closest of a few known words to a mistyped one,
// by edit distance, for the tools' messages about unknown commands, options,
// members and names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RurazeDevkit {

class Suggestion
{
public:
    // Insertions, deletions, substitutions and swaps of two neighbours, each
    // counting one; letters compared without case.
    static std::size_t Distance(std::string_view a, std::string_view b);

    // The candidate closest to `word` when it is close enough to be a typing
    // slip (at most a third of the word's letters, at least one, at most
    // three); nothing otherwise. The first of equally close ones wins.
    static std::optional<std::string> Closest(std::string_view word,
                                              const std::vector<std::string>& candidates);

    // "; did you mean 'X'?" for Closest, or "".
    static std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates);
};

} // namespace RurazeDevkit
