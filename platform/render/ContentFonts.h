#pragma once
// The fonts and the word lists that came with the content, in the order they arrived: a world service that
// the content's font loader fills, and that every text engine drawing the world adds to its chain of faces
// and to the words Thai breaks between (the scene renderer, as it draws). Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace pw {

class WordList;

class ContentFonts {
 public:
  struct Entry {
    std::string name;  // the font's file in the content root, for errors
    std::shared_ptr<const std::string> bytes;
  };
  void Add(std::string name, std::shared_ptr<const std::string> bytes) {
    _fonts.push_back({std::move(name), std::move(bytes)});
  }
  const std::vector<Entry>& Fonts() const { return _fonts; }

  void AddWords(std::shared_ptr<const WordList> words) { _words.push_back(std::move(words)); }
  const std::vector<std::shared_ptr<const WordList>>& Words() const { return _words; }

 private:
  std::vector<Entry> _fonts;
  std::vector<std::shared_ptr<const WordList>> _words;
};

}  // namespace pw
