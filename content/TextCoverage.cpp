/*
 * Finds drawn texts that the fonts at hand cannot show. One function pulls the texts out of a
 * record's JSON, and the caller then fills in their matches; another asks a font which characters
 * it covers and words one line per text. The last runs that check first with the default font for
 * all texts, then once per match that carries fonts, with a font set up for that match.
 */
#include "content/TextCoverage.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "content/Readers.h"
#include "platform/core/Utf8.h"
#include "platform/json/JsonFields.h"

namespace pw {

// The type picks the fields to read, and a type without drawn texts returns before any parsing. A
// missing or non-string field is skipped while the others are still taken. The bound counts
// characters, not bytes, and `matches` is left empty.
std::vector<ContentText> TextsOfRecord(std::string_view type, const std::string& file,
                                       const std::string& json) {
  struct Field {
    const char* name;
    std::size_t most;
  };
  std::vector<Field> fields;
  if (type == kHotspotDataType)
    fields = {{"title", kMaxTitleCharacters}, {"subtitle", kMaxSubtitleCharacters}};
  if (type == kFinalCardDataType)
    fields = {{"title", kMaxTitleCharacters}, {"content", kMaxCardTextCharacters}};
  if (type == kPlayerDataType) fields = {{"playerName", kMaxPlayerNameCharacters}};
  std::vector<ContentText> out;
  if (fields.empty()) return out;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::dom::object object;
  if (parser.parse(json).get(root) != simdjson::SUCCESS || root.get_object().get(object) != simdjson::SUCCESS)
    return out;
  // A text longer than its field holds refuses its record, which its reader tells: it is left out here.
  for (const Field& field : fields) {
    std::string_view text;
    if (auto member = json::Member(object, field.name);
        member && member->get_string().get(text) == simdjson::SUCCESS && CountCharacters(text) <= field.most)
      out.push_back({file, field.name, std::string(text), {}});
  }
  return out;
}

// The result follows the order of matchIds, not that of the asset's labels.
std::vector<std::string> MatchesOfAsset(const CatalogAsset& asset, const std::vector<std::string>& matchIds) {
  std::vector<std::string> out;
  for (const std::string& id : matchIds) {
    if (asset.Carries(id)) out.push_back(id);
  }
  return out;
}

std::vector<UncoveredText> UncoveredTexts(const std::vector<ContentText>& texts, Font& font,
                                          const std::string& whose) {
  std::vector<UncoveredText> lines;
  for (const ContentText& text : texts) {
    const Font::Coverage coverage = font.Cover(text.text);
    std::vector<char32_t> missing;
    for (std::size_t i = 0; i < coverage.characters.size(); ++i) {
      const char32_t cp = coverage.characters[i];
      // Keeps each missing character once, in order of first appearance, so missing[0] is the one
      // named and the size counts distinct characters.
      if (!coverage.covered[i] && std::find(missing.begin(), missing.end(), cp) == missing.end())
        missing.push_back(cp);
    }
    if (missing.empty()) continue;
    char code[16];
    // Pads to at least four digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600".
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing[0]));
    std::string line = text.file + ": " + text.field + ": no " + (whose.empty() ? "" : whose + " ") +
                       "font covers " + code + " (" + ScriptName(missing[0]) + ")";
    // The first is already named: three missing give "and 2 other characters", two give "and 1
    // other character".
    if (missing.size() > 1)
      line +=
          " and " + std::to_string(missing.size() - 1) + " other character" + (missing.size() > 2 ? "s" : "");
    lines.push_back({text.file, std::move(line)});
  }
  return lines;
}

std::vector<UncoveredText> TextCoverageProblems(const std::vector<ContentText>& texts,
                                                const std::vector<CarriedFont>& fonts) {
  std::vector<UncoveredText> lines;
  if (texts.empty()) return lines;
  auto native = Font::Load(kDefaultFontPath);
  if (!native) return {{"", native.error()}};
  lines = UncoveredTexts(texts, **native);
  // A set, so a match with several fonts is checked once and the lines come in a stable order.
  std::set<std::string> matches;
  for (const CarriedFont& font : fonts) matches.insert(font.matches.begin(), font.matches.end());
  for (const std::string& match : matches) {
    // Loaded afresh for each match, so that fonts added for one cannot cover another's texts.
    auto page = Font::Load(kDefaultFontPath);
    if (!page) return {{"", page.error()}};
    (*page)->SetSystemFonts(nullptr);
    (*page)->LimitBuiltInFace(PageFontRanges());
    for (const CarriedFont& font : fonts) {
      if (std::find(font.matches.begin(), font.matches.end(), match) == font.matches.end()) continue;
      // A font that cannot be added gets its line and the rest are still tried; if several matches
      // carry it, each adds a line.
      if (auto added = (*page)->AddFallback(font.file, font.bytes); !added)
        lines.push_back({font.file, added.error()});
    }
    std::vector<ContentText> ofMatch;
    for (const ContentText& text : texts) {
      if (std::find(text.matches.begin(), text.matches.end(), match) != text.matches.end())
        ofMatch.push_back(text);
    }
    // A text may be told twice, once from the first pass and once here, with "published" telling
    // the two apart.
    for (UncoveredText& line : UncoveredTexts(ofMatch, **page, "published")) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pw
