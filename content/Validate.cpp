#include "content/Validate.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "content/Readers.h"
#include "platform/assets/AssetSettings.h"
#include "platform/assets/Catalog.h"
#include "platform/assets/FileSource.h"

namespace pw {
namespace {

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string Pixels(float v) {
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

class Checker {
 public:
  explicit Checker(std::ostream& out) : _out(out) {}

  void Problem(const std::string& line) {
    _out << line << '\n';
    ++_problems;
  }
  int Problems() const { return _problems; }

  // A sprite whose pixels a portrait could not copy as they are.
  void CheckSprite(const std::string& where, const char* field, const std::shared_ptr<Sprite>& sprite) {
    if (!sprite) return Problem(where + field + ": no sprite");
    const Rect& rect = sprite->GetRect();
    const Rect& textureRect = sprite->TextureRect();
    if (rect.width != textureRect.width || rect.height != textureRect.height)
      Problem(where + field + ": textureRect is " + Pixels(textureRect.width) + " x " +
              Pixels(textureRect.height) + " pixels but rect is " + Pixels(rect.width) + " x " +
              Pixels(rect.height) + "; the two must be the same size");
    if (!sprite->GetTexture() || !sprite->GetTexture()->Readable())
      Problem(where + field + ": the texture's pixels cannot be read");
  }

  void CheckRecord(const CatalogAsset& asset, const std::shared_ptr<void>& record) {
    const std::string where = "asset " + Quote(asset.key) + " (" + asset.file + "): ";
    if (asset.type == kArrowsDataType) {
      const auto& path = *static_cast<const ArrowsData*>(record.get());
      if (path.arrowDatas.size() < 3)
        Problem(where + "the path has " + std::to_string(path.arrowDatas.size()) +
                " points; at least 3 are needed (the starting trigger stands on the third)");
    } else if (asset.type == kHotspotDataType) {
      const auto& hotspot = *static_cast<const HotspotData*>(record.get());
      CheckSprite(where, "hotspotSprite", hotspot.hotspotSprite);
      if (!hotspot.audioClip || hotspot.audioClip->Frames() == 0)
        Problem(where + "audioClip: the clip holds no sound");
    } else if (asset.type == kPlayerDataType) {
      CheckSprite(where, "playerImage", static_cast<const PlayerData*>(record.get())->playerImage);
    } else if (asset.type == kFinalCardDataType) {
      CheckSprite(where, "finalCardSprite", static_cast<const FinalCardData*>(record.get())->finalCardSprite);
    }
  }

 private:
  std::ostream& _out;
  int _problems = 0;
};

// What the readiness gate waits for, per match M: the four kinds the loaders ask for, by type and keys.
struct GateNeed {
  std::string_view type;
  const char* kind;    // as a person names it
  const char* suffix;  // one key, M + suffix; nullptr: every asset carrying the label and M
  const char* label;
};
constexpr GateNeed kGateNeeds[] = {
    {kArrowsDataType, "arrow path", "arrow", nullptr},
    {kHotspotDataType, "hotspots", nullptr, "hotspot"},
    {kPlayerDataType, "players", nullptr, "player"},
    {kDistancesDataType, "distance labels", "distance", nullptr},
};

bool IsContentType(std::string_view type) {
  return type == kArrowsDataType || type == kHotspotDataType || type == kPlayerDataType ||
         type == kDistancesDataType || type == kFinalCardDataType;
}

// The matches a catalog holds: every label of a content record other than the kinds' own labels, and the
// match id in front of an arrow path's key ("A12arrow").
std::set<std::string> MatchesOf(const Catalog& catalog) {
  std::set<std::string> matches;
  for (const CatalogAsset& asset : catalog.Assets()) {
    if (!IsContentType(asset.type)) continue;
    for (const std::string& label : asset.labels)
      if (label != "hotspot" && label != "player") matches.insert(label);
    constexpr std::string_view kArrowSuffix = "arrow";
    if (asset.type == kArrowsDataType && asset.key.size() > kArrowSuffix.size() &&
        std::string_view(asset.key).ends_with(kArrowSuffix))
      matches.insert(asset.key.substr(0, asset.key.size() - kArrowSuffix.size()));
  }
  return matches;
}

// A match starts only when each kind finds its assets: one line per kind that finds none. (An asset that is
// found but does not load has its own line already.)
void CheckMatches(const Catalog& catalog, Checker& check) {
  for (const std::string& match : MatchesOf(catalog)) {
    for (const GateNeed& need : kGateNeeds) {
      const std::vector<std::string> keys = need.suffix ? std::vector<std::string>{match + need.suffix}
                                                        : std::vector<std::string>{need.label, match};
      const bool found =
          std::any_of(catalog.Assets().begin(), catalog.Assets().end(),
                      [&](const CatalogAsset& a) { return a.type == need.type && a.CarriesAll(keys); });
      if (found) continue;
      const std::string asked = need.suffix ? "the key " + keys[0] : "the keys " + KeyListText(keys);
      check.Problem("match " + Quote(match) + ": no " + std::string(need.type) + " asset carries " + asked +
                    ", so the match can never start (its " + need.kind + " never load)");
    }
  }
}

// A device holds every clip of the match it plays within one budget, though the clips were decoded here one
// at a time: one line for each match whose clips together do not fit.
void CheckClipBudget(const Catalog& catalog, const std::map<std::string, std::uint64_t>& clipBytes,
                     std::uint64_t budget, Checker& check) {
  for (const std::string& match : MatchesOf(catalog)) {
    std::set<std::string> clips;
    for (const CatalogAsset& asset : catalog.Assets())
      if (asset.Carries(match))
        for (const std::string& dep : asset.dependencies)
          if (clipBytes.count(dep) != 0) clips.insert(dep);
    std::uint64_t total = 0;
    for (const std::string& clip : clips) total += clipBytes.at(clip);
    if (total <= budget) continue;
    check.Problem("match " + Quote(match) + ": its clips take " + std::to_string((total + (1u << 20) - 1) >> 20) +
                  " MiB decoded together, more than the decoded-audio budget (" + FormatByteSize(budget) +
                  "), so not all of its hotspots can load");
  }
}

}  // namespace

int ValidateContent(const std::string& root, std::ostream& out) {
  Checker check(out);
  AssetSettings settings;
  settings.root = root;
  if (assets_detail::IsRemoteRoot(root))
    settings.cacheDirectory = assets_detail::DefaultCacheDirectory();
  else if (!std::filesystem::is_directory(root)) {
    check.Problem(root + ": not a directory");
    return 1;
  }
  auto source = assets_detail::MakeFileSource(settings, nullptr);
  if (!source) {
    check.Problem(root + ": " + source.error());
    return 1;
  }
  auto catalogText = (*source)->ReadCatalog();
  if (!catalogText) {
    check.Problem(catalogText.error());
    return 1;
  }
  auto catalog = Catalog::Parse(*catalogText);
  if (!catalog) {
    check.Problem(catalog.error());
    return 1;
  }
  for (const std::string& problem : catalog->Problems()) check.Problem(problem);

  // The budgets a device holds a match to, checked against the catalog before anything is read. A match is
  // downloaded by its id, a label; the kind labels are only ever asked for together with a match id.
  std::map<std::string, size_t> carried;
  for (const CatalogAsset& asset : catalog->Assets()) {
    std::set<std::string> keys(asset.labels.begin(), asset.labels.end());
    for (const std::string& key : keys)
      if (key != "hotspot" && key != "player") ++carried[key];
  }
  bool overBudget = false;
  for (const auto& [key, count] : carried) {
    if (count <= settings.maxRecordsPerKey) continue;
    check.Problem(std::to_string(count) + " assets carry the key " + Quote(key) +
                  ", more than the limit of " + std::to_string(settings.maxRecordsPerKey) +
                  " records per match");
    overBudget = true;
  }
  uint64_t declared = 0;
  for (const CatalogFile& file : catalog->Files()) declared += file.size;
  if (declared > settings.maxKeyBytes) {
    check.Problem("the catalog declares " + std::to_string(declared) +
                  " bytes of files, more than the whole-match limit (" +
                  FormatByteSize(settings.maxKeyBytes) + ")");
    overBudget = true;
  }
  // A device refuses such a match before reading any of it, so neither is it read here.
  if (overBudget) {
    out << root << ": " << check.Problems() << (check.Problems() == 1 ? " problem" : " problems")
        << " (not read further: the match is over its budget)\n";
    return 1;
  }

  // Every listed file: present, of its size, with its digest.
  std::map<std::string, std::string> bytes;
  for (const CatalogFile& file : catalog->Files()) {
    assets_detail::ByteCounter counter(nullptr, file.size);
    auto read = (*source)->Read(file, counter);
    if (read)
      bytes[file.path] = std::move(*read);
    else
      check.Problem(read.error());
  }

  // Each dependency decoded as the app's asset client would, within the same limits. A picture is decoded
  // once and kept; a clip is decoded for each asset that uses it and let go with that asset's record, so
  // that one clip at a time is held (a match's clips together may take far more than one). A failure is
  // reported once.
  const PngLimits pictures = ContentPictureLimits(settings);
  const AudioLimits clips = ContentAudioLimits(settings);
  std::map<std::string, std::optional<DependencyResolver::Entry>> decoded;
  std::map<std::string, std::uint64_t> clipBytes;  // what each clip takes decoded
  auto decode = [&](const std::string& path) -> std::optional<DependencyResolver::Entry> {
    auto it = decoded.find(path);
    if (it != decoded.end()) return it->second;
    std::optional<DependencyResolver::Entry> entry;
    auto found = bytes.find(path);
    if (found != bytes.end()) {  // a missing or damaged file has been reported already
      auto made = DecodeContentFile(found->second, path, pictures, clips);
      if (made && made->type == typeid(AudioClip)) {
        clipBytes[path] = static_cast<const AudioClip*>(made->object.get())->Samples().size() * sizeof(float);
        return std::move(*made);
      }
      if (made)
        entry = std::move(*made);
      else
        check.Problem(made.error());
    }
    return decoded.emplace(path, std::move(entry)).first->second;
  };

  for (const CatalogAsset& asset : catalog->Assets()) {
    if (!asset.refusal.empty()) {
      check.Problem(asset.refusal);
      continue;
    }
    std::map<std::string, DependencyResolver::Entry> entries;
    bool complete = bytes.count(asset.file) != 0;
    for (const std::string& dep : asset.dependencies) {
      const auto entry = decode(dep);
      if (entry)
        entries.emplace(dep, *entry);
      else
        complete = false;
    }
    if (!complete) continue;  // its files' problems are on the lines above
    DependencyResolver resolver(asset.key, asset.file, std::move(entries));
    auto record = ReadContentRecord(asset.type, bytes[asset.file], resolver);
    if (!record) {
      check.Problem("asset " + Quote(asset.key) + " (" + asset.file + "): " + record.error());
      continue;
    }
    check.CheckRecord(asset, *record);
  }

  CheckMatches(*catalog, check);
  CheckClipBudget(*catalog, clipBytes, clips.budget->Bytes(), check);

  const std::string counts = std::to_string(catalog->Assets().size()) + " assets, " +
                             std::to_string(catalog->Files().size()) + " files";
  if (check.Problems() == 0) {
    out << root << ": in order (" << counts << ")\n";
    return 0;
  }
  out << root << ": " << check.Problems() << (check.Problems() == 1 ? " problem" : " problems") << " ("
      << counts << ")\n";
  return 1;
}

}  // namespace pw
