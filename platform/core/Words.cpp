#include "platform/core/Words.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace pw {
namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameButCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Edits from a to b (optimal string alignment: insert, delete, substitute, swap two neighbours), or more
// than `most` as soon as it is sure to be.
std::size_t Edits(std::string_view a, std::string_view b, std::size_t most) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  if ((n > m ? n - m : m - n) > most) return most + 1;
  std::vector<std::size_t> before(m + 1), row(m + 1), next(m + 1);
  for (std::size_t j = 0; j <= m; ++j) row[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    next[0] = i;
    std::size_t best = next[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + cost});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        next[j] = std::min(next[j], before[j - 2] + 1);
      best = std::min(best, next[j]);
    }
    if (best > most) return most + 1;
    before.swap(row);
    row.swap(next);
  }
  return row[m];
}

}  // namespace

std::optional<std::string> ClosestWord(std::string_view word, std::span<const std::string_view> known) {
  if (std::find(known.begin(), known.end(), word) != known.end()) return std::nullopt;
  for (std::string_view candidate : known)
    if (SameButCase(word, candidate)) return std::string(candidate);
  // A word of one or two letters is as near to every other short word: nothing is suggested for it.
  const std::size_t most = word.size() <= 2 ? 0 : word.size() <= 4 ? 1 : 2;
  std::optional<std::string> nearest;
  std::size_t nearestEdits = most + 1;
  for (std::string_view candidate : known) {
    const std::size_t edits = Edits(word, candidate, most);
    if (edits < nearestEdits) {
      nearestEdits = edits;
      nearest = std::string(candidate);
    }
  }
  return nearest;
}

}  // namespace pw
