/*
 * Works out which glyphs and Thai words the texts of each match need, cuts them out of this
 * machine's fonts and dictionary, and stages a copy of the root that carries them. ReadMatchTexts
 * collects the texts by match from the catalog and its records; MakeFontSubsets and
 * MakeWordSubsets each turn them into subsets held in memory. StageRootWithFonts takes those
 * results, links the root's files into a new folder, adds the subsets as files and assets, and
 * writes the new catalog last. The stage folder is left to the caller, who gets its path.
 */
#include "content/FontSubsets.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "content/Readers.h"
#include "content/RootTools.h"
#include "content/TextCoverage.h"
#include "platform/assets/Catalog.h"
#include "platform/assets/Sha256.h"
#include "platform/core/FileRead.h"
#include "platform/core/Utf8.h"
#include "platform/render/Font.h"
#include "platform/render/WordBreak.h"

namespace pw {

namespace fs = std::filesystem;

namespace {

Result<Catalog> ReadRootCatalog(const fs::path& root) {
  auto text = ReadWholeFile((root / kCatalogFileName).string(), kContentFileLimit);
  if (!text) return Result<Catalog>::Fail(text.error());
  auto catalog = Catalog::Parse(*text);
  // Parse is given the text alone, so the path is put before its error here.
  if (!catalog) return Result<Catalog>::Fail((root / kCatalogFileName).string() + ": " + catalog.error());
  return catalog;
}

// The characters the shaper may write a character as: its canonical decomposition, and Thai's and Lao's sara am
// (nikhahit or niggahita, then sara aa), which HarfBuzz splits whether the font has a glyph for it or not.
void AddShapingPieces(hb_set_t* unicodes, hb_codepoint_t cp, int depth = 0) {
  hb_set_add(unicodes, cp);
  // Bounds the recursion; what is reached at depth 5 is still added but not taken apart. U+1EA4
  // needs two steps: into U+00C2 and U+0301, then U+00C2 into U+0041 and U+0302, and all five end
  // up in the set.
  if (depth > 4) return;
  // Handled by hand because Unicode gives these two only a compatibility decomposition, which
  // hb_unicode_decompose does not return.
  if (cp == 0x0E33 || cp == 0x0EB3) {
    AddShapingPieces(unicodes, cp == 0x0E33 ? 0x0E4D : 0x0ECD, depth + 1);
    AddShapingPieces(unicodes, cp == 0x0E33 ? 0x0E32 : 0x0EB2, depth + 1);
    return;
  }
  hb_codepoint_t a = 0;
  hb_codepoint_t b = 0;
  if (hb_unicode_decompose(hb_unicode_funcs_get_default(), cp, &a, &b) == 0) return;
  AddShapingPieces(unicodes, a, depth + 1);
  // b is 0 when a character decomposes into a single other one, as U+212B does into U+00C5.
  if (b != 0) AddShapingPieces(unicodes, b, depth + 1);
}

// The face cut to the code points, its layout tables kept for them (the shaping of those characters).
Result<std::string> Cut(const FontFile& file, const std::set<char32_t>& codePoints) {
  using R = Result<std::string>;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.c_str());
  if (blob == nullptr) return R::Fail("font \"" + file.path + "\": cannot be read");
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file.index));
  // The face holds a reference of its own to the blob, so this one can go at once.
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) {
    hb_face_destroy(face);
    return R::Fail("font \"" + file.path + "\": no memory to cut it");
  }
  // The set belongs to the input and goes with it, so it is filled here and not destroyed
  // separately.
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  for (char32_t cp : codePoints) AddShapingPieces(unicodes, cp);
  hb_face_t* cut = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  if (cut == nullptr) return R::Fail("font \"" + file.path + "\": HarfBuzz could not cut it");
  hb_blob_t* out = hb_face_reference_blob(cut);
  unsigned length = 0;
  const char* data = hb_blob_get_data(out, &length);
  // The data pointer is good only as long as the blob is, so the bytes are copied before both are
  // released.
  std::string bytes(data, length);
  hb_blob_destroy(out);
  hb_face_destroy(cut);
  return bytes;
}

// "NotoSansCJK-Regular-2.otf": the file's stem, the face's index in a collection, the kind of outlines.
std::string SubsetName(const FontFile& file, const std::string& bytes) {
  std::string name = fs::path(file.path).stem().string();
  if (file.index > 0) name += "-" + std::to_string(file.index);
  // "OTTO" opens an OpenType file with CFF outlines. The cut bytes are asked, not the source's
  // extension, since a face out of a .ttc collection may be of either kind.
  return name + (bytes.rfind("OTTO", 0) == 0 ? ".otf" : ".ttf");
}

// The root's match ids, and the texts drawn for each match.
struct MatchTexts {
  // In the order MatchIds gives them, which is also the order of the subsets made later. A match
  // without texts has no entry in textsOf.
  std::vector<std::string> matches;
  std::map<std::string, std::vector<std::string>> textsOf;  // by match id
};

Result<MatchTexts> ReadMatchTexts(const fs::path& root) {
  using R = Result<MatchTexts>;
  auto catalog = ReadRootCatalog(root);
  if (!catalog) return R::Fail(catalog.error());
  MatchTexts out;
  out.matches = MatchIds(catalog->Assets());
  for (const CatalogAsset& asset : catalog->Assets()) {
    if (!asset.refusal.empty()) continue;
    const std::vector<std::string> of = MatchesOfAsset(asset, out.matches);
    if (of.empty()) continue;
    std::string json;
    // Only these three types have their file read; for the others TextsOfRecord gets an empty
    // string. A record that cannot be read fails the whole call rather than leaving its characters
    // out of the fonts.
    if (asset.type == kHotspotDataType || asset.type == kFinalCardDataType || asset.type == kPlayerDataType) {
      auto read = ReadWholeFile((root / asset.file).string(), kContentFileLimit);
      if (!read) return R::Fail(read.error());
      json = std::move(*read);
    }
    for (const ContentText& text : TextsOfRecord(asset.type, asset.file, json))
      for (const std::string& match : of) out.textsOf[match].push_back(text.text);
  }
  return out;
}

}  // namespace

Result<std::vector<FontSubset>> MakeFontSubsets(const std::string& rootPath) {
  using R = Result<std::vector<FontSubset>>;
  auto read = ReadMatchTexts(fs::path(rootPath));
  if (!read) return R::Fail(read.error());
  const std::vector<std::string>& matches = read->matches;
  std::map<std::string, std::vector<std::string>>& textsOf = read->textsOf;

  auto font = Font::Load(kDefaultFontPath);
  if (!font) return R::Fail(font.error());
  const auto page = PageFontRanges();
  // The ranges include both their ends. Characters of face 0 that lie in them go into no subset.
  auto inPage = [&](char32_t cp) {
    return std::any_of(page.begin(), page.end(),
                       [cp](const auto& r) { return cp >= r.first && cp <= r.second; });
  };
  std::vector<FontSubset> out;
  for (const std::string& match : matches) {
    std::map<std::uint16_t, std::set<char32_t>> used;
    // The faces in the order the texts first use them, which `used`, sorted by number, does not
    // keep. If the texts meet face 2 and then face 1, the subset of face 2 comes first.
    std::vector<std::uint16_t> order;
    for (const std::string& text : textsOf[match]) {
      const Font::Coverage coverage = (*font)->Cover(text);
      for (std::size_t i = 0; i < coverage.characters.size(); ++i) {
        const char32_t cp = coverage.characters[i];
        const std::uint16_t face = coverage.faces[i];
        // A space goes with the face of its run, which needs its glyph for its width.
        if (!coverage.covered[i] || (face == 0 && inPage(cp))) continue;
        // Must come before the insertion, which creates the face's entry; the other way round no
        // face would be listed.
        if (used.count(face) == 0) order.push_back(face);
        used[face].insert(cp);
      }
    }
    for (std::uint16_t face : order) {
      const FontFile file = (*font)->FaceFile(face);
      auto bytes = Cut(file, used[face]);
      if (!bytes) return R::Fail(bytes.error());
      FontSubset subset;
      subset.match = match;
      // Named after the cutting, because the extension depends on the cut bytes.
      subset.path = match + "/fonts/" + SubsetName(file, *bytes);
      subset.source = file.path + (file.index > 0 ? "#" + std::to_string(file.index) : "");
      std::error_code ec;
      subset.sourceBytes = static_cast<std::size_t>(fs::file_size(file.path, ec));
      // Counts the characters of the texts, not the pieces Cut adds for shaping.
      subset.characters = used[face].size();
      std::set<std::string> scripts;
      for (char32_t cp : used[face]) scripts.insert(ScriptName(cp));
      subset.scripts.assign(scripts.begin(), scripts.end());
      // Moved last: SubsetName has read the bytes by now.
      subset.bytes = std::move(*bytes);
      out.push_back(std::move(subset));
    }
  }
  return out;
}

Result<std::vector<WordSubset>> MakeWordSubsets(const std::string& rootPath,
                                                std::vector<std::string>* notes) {
  using R = Result<std::vector<WordSubset>>;
  auto read = ReadMatchTexts(fs::path(rootPath));
  if (!read) return R::Fail(read.error());
  const std::shared_ptr<const WordList> dictionary = SystemThaiWords();
  std::vector<WordSubset> out;
  for (const std::string& match : read->matches) {
    std::vector<std::u32string> words;
    bool thai = false;
    for (const std::string& text : read->textsOf[match]) {
      const std::vector<char32_t> chars = DecodeUtf8(text);
      if (std::none_of(chars.begin(), chars.end(), IsThaiLetter)) continue;
      // Set before the dictionary is looked at, so that a match with Thai text on a machine
      // without one still gets its note.
      thai = true;
      if (!dictionary) continue;
      for (std::u32string& word : dictionary->WordsIn(chars)) words.push_back(std::move(word));
    }
    if (thai && !dictionary && notes != nullptr)
      notes->push_back(match + ": no Thai dictionary on this machine (" + SystemThaiWordsPath() +
                       ", Debian's libthai-data): in the browser its Thai lines break at their spaces only");
    // Empty when the match has no Thai text, when there is no dictionary, or when none of its
    // words occur; no file is made then. Past this point the dictionary is known to be there,
    // since `words` is filled from nothing else.
    if (words.empty()) continue;
    const WordList list(std::move(words));
    WordSubset subset;
    subset.match = match;
    subset.path = match + "/words/thai.txt";
    subset.text = list.Text();
    // Taken from the list, as `words` has been moved into it.
    subset.words = list.Size();
    subset.source = SystemThaiWordsPath();
    subset.sourceWords = dictionary->Size();
    out.push_back(std::move(subset));
  }
  return out;
}

Result<std::string> StageRootWithFonts(const std::string& rootPath, const std::vector<FontSubset>& subsets,
                                       const std::string& parent, const std::vector<WordSubset>& words) {
  using R = Result<std::string>;
  const fs::path root(rootPath);
  auto catalog = ReadRootCatalog(root);
  if (!catalog) return R::Fail(catalog.error());
  std::error_code ec;
  std::random_device random;
  const fs::path stage = fs::path(parent) / ("pitchwalk-fonts-" + std::to_string(random()));
  // create_directories returns false when the folder exists already, so a random name that is
  // taken ends in an error and not in two stages mixed together.
  if (!fs::create_directories(stage, ec) || ec)
    return R::Fail(stage.string() + ": cannot be created (" + ec.message() + ")");
  auto fail = [&](const std::string& why) {
    // Removing the stage takes away links and copies only; the root's files keep their own names.
    // The reason was built before this call sets `ec` anew.
    fs::remove_all(stage, ec);
    return R::Fail(why);
  };
  std::vector<CatalogFile> files = catalog->Files();
  for (const CatalogFile& f : files) {
    const fs::path from = root / f.path;
    const fs::path to = stage / f.path;
    fs::create_directories(to.parent_path(), ec);
    // A hard link costs no space but shares its content with the root, so a staged file must not
    // be edited in place. Where linking fails, as between two file systems, the file is copied.
    fs::create_hard_link(from, to, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(from, to, ec);
    }
    if (ec) return fail(from.string() + ": cannot be staged (" + ec.message() + ")");
  }
  std::vector<CatalogAsset> assets = catalog->Assets();
  std::map<std::string, int> count;  // fonts per match, then word lists
  // The file added and listed as an asset of the match ("M/font/N", "M/words/N"), or why not.
  auto add = [&](const std::string& match, const std::string& path, const std::string& bytes,
                 std::string_view type, const std::string& kind) -> std::optional<std::string> {
    // `files` grows with each addition, so this also catches two subsets with one path, such as
    // faces of the same file name from different folders.
    if (std::any_of(files.begin(), files.end(), [&](const CatalogFile& f) { return f.path == path; }))
      return path + ": the root has such a file already";
    const fs::path to = stage / path;
    fs::create_directories(to.parent_path(), ec);
    // The stream is a temporary and closes at the end of the statement, so the bytes are flushed
    // before the size is compared. A full disk shows up there as a file that is too short.
    std::ofstream(to, std::ios::binary) << bytes;
    if (!fs::is_regular_file(to, ec) || fs::file_size(to, ec) != bytes.size())
      return to.string() + ": cannot be written";
    files.push_back({path, bytes.size(), Sha256Hex(bytes)});
    CatalogAsset asset;
    // Numbered from 1 for each match and kind: two fonts and a word list of m0 become "m0/font/1",
    // "m0/font/2" and "m0/words/1".
    asset.key = match + "/" + kind + "/" + std::to_string(++count[match + "/" + kind]);
    asset.labels = {match};
    asset.type = std::string(type);
    asset.file = path;
    assets.push_back(std::move(asset));
    return std::nullopt;
  };
  for (const FontSubset& subset : subsets)
    if (auto why = add(subset.match, subset.path, subset.bytes, kFontType, "font")) return fail(*why);
  for (const WordSubset& subset : words)
    if (auto why = add(subset.match, subset.path, subset.text, kWordsType, "words")) return fail(*why);
  // Only the files are sorted by path. The assets keep the catalog's order, with the new ones at
  // the end.
  std::sort(files.begin(), files.end(),
            [](const CatalogFile& a, const CatalogFile& b) { return a.path < b.path; });
  std::ofstream(stage / kCatalogFileName, std::ios::binary) << CatalogJson(files, assets);
  return stage.string();
}

std::string DescribeSubset(const WordSubset& subset) {
  return subset.path + ": Thai, " + std::to_string(subset.words) + " words, " +
         std::to_string(subset.text.size()) + " bytes (of " + std::to_string(subset.sourceWords) +
         " words in " + subset.source + ")";
}

std::string DescribeSubset(const FontSubset& subset) {
  std::string scripts;
  // The separator goes before each name but the first, so A and B give "A, B".
  for (const std::string& s : subset.scripts) scripts += (scripts.empty() ? "" : ", ") + s;
  return subset.path + ": " + scripts + ", " + std::to_string(subset.characters) + " characters, " +
         std::to_string(subset.bytes.size()) + " bytes (cut from " + subset.source + ", " +
         std::to_string(subset.sourceBytes) + " bytes)";
}

}  // namespace pw
