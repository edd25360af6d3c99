/*
 * Compares a word with known candidates by edit distance and offers the nearest within a
 * length-dependent limit; Distance fills a table row by row, and Closest keeps the smallest
 * result.
 */
#include "devkit/common/Suggestion.h"

#include <algorithm>
#include <cctype>

namespace RurazeDevkit {

namespace {

char Folded(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::size_t Suggestion::Distance(std::string_view a, std::string_view b)
{
    // Optimal string alignment distance over three rows.
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // At row i, current is being filled, previous is row i - 1 and before is row i - 2, which a
    // swap of neighbours looks back to: "sned" to "send" costs 1.
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = Folded(a[i - 1]) == Folded(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) &&
                Folded(a[i - 2]) == Folded(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After both swaps previous holds the row just filled; current holds a stale one that the
        // next pass overwrites.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

std::optional<std::string> Suggestion::Closest(std::string_view word,
                                               const std::vector<std::string>& candidates)
{
    const std::size_t allowed = std::clamp<std::size_t>(word.size() / 3, 1, 3);
    std::optional<std::string> best;
    // One above the limit, so the strict comparison below enforces the limit and keeps the earlier
    // of two ties. Five letters allow 1 slip, seven 2, twelve 3.
    std::size_t bestDistance = allowed + 1;
    for (const auto& candidate : candidates) {
        const std::size_t distance = Distance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string Suggestion::DidYouMean(std::string_view word, const std::vector<std::string>& candidates)
{
    auto closest = Closest(word, candidates);
    return closest ? "; did you mean '" + *closest + "'?" : std::string();
}

} // namespace RurazeDevkit
