#include "platform/render/WordBreak.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "platform/core/Utf8.h"

namespace pw {

namespace {

// A Thai vowel or tone mark that sits on its consonant or follows it (mai han-akat, sara a, sara aa, sara am,
// lakkhangyao, maiyamok, paiyannoi and the marks above and below): no word starts with one.
bool NoBreakBefore(char32_t cp) {
  return cp == 0x0E2F || cp == 0x0E30 || cp == 0x0E31 || cp == 0x0E32 || cp == 0x0E33 ||
         (cp >= 0x0E34 && cp <= 0x0E3A) || cp == 0x0E45 || cp == 0x0E46 || (cp >= 0x0E47 && cp <= 0x0E4E);
}

// Maiyamok (repeat the word before) and paiyannoi (the word before is cut short) belong to the word before
// them.
bool EndsAWord(char32_t cp) {
  return cp == 0x0E46 || cp == 0x0E2F;
}

// A vowel written before its consonant (sara e, ae, o, ai maimuan, ai maimalai): no word ends with one.
bool NoBreakAfter(char32_t cp) {
  return cp >= 0x0E40 && cp <= 0x0E44;
}

std::string CodePointText(char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (auto v = static_cast<std::uint32_t>(cp); v != 0 || hex.size() < 4; v >>= 4)
    hex.insert(hex.begin(), kHex[v & 15]);
  return "U+" + hex;
}

// How a cut of a run is judged: the letters in no word, then the words (fewer is better in both).
struct Cost {
  std::size_t unknown = std::numeric_limits<std::size_t>::max();
  std::size_t words = 0;
  bool operator<(const Cost& o) const { return unknown != o.unknown ? unknown < o.unknown : words < o.words; }
};

// The places a run of Thai letters is cut at, by maximal matching over the lists: for each k returned, run[k
// - 1] ends one word of the lists and run[k] starts another. Letters in no word (a name, mostly) stay with
// the words on either side of them, which a break would otherwise cut out of it ("ณัฐ" of ณัฐพล, where พล is a
// word).
std::vector<std::size_t> CutRun(std::span<const char32_t> run, std::span<const WordList* const> lists) {
  const std::size_t m = run.size();
  auto mayCut = [&](std::size_t k) {
    return k == 0 || k == m || (!NoBreakBefore(run[k]) && !NoBreakAfter(run[k - 1]));
  };
  // best[k][s]: the best cut of run[0, k) whose last piece is a word (s = 0; also the empty start) or letters
  // in no word (s = 1); back[k][s] is where that last piece starts and the state before it.
  struct Step {
    std::size_t from = 0;
    int state = 0;
  };
  std::vector<std::array<Cost, 2>> best(m + 1);
  std::vector<std::array<Step, 2>> back(m + 1);
  best[0][0] = Cost{0, 0};
  std::vector<std::size_t> lengths;
  for (std::size_t k = 0; k < m; ++k) {
    if (!mayCut(k)) continue;
    lengths.clear();
    for (const WordList* list : lists) list->Prefixes(run.subspan(k), lengths);
    std::size_t next = k + 1;  // the next place a piece of no word may end
    while (!mayCut(next)) ++next;
    for (int s = 0; s < 2; ++s) {
      const Cost here = best[k][static_cast<std::size_t>(s)];
      if (here.unknown == std::numeric_limits<std::size_t>::max()) continue;
      auto relax = [&](std::size_t to, int state, Cost cost) {
        if (cost < best[to][static_cast<std::size_t>(state)]) {
          best[to][static_cast<std::size_t>(state)] = cost;
          back[to][static_cast<std::size_t>(state)] = {k, s};
        }
      };
      for (std::size_t length : lengths) {
        std::size_t end = k + length;
        while (end < m && EndsAWord(run[end])) ++end;
        if (mayCut(end)) relax(end, 0, Cost{here.unknown, here.words + 1});
      }
      // Letters in no word join those before them into one piece.
      relax(next, 1, Cost{here.unknown + (next - k), here.words + (s == 1 ? 0 : 1)});
    }
  }
  int state = best[m][1] < best[m][0] ? 1 : 0;
  std::vector<std::size_t> cuts;
  int after = -1;  // the state of the piece after the place k
  for (std::size_t k = m; k > 0;) {
    const Step step = back[k][static_cast<std::size_t>(state)];
    if (k < m && state == 0 && after == 0) cuts.push_back(k);
    after = state;
    k = step.from;
    state = step.state;
  }
  std::reverse(cuts.begin(), cuts.end());
  return cuts;
}

}  // namespace

bool IsThaiLetter(char32_t cp) {
  return (cp >= 0x0E01 && cp <= 0x0E3A) || (cp >= 0x0E40 && cp <= 0x0E4E);
}

WordList::WordList(std::vector<std::u32string> words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  _starts.reserve(words.size() + 1);
  _starts.push_back(0);
  for (const std::u32string& word : words) {
    _pool.insert(_pool.end(), word.begin(), word.end());
    _starts.push_back(static_cast<std::uint32_t>(_pool.size()));
  }
}

Result<WordList> WordList::Parse(std::string_view utf8, std::size_t* faultLine) {
  using R = Result<WordList>;
  WordList words;
  words._starts.push_back(0);
  std::size_t line = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    ++line;
    std::size_t end = utf8.find('\n', at);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view text = utf8.substr(at, end - at);
    at = end + 1;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::string where = "line " + std::to_string(line) + ": ";
    if (faultLine != nullptr) *faultLine = line;
    if (text.empty()) return R::Fail(where + "empty (one word a line)");
    const std::vector<char32_t> word = DecodeUtf8(text);
    for (char32_t cp : word) {
      if (cp == 0xFFFD) return R::Fail(where + "not UTF-8");
      if (!IsThaiLetter(cp)) return R::Fail(where + CodePointText(cp) + " is not a Thai letter");
    }
    if (word.size() > kMaxWordLength)
      return R::Fail(where + "a word of " + std::to_string(word.size()) + " characters; at most " +
                     std::to_string(kMaxWordLength));
    if (words.Size() == kMaxWords) return R::Fail("more than " + std::to_string(kMaxWords) + " words");
    // Sorted, so that a word is looked up by halving the list; the list is the publisher's, which sorts it.
    if (words.Size() > 0 && !(words.Word(words.Size() - 1) < std::u32string_view(word.data(), word.size())))
      return R::Fail(where +
                     "not after the word before it (the words are in the order of their code points, "
                     "each once)");
    words._pool.insert(words._pool.end(), word.begin(), word.end());
    words._starts.push_back(static_cast<std::uint32_t>(words._pool.size()));
  }
  return words;
}

bool WordList::Contains(std::u32string_view word) const {
  std::vector<std::size_t> lengths;
  Prefixes(std::span<const char32_t>(word.data(), word.size()), lengths);
  return !lengths.empty() && lengths.back() == word.size();
}

void WordList::Prefixes(std::span<const char32_t> text, std::vector<std::size_t>& lengths) const {
  // [lo, hi) are the words that start with text[0, d); being sorted, the one that is text[0, d) is first.
  std::size_t lo = 0;
  std::size_t hi = Size();
  auto firstWhere = [&](std::size_t from, std::size_t to, auto pred) {  // pred holds, then not
    while (from < to) {
      const std::size_t mid = from + (to - from) / 2;
      if (pred(Word(mid))) {
        from = mid + 1;
      } else {
        to = mid;
      }
    }
    return from;
  };
  for (std::size_t d = 0; lo < hi; ++d) {
    if (Word(lo).size() == d) {
      if (d > 0) lengths.push_back(d);
      ++lo;
    }
    if (d == text.size() || d == kMaxWordLength) break;
    const char32_t c = text[d];
    lo = firstWhere(lo, hi, [&](std::u32string_view w) { return w[d] < c; });
    hi = firstWhere(lo, hi, [&](std::u32string_view w) { return w[d] == c; });
  }
}

std::vector<std::u32string> WordList::WordsIn(std::span<const char32_t> text) const {
  std::set<std::u32string> found;
  std::vector<std::size_t> lengths;
  for (std::size_t k = 0; k < text.size(); ++k) {
    lengths.clear();
    Prefixes(text.subspan(k), lengths);
    for (std::size_t length : lengths) found.emplace(text.data() + k, length);
  }
  return {found.begin(), found.end()};
}

std::string WordList::Text() const {
  std::string out;
  for (std::size_t k = 0; k < Size(); ++k) {
    for (char32_t cp : Word(k)) {
      // Thai letters are three bytes of UTF-8.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    out += '\n';
  }
  return out;
}

void BreakThaiWords(std::span<const char32_t> text, std::span<const WordList* const> lists,
                    std::span<LineBreak> breaks) {
  if (lists.empty()) return;
  for (std::size_t start = 0; start < text.size();) {
    if (!IsThaiLetter(text[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && IsThaiLetter(text[end])) ++end;
    for (std::size_t cut : CutRun(text.subspan(start, end - start), lists))
      if (breaks[start + cut - 1] == LineBreak::None) breaks[start + cut - 1] = LineBreak::Allowed;
    start = end;
  }
}

}  // namespace pw
