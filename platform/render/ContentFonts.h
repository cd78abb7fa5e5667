#pragma once
// The fonts that came with the content, in the order they arrived: a world service that the content's font
// loader fills, and that every text engine drawing the world adds to its chain of faces (the scene renderer, as
// it draws). Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace pw {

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

 private:
  std::vector<Entry> _fonts;
};

}  // namespace pw
