// The system's fonts as the text engine's last fallback, found through fontconfig. The browser has none: its
// fonts come with the content.
#include "platform/render/Font.h"

#include <algorithm>

#ifdef PW_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace pw {

#ifdef PW_HAVE_FONTCONFIG

namespace {

// The faces for the language that have cp, in fontconfig's order of preference, plain sans-serif faces first
// (a family named Sans, not Mono, Serif, Kufi, Display or Condensed); a face that is not an outline font (a
// colour bitmap) is passed over.
std::vector<FontFile> FindFonts(char32_t cp, const std::string& language) {
  static FcConfig* config = FcInitLoadConfigAndFonts();  // kept for the process: main thread only
  if (config == nullptr) return {};
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, cp);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!language.empty())
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  std::vector<FontFile> found;
  for (int i = 0; sorted != nullptr && i < sorted->nfont && found.size() < 32; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    FcBool color = FcFalse;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, cp))
      continue;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    found.push_back(FontFile{reinterpret_cast<const char*>(file), index,
                             family != nullptr ? reinterpret_cast<const char*>(family) : ""});
  }
  auto plain = [](const FontFile& f) {
    auto has = [&](const char* word) { return f.family.find(word) != std::string::npos; };
    return has("Sans") && !has("Mono") && !has("Serif") && !has("Kufi") && !has("Display") &&
           !has("Condensed");
  };
  std::stable_partition(found.begin(), found.end(), plain);
  if (sorted != nullptr) FcFontSetDestroy(sorted);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

FontFinder SystemFontFinder() {
  return FindFonts;
}

#else

FontFinder SystemFontFinder() {
  return nullptr;
}

#endif

}  // namespace pw
