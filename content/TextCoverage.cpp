#include "content/TextCoverage.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "content/Readers.h"
#include "platform/core/Utf8.h"
#include "platform/json/JsonFields.h"

namespace pw {

std::vector<ContentText> TextsOfRecord(std::string_view type, const std::string& file, const std::string& json) {
  struct Field {
    const char* name;
    std::size_t most;
  };
  std::vector<Field> fields;
  if (type == kHotspotDataType) fields = {{"title", kMaxTitleCharacters}, {"subtitle", kMaxSubtitleCharacters}};
  if (type == kFinalCardDataType) fields = {{"title", kMaxTitleCharacters}, {"content", kMaxCardTextCharacters}};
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

std::vector<std::string> MatchesOfAsset(const CatalogAsset& asset, const std::vector<std::string>& matchIds) {
  std::vector<std::string> out;
  for (const std::string& id : matchIds) {
    if (asset.Carries(id)) out.push_back(id);
  }
  return out;
}

std::vector<std::string> UncoveredTexts(const std::vector<ContentText>& texts, Font& font, const std::string& whose) {
  std::vector<std::string> lines;
  for (const ContentText& text : texts) {
    const Font::Coverage coverage = font.Cover(text.text);
    std::vector<char32_t> missing;
    for (std::size_t i = 0; i < coverage.characters.size(); ++i) {
      const char32_t cp = coverage.characters[i];
      if (!coverage.covered[i] && std::find(missing.begin(), missing.end(), cp) == missing.end())
        missing.push_back(cp);
    }
    if (missing.empty()) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing[0]));
    std::string line = text.file + ": " + text.field + ": no " + (whose.empty() ? "" : whose + " ") +
                       "font covers " + code + " (" + ScriptName(missing[0]) + ")";
    if (missing.size() > 1)
      line += " and " + std::to_string(missing.size() - 1) + " other character" + (missing.size() > 2 ? "s" : "");
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> TextCoverageProblems(const Catalog& catalog, const std::map<std::string, std::string>& bytes) {
  std::vector<ContentText> texts;
  std::map<std::string, std::vector<const CatalogAsset*>> fontsOf;  // by match id
  for (const CatalogAsset& asset : catalog.Assets()) {
    if (!asset.refusal.empty()) continue;
    if (asset.type == kFontType) {
      for (const std::string& label : asset.labels) fontsOf[label].push_back(&asset);
      continue;
    }
    auto file = bytes.find(asset.file);
    if (file == bytes.end()) continue;
    for (ContentText& text : TextsOfRecord(asset.type, asset.file, file->second)) {
      text.matches = asset.labels;
      texts.push_back(std::move(text));
    }
  }
  std::vector<std::string> lines;
  if (texts.empty()) return lines;
  auto native = Font::Load(kDefaultFontPath);
  if (!native) return {native.error()};
  lines = UncoveredTexts(texts, **native);
  for (const auto& [match, fonts] : fontsOf) {
    auto page = Font::Load(kDefaultFontPath);
    if (!page) return {page.error()};
    (*page)->SetSystemFonts(nullptr);
    (*page)->LimitBuiltInFace(PageFontRanges());
    for (const CatalogAsset* font : fonts) {
      auto file = bytes.find(font->file);
      if (file == bytes.end()) continue;
      if (auto added = (*page)->AddFallback(font->file, file->second); !added) lines.push_back(added.error());
    }
    std::vector<ContentText> ofMatch;
    for (const ContentText& text : texts) {
      if (std::find(text.matches.begin(), text.matches.end(), match) != text.matches.end()) ofMatch.push_back(text);
    }
    for (std::string& line : UncoveredTexts(ofMatch, **page, "published")) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pw
