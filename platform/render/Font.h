#pragma once
// The text engine: UTF-8 decoding, a chain of font faces with a fallback per script, shaping (HarfBuzz), the
// Unicode bidirectional algorithm (FriBidi), line breaking by the Unicode rules (LineBreak.h) and, for Thai,
// between the words of a dictionary (WordBreak.h), and glyph bitmaps for the renderer's atlas. Needs no GL,
// so the canvas can measure text without a renderer. Main thread only.
//
// The chain: face 0 is the built-in font, the first choice for Latin, Greek, Cyrillic and the characters
// common to every script; then the fonts that came with the content, in the order they were added; then,
// where the build has fontconfig, the system's fonts, each found when a character first needs it and kept in
// the chain of its script. Any other script tries the content's and the system's fonts first and the built-in
// font last. A character no face covers is drawn as the built-in font's missing-glyph box.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/core/Utf8.h"
#include "platform/render/RenderFrame.h"

namespace pw {

// The built-in font. The page carries a subset of it (the characters its own texts need, a Latin set): the
// content's fonts bring the rest.
#ifdef PW_PAGE_FONT_PATH
inline constexpr const char* kDefaultFontPath = PW_PAGE_FONT_PATH;
#else
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

// The name of a character's script ("Arabic", "Han", "Common"), as the Unicode script property says.
std::string ScriptName(char32_t cp);

// Characters that draw nothing and need no glyph: spaces, line ends, controls and the default ignorables
// (joiners, direction marks, variation selectors).
bool NeedsNoGlyph(char32_t cp);

struct PlacedGlyph {
  std::uint32_t glyphIndex = 0;  // the face's glyph index
  int pixelSize = 0;
  glm::vec2 origin{0.0f};  // pen position on the baseline, relative to the text box's top-left corner
  std::uint16_t face = 0;  // which face of the font's chain
  // The first character of the glyph's cluster, counted in the text's characters (code points, line ends
  // included); kNoCluster for the ellipsis of a cut text.
  std::uint32_t cluster = 0;
  static constexpr std::uint32_t kNoCluster = 0xFFFFFFFF;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  glm::vec2 size{0.0f};  // width of the widest line, height of all lines
  int lineCount = 0;
  float lineHeight = 0.0f;
};

struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;                        // from the pen position to the bitmap's left edge
  int top = 0;                         // from the baseline up to the bitmap's top row
  std::vector<std::uint8_t> coverage;  // width * height, rows top-down
};

// A font file and the face in it (a collection such as a .ttc holds several).
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;  // as the system's font list names it; may be empty
};

// The fonts that cover a character, best first, for a language hint ("ar", "ja", "zh-cn"; may be empty).
using FontFinder = std::function<std::vector<FontFile>(char32_t cp, const std::string& language)>;

// The system's fonts through fontconfig; nullptr where the build has none (the browser).
FontFinder SystemFontFinder();

// The characters the page's cut of the built-in font keeps (data/fonts/page-font.unicodes), as ranges.
std::vector<std::pair<char32_t, char32_t>> PageFontRanges();

class WordList;

class Font {
 public:
  // Loads the built-in face; the system's fonts are the last fallback where the build has them.
  static Result<std::unique_ptr<Font>> Load(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Adds a content font to the chain, from a file or from its bytes (named for errors).
  Result<void> AddFallback(const std::string& path);
  Result<void> AddFallback(std::string name, std::string bytes);
  // Replaces the finder of the system's fonts (nullptr: none).
  void SetSystemFonts(FontFinder finder);
  // Adds a content word list to the words Thai lines break between (the system's dictionary, natively, is
  // the other); UseSystemWords(false) leaves the system's out, as the browser has none.
  void AddWords(std::shared_ptr<const WordList> words);
  void UseSystemWords(bool use);
  // Takes the built-in face to cover only these characters, as the page's cut of it does (empty: all it has).
  void LimitBuiltInFace(std::vector<std::pair<char32_t, char32_t>> ranges);

  // Pixel sizes are rounded to whole pixels and clamped to 1..512.
  static int PixelSize(float fontSize);

  // Lays out text at fontSize: shaped, each line in its visual order. wrapWidth > 0 breaks lines where the
  // Unicode rules allow (between words, between CJK characters; inside a word wider than the width, between
  // its clusters) and aligns each line within wrapWidth, otherwise within the widest line. Left and Right
  // mean the start and the end of a line: a right-to-left paragraph is right-aligned where a left-to-right one
  // is left-aligned. maxLines > 0 keeps only that many lines; when text is cut, the last kept line ends in an
  // ellipsis ("…") within the width, and no cluster is split. Layouts are cached: the same text at the same
  // size and box is shaped once.
  TextLayout Layout(std::string_view utf8, float fontSize, float wrapWidth = 0.0f,
                    TextAlign align = TextAlign::Left, int maxLines = 0);
  glm::vec2 Measure(std::string_view utf8, float fontSize, float wrapWidth = 0.0f, int maxLines = 0) {
    return Layout(utf8, fontSize, wrapWidth, TextAlign::Left, maxLines).size;
  }
  // The height of one line at fontSize, in pixels (the built-in face's).
  float LineHeight(float fontSize);

  GlyphBitmap Rasterize(std::uint32_t glyphIndex, int pixelSize, std::uint16_t face = 0);

  // Which face draws each character of the text (in the order of the decoded characters), and whether that
  // face has a glyph for it; characters that need no glyph get face 0 and true.
  struct Coverage {
    std::vector<char32_t> characters;
    std::vector<std::uint16_t> faces;
    std::vector<bool> covered;
  };
  Coverage Cover(std::string_view utf8);

  // The first character a layout since the last call had to draw with no face covering it (drawn as the
  // built-in face's missing-glyph box), if any.
  std::optional<char32_t> TakeUncovered();

  // A face's file (the name given for one added from bytes).
  FontFile FaceFile(std::uint16_t face) const;
  // Layouts held in the cache, for tests of the cache.
  std::size_t CachedLayouts() const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
