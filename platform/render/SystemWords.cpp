// The system's Thai dictionary: libthai's word list (Debian's libthai-data), a double-array trie that
// libdatrie reads. The browser has none: its words come with the content.
#include "platform/render/WordBreak.h"

#include <algorithm>

#ifdef PW_THAI_DICTIONARY
#include <datrie/trie.h>
#endif

namespace pw {

#ifdef PW_THAI_DICTIONARY

std::string SystemThaiWordsPath() {
  return PW_THAI_DICTIONARY;
}

std::shared_ptr<const WordList> SystemThaiWords() {
  static const std::shared_ptr<const WordList> kWords = []() -> std::shared_ptr<const WordList> {
    Trie* trie = trie_new_from_file(PW_THAI_DICTIONARY);
    if (trie == nullptr) return nullptr;
    std::vector<std::u32string> words;
    trie_enumerate(
        trie,
        [](const AlphaChar* key, TrieData /*data*/, void* user) -> Bool {
          std::u32string word;
          for (const AlphaChar* c = key; *c != 0; ++c) word += static_cast<char32_t>(*c);
          // What a word list may hold; the dictionary holds nothing else, but a word of another kind is
          // passed over rather than trusted.
          if (!word.empty() && word.size() <= WordList::kMaxWordLength &&
              std::all_of(word.begin(), word.end(), IsThaiLetter))
            static_cast<std::vector<std::u32string>*>(user)->push_back(std::move(word));
          return DA_TRUE;
        },
        &words);
    trie_free(trie);
    if (words.empty()) return nullptr;
    return std::make_shared<const WordList>(std::move(words));
  }();
  return kWords;
}

#else

std::string SystemThaiWordsPath() {
  return {};
}

std::shared_ptr<const WordList> SystemThaiWords() {
  return nullptr;
}

#endif

}  // namespace pw
