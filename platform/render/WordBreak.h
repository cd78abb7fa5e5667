#pragma once
// Breaking Thai between its words. Thai writes no spaces between words, so the line-breaking rules leave its
// letters together (class SA); a line may break between two words only where a dictionary tells where the
// words are. The dictionary is a WordList: natively the system's (libthai's word list, read with libdatrie),
// in the browser the words a match's texts hold, published beside the match. Each run of Thai letters is cut
// into the dictionary's words by maximal matching: of all the ways to cut it, the one that leaves the fewest
// letters in no word, then the one with the fewest words. A line may break between two words of the
// dictionary only: letters in no word (a name, mostly) stay with the words on either side. Lao, Khmer and
// Myanmar have no dictionary here: they break at their spaces and, in a word wider than the line, between
// clusters. Pure but for SystemThaiWords; any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/render/LineBreak.h"

namespace pw {

// A Thai letter, vowel or tone mark: the Thai characters the line-breaking rules class SA (not the digits and
// the punctuation, which have classes of their own).
bool IsThaiLetter(char32_t cp);

// A set of words, each of Thai letters.
class WordList {
 public:
  static constexpr std::size_t kMaxWordLength = 64;  // characters
  static constexpr std::size_t kMaxWords = 1'000'000;

  WordList() = default;
  // Sorted, repeats dropped; the words must be what Parse takes.
  explicit WordList(std::vector<std::u32string> words);

  // One word a line in UTF-8 ("\n" or "\r\n"; the last line end may be left out), each of 1 to kMaxWordLength
  // Thai letters, in the order of their code points and each once (as Text writes them). Any other line
  // refuses the whole list, naming the line ("line 3: U+0041 is not a Thai letter").
  // faultLine, where given, gets the line a refusal names.
  static Result<WordList> Parse(std::string_view utf8, std::size_t* faultLine = nullptr);

  std::size_t Size() const { return _starts.empty() ? 0 : _starts.size() - 1; }
  bool Contains(std::u32string_view word) const;
  // The lengths of the words that text starts with, shortest first, added to lengths.
  void Prefixes(std::span<const char32_t> text, std::vector<std::size_t>& lengths) const;
  // The words of this list that occur anywhere in text: all that breaking text needs of the list.
  std::vector<std::u32string> WordsIn(std::span<const char32_t> text) const;
  // One word a line, sorted, each line ending in "\n": what Parse reads.
  std::string Text() const;

 private:
  std::u32string_view Word(std::size_t k) const {
    return {_pool.data() + _starts[k], _starts[k + 1] - _starts[k]};
  }
  std::vector<char32_t> _pool;         // the words one after another, in order
  std::vector<std::uint32_t> _starts;  // word k is _pool[_starts[k], _starts[k + 1])
};

// Allows a break between the words of each run of Thai letters in text, as the lists know them together:
// breaks is what LineBreaks gives for text (breaks[i] tells about a break after character i).
void BreakThaiWords(std::span<const char32_t> text, std::span<const WordList* const> lists,
                    std::span<LineBreak> breaks);

// The system's Thai dictionary, read once for the process when first asked for; nullptr where the build or
// the machine has none (the browser; a machine without libthai-data).
std::shared_ptr<const WordList> SystemThaiWords();
// Where the system's Thai dictionary is read from ("" where the build has none).
std::string SystemThaiWordsPath();

}  // namespace pw
