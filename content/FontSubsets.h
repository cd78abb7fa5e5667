#pragma once
// The fonts a match needs beyond the page's cut of the built-in face, cut (HarfBuzz's subsetter) to the
// characters of the match's texts, so that a phone downloads a few tens of kilobytes of font, not megabytes.
// The faces are those the text engine draws the texts with on this machine: the built-in face and the
// system's (fontconfig). `content publish` publishes them beside the match, listed in the catalog as Font
// assets that carry the match id; `content validate --fonts` tells what it would publish.
//
// So do the words of the system's Thai dictionary that a match's Thai texts hold (WordSubset): the browser
// has no dictionary, and breaks Thai lines between the words that come with the match, a few hundred bytes of
// them.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace pw {

struct FontSubset {
  std::string match;   // the match id
  std::string path;    // in the root: "m0/fonts/NotoSansArabic-Regular.ttf"
  std::string bytes;   // the cut font
  std::string source;  // the font file it was cut from
  std::size_t sourceBytes = 0;
  std::size_t characters = 0;  // how many it keeps
  std::vector<std::string> scripts;
};

struct WordSubset {
  std::string match;  // the match id
  std::string path;   // in the root: "th1/words/thai.txt"
  std::string text;   // the word list: one word a line
  std::size_t words = 0;
  std::string source;  // the dictionary it was taken from
  std::size_t sourceWords = 0;
};

// For every match of the root (a directory), in the order of its match ids and then of the faces' first use.
Result<std::vector<FontSubset>> MakeFontSubsets(const std::string& root);
// For every match of the root with Thai texts, in the order of its match ids; none where this machine has no
// Thai dictionary (a note then says which matches lose their word breaks).
Result<std::vector<WordSubset>> MakeWordSubsets(const std::string& root,
                                                std::vector<std::string>* notes = nullptr);

// A copy of the root (its files linked where the file system allows) with the subsets added as files and as
// Font assets of their matches ("m0/font/1", labelled "m0"), and the word lists as Words assets
// ("th1/words/1"), in a new folder under parent; returns the folder.
Result<std::string> StageRootWithFonts(const std::string& root, const std::vector<FontSubset>& subsets,
                                       const std::string& parent, const std::vector<WordSubset>& words = {});

// "m0/fonts/NotoSansArabic-Regular.ttf: Arabic, 41 characters, 9876 bytes (of 181234)".
std::string DescribeSubset(const FontSubset& subset);
// "th1/words/thai.txt: Thai, 85 words, 1620 bytes (of 25110 words in /usr/share/libthai/thbrk.tri)".
std::string DescribeSubset(const WordSubset& subset);

}  // namespace pw
