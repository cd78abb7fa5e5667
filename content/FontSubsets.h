#pragma once
// The fonts a match needs beyond the page's cut of the built-in face, cut (HarfBuzz's subsetter) to the
// characters of the match's texts, so that a phone downloads a few tens of kilobytes of font, not megabytes.
// The faces are those the text engine draws the texts with on this machine: the built-in face and the system's
// (fontconfig). `content publish` publishes them beside the match, listed in the catalog as Font assets that
// carry the match id; `content validate --fonts` tells what it would publish.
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

// For every match of the root (a directory), in the order of its match ids and then of the faces' first use.
Result<std::vector<FontSubset>> MakeFontSubsets(const std::string& root);

// A copy of the root (its files linked where the file system allows) with the subsets added as files and as
// Font assets of their matches ("m0/font/1", labelled "m0"), in a new folder under parent; returns the folder.
Result<std::string> StageRootWithFonts(const std::string& root, const std::vector<FontSubset>& subsets,
                                       const std::string& parent);

// "m0/fonts/NotoSansArabic-Regular.ttf: Arabic, 41 characters, 9876 bytes (of 181234)".
std::string DescribeSubset(const FontSubset& subset);

}  // namespace pw
