#include "platform/render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/render/LineBreak.h"
#include "platform/render/WordBreak.h"

namespace pw {

namespace {

hb_script_t ScriptOf(char32_t cp) {
  return hb_unicode_script(hb_unicode_funcs_get_default(), cp);
}

bool IsCommonScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// The scripts the built-in font is made for: it is their first choice.
bool BuiltInFirst(hb_script_t s) {
  return IsCommonScript(s) || s == HB_SCRIPT_LATIN || s == HB_SCRIPT_GREEK || s == HB_SCRIPT_CYRILLIC;
}

bool IsSpace(char32_t cp) {
  return cp == U' ' || cp == 0x3000 || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A);
}

// The language a script's fonts are asked for; Han takes the paragraph's (kana make it Japanese, Hangul
// Korean, otherwise simplified Chinese).
std::string LanguageOf(hb_script_t script, const std::string& hanLanguage) {
  switch (script) {
    case HB_SCRIPT_ARABIC: return "ar";
    case HB_SCRIPT_HEBREW: return "he";
    case HB_SCRIPT_DEVANAGARI: return "hi";
    case HB_SCRIPT_BENGALI: return "bn";
    case HB_SCRIPT_TAMIL: return "ta";
    case HB_SCRIPT_THAI: return "th";
    case HB_SCRIPT_HANGUL: return "ko";
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA: return "ja";
    case HB_SCRIPT_HAN: return hanLanguage;
    case HB_SCRIPT_GREEK: return "el";
    case HB_SCRIPT_CYRILLIC: return "ru";
    case HB_SCRIPT_ARMENIAN: return "hy";
    case HB_SCRIPT_GEORGIAN: return "ka";
    case HB_SCRIPT_ETHIOPIC: return "am";
    case HB_SCRIPT_TIBETAN: return "bo";
    default: return "";
  }
}

constexpr float kFixed = 1.0f / 64.0f;

// 26.6 fixed point to whole pixels, rounded as FreeType grid-fits (half up).
float ToPixels(hb_position_t v) {
  return std::floor(static_cast<float>(v) * kFixed + 0.5f);
}

}  // namespace

bool NeedsNoGlyph(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;
  if (IsSpace(cp)) return true;
  return cp == 0xAD || cp == 0x34F || cp == 0x61C || (cp >= 0x115F && cp <= 0x1160) ||
         (cp >= 0x17B4 && cp <= 0x17B5) || (cp >= 0x180B && cp <= 0x180F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0x3164 ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xFFF0 && cp <= 0xFFF8) ||
         (cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A) ||
         (cp >= 0xE0000 && cp <= 0xE0FFF);
}

std::string ScriptName(char32_t cp) {
  static const std::map<hb_script_t, const char*> kNames = {
      {HB_SCRIPT_COMMON, "Common"},
      {HB_SCRIPT_INHERITED, "Inherited"},
      {HB_SCRIPT_LATIN, "Latin"},
      {HB_SCRIPT_GREEK, "Greek"},
      {HB_SCRIPT_CYRILLIC, "Cyrillic"},
      {HB_SCRIPT_ARMENIAN, "Armenian"},
      {HB_SCRIPT_HEBREW, "Hebrew"},
      {HB_SCRIPT_ARABIC, "Arabic"},
      {HB_SCRIPT_SYRIAC, "Syriac"},
      {HB_SCRIPT_THAANA, "Thaana"},
      {HB_SCRIPT_DEVANAGARI, "Devanagari"},
      {HB_SCRIPT_BENGALI, "Bengali"},
      {HB_SCRIPT_GURMUKHI, "Gurmukhi"},
      {HB_SCRIPT_GUJARATI, "Gujarati"},
      {HB_SCRIPT_ORIYA, "Oriya"},
      {HB_SCRIPT_TAMIL, "Tamil"},
      {HB_SCRIPT_TELUGU, "Telugu"},
      {HB_SCRIPT_KANNADA, "Kannada"},
      {HB_SCRIPT_MALAYALAM, "Malayalam"},
      {HB_SCRIPT_SINHALA, "Sinhala"},
      {HB_SCRIPT_THAI, "Thai"},
      {HB_SCRIPT_LAO, "Lao"},
      {HB_SCRIPT_TIBETAN, "Tibetan"},
      {HB_SCRIPT_MYANMAR, "Myanmar"},
      {HB_SCRIPT_GEORGIAN, "Georgian"},
      {HB_SCRIPT_HANGUL, "Hangul"},
      {HB_SCRIPT_ETHIOPIC, "Ethiopic"},
      {HB_SCRIPT_CHEROKEE, "Cherokee"},
      {HB_SCRIPT_KHMER, "Khmer"},
      {HB_SCRIPT_MONGOLIAN, "Mongolian"},
      {HB_SCRIPT_HIRAGANA, "Hiragana"},
      {HB_SCRIPT_KATAKANA, "Katakana"},
      {HB_SCRIPT_BOPOMOFO, "Bopomofo"},
      {HB_SCRIPT_HAN, "Han"},
      {HB_SCRIPT_YI, "Yi"},
      {HB_SCRIPT_TIFINAGH, "Tifinagh"},
      {HB_SCRIPT_NKO, "Nko"},
      {HB_SCRIPT_ADLAM, "Adlam"},
      {HB_SCRIPT_UNKNOWN, "Unknown"},
  };
  const hb_script_t script = ScriptOf(cp);
  if (auto it = kNames.find(script); it != kNames.end()) return it->second;
  char tag[5] = {};
  hb_tag_to_string(hb_script_to_iso15924_tag(script), tag);
  return tag;
}

struct Font::Impl {
  struct Face {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    int currentSize = 0;
    bool hasKerning = false;  // a kerning table
    FontFile file;
    std::string bytes;  // a face read from memory keeps its bytes here
  };

  FT_Library library = nullptr;
  std::vector<std::unique_ptr<Face>> faces;  // [0] is the built-in face
  std::vector<std::uint16_t> contentFaces;   // in the order they were added
  FontFinder systemFonts;
  std::map<std::string, std::vector<std::uint16_t>> systemChains;  // by script tag and language
  std::map<std::pair<std::string, int>, std::uint16_t> faceOfFile;
  std::set<std::pair<char32_t, std::string>> notFound;  // what the system's fonts were asked for in vain
  std::unordered_map<std::string, TextLayout> layouts;
  hb_buffer_t* buffer = nullptr;
  std::vector<std::pair<char32_t, char32_t>> builtInRanges;  // empty: the whole face
  std::optional<char32_t> uncovered;                         // since TakeUncovered
  std::vector<std::shared_ptr<const WordList>> contentWords;
  bool systemWords = true;

  static constexpr std::size_t kMaxCachedLayouts = 512;

  ~Impl() {
    if (buffer != nullptr) hb_buffer_destroy(buffer);
    for (auto& face : faces) {
      if (face->hb != nullptr) hb_font_destroy(face->hb);
      if (face->ft != nullptr) FT_Done_Face(face->ft);
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }

  Result<std::uint16_t> Open(FontFile file, std::string bytes) {
    using R = Result<std::uint16_t>;
    if (faces.size() >= 0xFFFF) return R::Fail("font \"" + file.path + "\": too many faces");
    auto face = std::make_unique<Face>();
    face->file = std::move(file);
    face->bytes = std::move(bytes);
    FT_Error error = 0;
    if (face->bytes.empty()) {
      error = FT_New_Face(library, face->file.path.c_str(), face->file.index, &face->ft);
    } else {
      error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(face->bytes.data()),
                                 static_cast<FT_Long>(face->bytes.size()), face->file.index, &face->ft);
    }
    if (error != 0)
      return R::Fail("font \"" + face->file.path + "\": cannot open face (FreeType error " +
                     std::to_string(error) + ")");
    if (FT_Select_Charmap(face->ft, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(face->ft);
      return R::Fail("font \"" + face->file.path + "\": no Unicode character map");
    }
    if (!FT_IS_SCALABLE(face->ft)) {
      FT_Done_Face(face->ft);
      return R::Fail("font \"" + face->file.path + "\": not a scalable font");
    }
    FT_Set_Pixel_Sizes(face->ft, 0, 16);
    face->currentSize = 16;
    face->hasKerning = FT_HAS_KERNING(face->ft);
    face->hb = hb_ft_font_create_referenced(face->ft);
    // The glyphs' advances as the rasteriser's light hinting gives them, so the pen lands where they draw.
    hb_ft_font_set_load_flags(face->hb, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    faces.push_back(std::move(face));
    layouts.clear();  // the chain changed: what was laid out may be drawn by another face now
    return static_cast<std::uint16_t>(faces.size() - 1);
  }

  void SetSize(Face& face, int pixelSize) {
    if (pixelSize == face.currentSize) return;
    FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(pixelSize));
    hb_ft_font_changed(face.hb);
    face.currentSize = pixelSize;
  }

  bool BuiltInFamily(std::uint16_t face) const {
    const char* builtIn = faces[0]->ft->family_name;
    const char* family = faces[face]->ft->family_name;
    return builtIn != nullptr && family != nullptr &&
           std::strncmp(family, builtIn, std::strlen(builtIn)) == 0;
  }

  bool Covers(std::uint16_t face, char32_t cp) const {
    if (face == 0 && !builtInRanges.empty() &&
        std::none_of(builtInRanges.begin(), builtInRanges.end(),
                     [cp](const auto& r) { return cp >= r.first && cp <= r.second; }))
      return false;
    return FT_Get_Char_Index(faces[face]->ft, cp) != 0;
  }

  // The face that draws cp, and whether it has its glyph.
  std::pair<std::uint16_t, bool> FaceFor(char32_t cp, hb_script_t script, const std::string& language) {
    if (NeedsNoGlyph(cp) && !(IsSpace(cp) && !Covers(0, cp))) return {0, true};
    auto first = [&](const std::vector<std::uint16_t>& chain) -> std::optional<std::uint16_t> {
      for (std::uint16_t f : chain) {
        if (Covers(f, cp)) return f;
      }
      return std::nullopt;
    };
    const std::string key = std::to_string(static_cast<std::uint32_t>(script)) + "/" + language;
    std::vector<std::uint16_t>& system = systemChains[key];
    const bool builtInFirst = BuiltInFirst(script);
    if (builtInFirst && Covers(0, cp)) return {0, true};
    if (auto f = first(contentFaces)) return {*f, true};
    if (auto f = first(system)) return {*f, true};
    if (systemFonts && notFound.count({cp, language}) == 0) {
      // The built-in face is in every chain already: the system's copies of its family are passed over.
      for (const FontFile& found : systemFonts(cp, language)) {
        if (found.path == faces[0]->file.path && found.index == faces[0]->file.index) continue;
        const char* builtInFamily = faces[0]->ft->family_name;
        if (builtInFamily != nullptr && found.family.rfind(builtInFamily, 0) == 0) continue;
        std::uint16_t face = 0;
        if (auto known = faceOfFile.find({found.path, found.index}); known != faceOfFile.end()) {
          face = known->second;
        } else if (auto opened = Open(found, {})) {
          face = BuiltInFamily(*opened) ? 0 : *opened;
          faceOfFile[{found.path, found.index}] = face;
        }
        if (face != 0 && Covers(face, cp)) {
          if (std::find(system.begin(), system.end(), face) == system.end()) system.push_back(face);
          return {face, true};
        }
      }
      notFound.insert({cp, language});
    }
    // Another script's system font may have it (a digit, a shared punctuation mark).
    for (const auto& [otherKey, chain] : systemChains) {
      if (auto f = first(chain)) return {*f, true};
    }
    if (!builtInFirst && Covers(0, cp)) return {0, true};
    return {0, false};
  }

  // One paragraph (no line ends in it) and what is known of each of its characters.
  struct Paragraph {
    std::vector<char32_t> text;
    std::vector<std::uint32_t> sources;  // each character's place in the whole text
    std::vector<FriBidiLevel> levels;
    bool rightToLeft = false;
    std::vector<hb_script_t> scripts;  // Common and Inherited resolved to their neighbours' script
    std::vector<std::uint16_t> faces;
    std::vector<float> advances;  // a cluster's advance on its first character, 0 on the rest
    std::vector<bool> clusterStarts;
    std::vector<LineBreak> breaks;  // breaks[i] tells about a break after character i
    std::string hanLanguage;
    std::optional<char32_t> uncovered;  // the first character no face covers
  };

  // A run of glyphs of one face, script and level, in visual order.
  struct Run {
    std::vector<hb_glyph_info_t> infos;
    std::vector<hb_glyph_position_t> positions;
    std::vector<bool> blank;              // the glyph of a character that draws nothing (a space, a joiner)
    std::vector<std::uint32_t> clusters;  // in the whole text
    std::uint16_t face = 0;
    int level = 0;  // the bidi embedding level, 0 to 125
    float width = 0.0f;
  };

  struct Line {
    std::vector<Run> runs;  // in visual order
    float width = 0.0f;
    bool rightToLeft = false;
  };

  static std::string HanLanguage(const std::vector<char32_t>& text) {
    bool hangul = false;
    for (char32_t cp : text) {
      const hb_script_t s = ScriptOf(cp);
      if (s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA) return "ja";
      hangul = hangul || s == HB_SCRIPT_HANGUL;
    }
    return hangul ? "ko" : "zh-cn";
  }

  // Bidi levels, scripts, faces and break opportunities; forced sets the base direction (0: from the text).
  // measure = false leaves out what only layout needs (the breaks and the advances).
  Paragraph Analyse(std::vector<char32_t> text, std::vector<std::uint32_t> sources, int pixelSize,
                    int forced = 0, bool measure = true) {
    Paragraph p;
    p.text = std::move(text);
    p.sources = std::move(sources);
    const std::size_t n = p.text.size();
    p.hanLanguage = HanLanguage(p.text);
    p.levels.assign(n, 0);
    if (n > 0) {
      std::vector<FriBidiCharType> types(n);
      std::vector<FriBidiBracketType> brackets(n);
      const auto* chars = reinterpret_cast<const FriBidiChar*>(p.text.data());
      const auto length = static_cast<FriBidiStrIndex>(n);
      fribidi_get_bidi_types(chars, length, types.data());
      fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
      FriBidiParType base = forced == 0 ? FRIBIDI_PAR_ON : (forced > 0 ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR);
      if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &base,
                                              p.levels.data()) == 0)
        std::fill(p.levels.begin(), p.levels.end(), FriBidiLevel{0});
      p.rightToLeft = FRIBIDI_IS_RTL(base);
    } else {
      p.rightToLeft = forced > 0;
    }

    // Common and Inherited characters take the script before them, or at the start the first one after.
    p.scripts.resize(n);
    hb_script_t last = HB_SCRIPT_COMMON;
    for (std::size_t i = 0; i < n; ++i) {
      const hb_script_t s = ScriptOf(p.text[i]);
      if (!IsCommonScript(s)) last = s;
      p.scripts[i] = IsCommonScript(s) ? last : s;
    }
    hb_script_t next = HB_SCRIPT_COMMON;
    for (std::size_t i = n; i-- > 0;) {
      if (IsCommonScript(p.scripts[i])) {
        p.scripts[i] = next;
      } else if (!IsCommonScript(ScriptOf(p.text[i]))) {
        next = p.scripts[i];
      }
    }

    // A character common to every script stays with the face before it where that face has it, so a run is
    // not cut at each space or digit; a combining mark or a joiner, which needs no glyph of its own, always does
    // (a space needs the face's, for its width). Otherwise the built-in face, their first choice, draws it.
    p.faces.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t cp = p.text[i];
      const hb_script_t own = ScriptOf(cp);
      if (i > 0 && IsCommonScript(own) &&
          (Covers(p.faces[i - 1], cp) || (NeedsNoGlyph(cp) && !IsSpace(cp)))) {
        p.faces[i] = p.faces[i - 1];
        continue;
      }
      if (IsCommonScript(own) && Covers(0, cp)) {
        p.faces[i] = 0;
        continue;
      }
      const auto [face, covered] = FaceFor(cp, p.scripts[i], LanguageOf(p.scripts[i], p.hanLanguage));
      p.faces[i] = face;
      if (!covered && !p.uncovered) p.uncovered = cp;
    }

    if (!measure) return p;
    p.breaks = LineBreaks(p.text);
    if (std::any_of(p.text.begin(), p.text.end(), IsThaiLetter)) {
      std::vector<const WordList*> lists;
      for (const auto& words : contentWords) lists.push_back(words.get());
      const std::shared_ptr<const WordList> system = systemWords ? SystemThaiWords() : nullptr;
      if (system) lists.push_back(system.get());
      BreakThaiWords(p.text, lists, p.breaks);
    }

    // Advances per cluster, from the paragraph shaped whole.
    p.advances.assign(n, 0.0f);
    p.clusterStarts.assign(n, false);
    for (const Run& run : Shape(p, 0, n, pixelSize)) {
      for (std::size_t g = 0; g < run.infos.size(); ++g) {
        const std::uint32_t cluster = run.infos[g].cluster;
        p.advances[cluster] += ToPixels(run.positions[g].x_advance);
        p.clusterStarts[cluster] = true;
      }
    }
    if (n > 0) p.clusterStarts[0] = true;
    return p;
  }

  // Shapes the characters [from, to) of a paragraph into runs, in logical order.
  std::vector<Run> Shape(const Paragraph& p, std::size_t from, std::size_t to, int pixelSize) {
    std::vector<Run> runs;
    if (buffer == nullptr) buffer = hb_buffer_create();
    std::size_t start = from;
    while (start < to) {
      std::size_t end = start + 1;
      while (end < to && p.levels[end] == p.levels[start] && p.faces[end] == p.faces[start] &&
             p.scripts[end] == p.scripts[start])
        ++end;
      Face& face = *faces[p.faces[start]];
      SetSize(face, pixelSize);
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(p.text.data()),
                          static_cast<int>(p.text.size()), static_cast<unsigned>(start),
                          static_cast<int>(end - start));
      hb_buffer_set_direction(buffer, (p.levels[start] & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, IsCommonScript(p.scripts[start]) ? HB_SCRIPT_LATIN : p.scripts[start]);
      const std::string language = LanguageOf(p.scripts[start], p.hanLanguage);
      hb_buffer_set_language(buffer, language.empty() ? hb_language_get_default()
                                                      : hb_language_from_string(language.c_str(), -1));
      // The built-in face draws left-to-right text as it always has, with no ligatures and kerned from its
      // kerning table, so the pictures of Latin text stay what they were; everything else takes the font's
      // own substitutions and positioning.
      const bool builtInLook = p.faces[start] == 0 && (p.levels[start] & 1) == 0;
      const bool tableKerning = builtInLook && face.hasKerning;
      static const std::array<hb_feature_t, 2> kBuiltInFeatures = {
          hb_feature_t{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
          hb_feature_t{HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
      hb_shape(face.hb, buffer, builtInLook ? kBuiltInFeatures.data() : nullptr,
               builtInLook ? static_cast<unsigned>(kBuiltInFeatures.size()) : 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
      for (unsigned g = 1; tableKerning && g < count; ++g) {
        FT_Vector delta{};
        if (FT_Get_Kerning(face.ft, infos[g - 1].codepoint, infos[g].codepoint, FT_KERNING_DEFAULT, &delta) ==
            0)
          positions[g - 1].x_advance += static_cast<hb_position_t>(delta.x);
      }
      Run run;
      run.face = p.faces[start];
      run.level = static_cast<unsigned char>(p.levels[start]);
      run.infos.assign(infos, infos + count);
      run.positions.assign(positions, positions + count);
      run.blank.resize(count);
      run.clusters.resize(count);
      for (unsigned g = 0; g < count; ++g) {
        run.width += ToPixels(positions[g].x_advance);
        run.blank[g] = NeedsNoGlyph(p.text[infos[g].cluster]);
        run.clusters[g] =
            infos[g].cluster < p.sources.size() ? p.sources[infos[g].cluster] : infos[g].cluster;
      }
      runs.push_back(std::move(run));
      start = end;
    }
    return runs;
  }

  // The characters [from, to) as one line: trailing spaces dropped, shaped, runs in visual order.
  Line MakeLine(const Paragraph& p, std::size_t from, std::size_t to, int pixelSize) {
    while (to > from && IsSpace(p.text[to - 1])) --to;
    Line line;
    line.rightToLeft = p.rightToLeft;
    line.runs = Shape(p, from, to, pixelSize);
    // Reverses every sequence of runs at or above each odd level, from the highest level down.
    int highest = 0;
    int lowestOdd = 127;
    for (const Run& run : line.runs) {
      highest = std::max(highest, run.level);
      if ((run.level & 1) != 0) lowestOdd = std::min(lowestOdd, run.level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
      for (std::size_t i = 0; i < line.runs.size();) {
        if (line.runs[i].level < level) {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < line.runs.size() && line.runs[j].level >= level) ++j;
        std::reverse(line.runs.begin() + static_cast<std::ptrdiff_t>(i),
                     line.runs.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
      }
    }
    for (const Run& run : line.runs) line.width += run.width;
    return line;
  }

  // Where the lines of a paragraph start and end: the longest stretch that fits, ending where a break is
  // allowed; a stretch with no allowed break that fits is cut between clusters.
  std::vector<std::pair<std::size_t, std::size_t>> BreakLines(const Paragraph& p, float wrapWidth,
                                                              std::size_t maxLines) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    const std::size_t n = p.text.size();
    if (wrapWidth <= 0.0f) {
      lines.emplace_back(0, n);
      return lines;
    }
    std::size_t start = 0;
    do {
      float width = 0.0f;          // of [start, i)
      float visible = 0.0f;        // the same without its trailing spaces
      std::size_t fit = 0;         // the last allowed break that fits
      std::size_t clusterFit = 0;  // the last cluster boundary that fits
      std::size_t i = start;
      for (; i < n; ++i) {
        width += p.advances[i];
        if (!IsSpace(p.text[i])) visible = width;
        const bool boundary = i + 1 == n || p.clusterStarts[i + 1];
        if (!boundary) continue;
        if (visible > wrapWidth && i > start) break;
        clusterFit = i + 1;
        if (i + 1 == n || p.breaks[i] != LineBreak::None) fit = i + 1;
      }
      std::size_t end = n;
      if (i < n) end = fit > start ? fit : std::max(clusterFit, start + 1);
      // A cluster never splits: the end moves on to the next cluster boundary.
      while (end < n && !p.clusterStarts[end]) ++end;
      lines.emplace_back(start, end);
      start = end;
      while (start < n && IsSpace(p.text[start])) ++start;  // the spaces at a wrap start no line
    } while (start < n && (maxLines == 0 || lines.size() <= maxLines));
    return lines;
  }

  // The last kept line of a cut text: its characters up to a cluster boundary, then an ellipsis, in the width.
  Line Ellipsize(const Paragraph& p, std::size_t from, std::size_t to, float wrapWidth, int pixelSize) {
    constexpr char32_t kEllipsis = 0x2026;
    std::size_t cut = to;
    for (;;) {
      std::size_t end = cut;
      while (end > from && IsSpace(p.text[end - 1])) --end;
      std::vector<char32_t> text(p.text.begin() + static_cast<std::ptrdiff_t>(from),
                                 p.text.begin() + static_cast<std::ptrdiff_t>(end));
      text.push_back(kEllipsis);
      std::vector<std::uint32_t> sources(p.sources.begin() + static_cast<std::ptrdiff_t>(from),
                                         p.sources.begin() + static_cast<std::ptrdiff_t>(end));
      sources.push_back(PlacedGlyph::kNoCluster);
      const Paragraph cutParagraph =
          Analyse(std::move(text), std::move(sources), pixelSize, p.rightToLeft ? 1 : -1);
      Line line = MakeLine(cutParagraph, 0, cutParagraph.text.size(), pixelSize);
      if (wrapWidth <= 0.0f || line.width <= wrapWidth || end == from) return line;
      // Steps back by what is over, then to a cluster boundary.
      float over = line.width - wrapWidth;
      cut = end;
      while (cut > from && (over > 0.0f || (cut < p.text.size() && !p.clusterStarts[cut]))) {
        --cut;
        over -= p.advances[cut];
      }
    }
  }
};

Font::Font(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Font::~Font() = default;

Result<std::unique_ptr<Font>> Font::Load(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    return Result<std::unique_ptr<Font>>::Fail("font \"" + path + "\": FreeType did not initialise");
  }
  if (auto opened = impl->Open(FontFile{path, 0, {}}, {}); !opened)
    return Result<std::unique_ptr<Font>>::Fail(opened.error());
  impl->systemFonts = SystemFontFinder();
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

Result<void> Font::AddFallback(const std::string& path) {
  auto opened = _impl->Open(FontFile{path, 0, {}}, {});
  if (!opened) return Result<void>::Fail(opened.error());
  _impl->contentFaces.push_back(*opened);
  return {};
}

Result<void> Font::AddFallback(std::string name, std::string bytes) {
  if (bytes.empty()) return Result<void>::Fail("font \"" + name + "\": the file is empty");
  auto opened = _impl->Open(FontFile{std::move(name), 0, {}}, std::move(bytes));
  if (!opened) return Result<void>::Fail(opened.error());
  _impl->contentFaces.push_back(*opened);
  return {};
}

void Font::SetSystemFonts(FontFinder finder) {
  _impl->systemFonts = std::move(finder);
  _impl->notFound.clear();
  _impl->layouts.clear();
}

void Font::AddWords(std::shared_ptr<const WordList> words) {
  if (words == nullptr) return;
  _impl->contentWords.push_back(std::move(words));
  _impl->layouts.clear();
}

void Font::UseSystemWords(bool use) {
  _impl->systemWords = use;
  _impl->layouts.clear();
}

void Font::LimitBuiltInFace(std::vector<std::pair<char32_t, char32_t>> ranges) {
  _impl->builtInRanges = std::move(ranges);
  _impl->layouts.clear();
}

std::vector<std::pair<char32_t, char32_t>> PageFontRanges() {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  const std::string list = PW_PAGE_FONT_UNICODES;  // "20-7E,A0-24F,2122"
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const std::size_t dash = item.find('-');
    const auto first = static_cast<char32_t>(std::stoul(item.substr(0, dash), nullptr, 16));
    const auto last = dash == std::string::npos
                          ? first
                          : static_cast<char32_t>(std::stoul(item.substr(dash + 1), nullptr, 16));
    ranges.emplace_back(first, last);
    at = end + 1;
  }
  return ranges;
}

// Rounds to a whole size from 1 to 512: 12.4 gives 12, 12.5 gives 13, 900 gives 512.
int Font::PixelSize(float fontSize) {
  if (!(fontSize > 0.0f)) return 1;  // also catches NaN
  return static_cast<int>(std::clamp(std::lround(fontSize), 1L, 512L));
}

float Font::LineHeight(float fontSize) {
  Impl::Face& face = *_impl->faces[0];
  _impl->SetSize(face, PixelSize(fontSize));
  return std::round(static_cast<float>(face.ft->size->metrics.height) / 64.0f);
}

TextLayout Font::Layout(std::string_view utf8, float fontSize, float wrapWidth, TextAlign align,
                        int maxLines) {
  Impl& impl = *_impl;
  const int pixelSize = PixelSize(fontSize);
  const bool wrap = wrapWidth > 0.0f && std::isfinite(wrapWidth);
  if (!wrap) wrapWidth = 0.0f;
  maxLines = std::max(maxLines, 0);

  std::string key(utf8);
  key.push_back('\0');
  std::array<char, sizeof(int) * 3 + sizeof(float)> tail{};
  const int alignValue = static_cast<int>(align);
  std::memcpy(tail.data(), &pixelSize, sizeof(int));
  std::memcpy(tail.data() + sizeof(int), &alignValue, sizeof(int));
  std::memcpy(tail.data() + 2 * sizeof(int), &maxLines, sizeof(int));
  std::memcpy(tail.data() + 3 * sizeof(int), &wrapWidth, sizeof(float));
  key.append(tail.data(), tail.size());
  if (auto it = impl.layouts.find(key); it != impl.layouts.end()) return it->second;

  Impl::Face& primary = *impl.faces[0];
  impl.SetSize(primary, pixelSize);
  const FT_Size_Metrics& metrics = primary.ft->size->metrics;
  const float ascender = std::round(static_cast<float>(metrics.ascender) / 64.0f);
  const float lineHeight = std::round(static_cast<float>(metrics.height) / 64.0f);

  // Paragraphs end at line ends; a tab is a space.
  std::vector<std::pair<std::vector<char32_t>, std::vector<std::uint32_t>>> paragraphs;
  if (!utf8.empty()) paragraphs.emplace_back();
  std::uint32_t index = 0;
  for (char32_t cp : DecodeUtf8(utf8)) {
    const std::uint32_t at = index++;
    if (cp == U'\r') continue;
    if (cp == U'\n') {
      paragraphs.emplace_back();
      continue;
    }
    paragraphs.back().first.push_back(cp == U'\t' ? U' ' : cp);
    paragraphs.back().second.push_back(at);
  }

  const auto limit = static_cast<std::size_t>(maxLines);
  std::vector<Impl::Line> lines;
  bool cut = false;
  for (std::size_t paragraph = 0; paragraph < paragraphs.size(); ++paragraph) {
    auto& [text, sources] = paragraphs[paragraph];
    const Impl::Paragraph p = impl.Analyse(std::move(text), std::move(sources), pixelSize);
    if (p.uncovered && !impl.uncovered) impl.uncovered = p.uncovered;
    const auto ranges = impl.BreakLines(p, wrapWidth, limit);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      if (limit > 0 && lines.size() == limit) {
        cut = true;
        break;
      }
      const bool last = limit > 0 && lines.size() + 1 == limit;
      // What the box cannot hold is cut, and the last line kept says so with an ellipsis.
      const bool more = r + 1 < ranges.size() || paragraph + 1 < paragraphs.size();
      if (last && more) {
        lines.push_back(impl.Ellipsize(p, ranges[r].first, ranges[r].second, wrapWidth, pixelSize));
        cut = true;
        break;
      }
      lines.push_back(impl.MakeLine(p, ranges[r].first, ranges[r].second, pixelSize));
    }
    if (cut) break;
  }

  TextLayout layout;
  layout.lineCount = static_cast<int>(lines.size());
  layout.lineHeight = lineHeight;
  for (const Impl::Line& line : lines) layout.size.x = std::max(layout.size.x, line.width);
  layout.size.y = lineHeight * static_cast<float>(lines.size());
  const float boxWidth = wrap ? wrapWidth : layout.size.x;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Impl::Line& line = lines[l];
    TextAlign lineAlign = align;
    if (line.rightToLeft && align != TextAlign::Center)
      lineAlign = align == TextAlign::Left ? TextAlign::Right : TextAlign::Left;
    const float alignFactor =
        lineAlign == TextAlign::Left ? 0.0f : (lineAlign == TextAlign::Center ? 0.5f : 1.0f);
    float x = std::round((boxWidth - line.width) * alignFactor);
    const float baseline = ascender + lineHeight * static_cast<float>(l);
    for (const Impl::Run& run : line.runs) {
      for (std::size_t g = 0; g < run.infos.size(); ++g) {
        const hb_glyph_position_t& pos = run.positions[g];
        const glm::vec2 origin{x + ToPixels(pos.x_offset), baseline - ToPixels(pos.y_offset)};
        x += ToPixels(pos.x_advance);
        // A space only moves the pen.
        if (!run.blank[g])
          layout.glyphs.push_back({run.infos[g].codepoint, pixelSize, origin, run.face, run.clusters[g]});
      }
    }
  }
  if (impl.layouts.size() >= Impl::kMaxCachedLayouts) impl.layouts.clear();
  impl.layouts.emplace(std::move(key), layout);
  return layout;
}

GlyphBitmap Font::Rasterize(std::uint32_t glyphIndex, int pixelSize, std::uint16_t face) {
  Impl& impl = *_impl;
  GlyphBitmap out;
  if (face >= impl.faces.size()) return out;
  Impl::Face& f = *impl.faces[face];
  impl.SetSize(f, pixelSize);
  if (FT_Load_Glyph(f.ft, glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return out;
  const FT_GlyphSlot slot = f.ft->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    std::copy(row, row + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

Font::Coverage Font::Cover(std::string_view utf8) {
  Impl& impl = *_impl;
  Coverage out;
  std::vector<char32_t> text;
  auto flush = [&] {
    const Impl::Paragraph p = impl.Analyse(std::move(text), {}, 16, 0, false);
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      out.characters.push_back(p.text[i]);
      out.faces.push_back(p.faces[i]);
      out.covered.push_back(NeedsNoGlyph(p.text[i]) || impl.Covers(p.faces[i], p.text[i]));
    }
    text.clear();
  };
  for (char32_t cp : DecodeUtf8(utf8)) {
    if (cp == U'\n') {
      flush();
      out.characters.push_back(cp);
      out.faces.push_back(0);
      out.covered.push_back(true);
      continue;
    }
    text.push_back(cp);
  }
  flush();
  return out;
}

std::optional<char32_t> Font::TakeUncovered() {
  return std::exchange(_impl->uncovered, std::nullopt);
}

FontFile Font::FaceFile(std::uint16_t face) const {
  if (face >= _impl->faces.size()) return {};
  return _impl->faces[face]->file;
}

std::size_t Font::CachedLayouts() const {
  return _impl->layouts.size();
}

}  // namespace pw
