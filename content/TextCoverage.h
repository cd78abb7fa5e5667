#pragma once
// The texts of a match that the program draws, and whether fonts cover them: `content validate` names every
// text with a character no font covers, and `content publish` cuts the fonts a match needs to its characters.
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Catalog.h"
#include "platform/render/Font.h"

namespace pw {

// One drawn text of a record: a hotspot's title and subtitle, the final card's title and content, a player's
// name.
struct ContentText {
  std::string file;   // the record's file in the content root
  std::string field;  // "title"
  std::string text;
  std::vector<std::string> matches;  // the ids of the matches whose assets name the record
};

// The drawn texts of one record of the given type, from its JSON (nothing for other types, bad JSON or a text
// over its field's bound: the record's reader tells what is wrong with it).
std::vector<ContentText> TextsOfRecord(std::string_view type, const std::string& file,
                                       const std::string& json);

// The match ids among an asset's key and labels, as the catalog's matches are found.
std::vector<std::string> MatchesOfAsset(const CatalogAsset& asset, const std::vector<std::string>& matchIds);

// A font a match carries (a Font asset, as `content publish` adds them): its file, bytes and matches.
struct CarriedFont {
  std::string file;
  std::string bytes;
  std::vector<std::string> matches;
};

// A text with a character no font covers: the record's file and the line that says so.
struct UncoveredText {
  std::string file;
  std::string message;
};

// The texts no font covers: natively, with the built-in face and the system's; for a match that carries fonts
// of its own, also with the page's cut of the built-in face and those fonts alone, as the browser has them.
// texts[i].matches names the matches of each text. A font that cannot be read is told as well.
std::vector<UncoveredText> TextCoverageProblems(const std::vector<ContentText>& texts,
                                                const std::vector<CarriedFont>& fonts);

// One line per text with characters no face of the font covers, naming the first of them and its script:
// "m0/hotspot-2.json: title: no font covers U+0F40 (Tibetan)"; `whose` goes before "font" ("no published
// font covers").
std::vector<UncoveredText> UncoveredTexts(const std::vector<ContentText>& texts, Font& font,
                                          const std::string& whose = "");

}  // namespace pw
