#pragma once
// The nearest of a few known words to one that was not recognised, for a "did you mean" in an error text.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pw {

// The known word that `word` most likely misspells: the one equal to it but for ASCII case, else the one
// within the fewest edits (a letter added, dropped, changed, or two swapped), none for words of one or two
// letters, at most one edit for words of three or four and two for longer ones. None when nothing is that
// near, or when `word` is known.
std::optional<std::string> ClosestWord(std::string_view word, std::span<const std::string_view> known);

}  // namespace pw
