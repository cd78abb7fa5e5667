#include "content/Validate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/MatchKeys.h"
#include "content/Readers.h"
#include "platform/assets/AssetClient.h"
#include "platform/assets/AssetSettings.h"
#include "platform/assets/Catalog.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/core/Printable.h"
#include "platform/core/Words.h"
#include "platform/json/JsonText.h"
#include "platform/media/Png.h"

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

// A position or a distance in field units, to the centimetre of the room.
std::string Units(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string At(float x, float z) {
  return "(" + Units(x) + ", " + Units(z) + ")";
}

// ---- findings
// ------------------------------------------------------------------------------------------------

enum class Severity { Error, Warning };

struct Finding {
  Finding(Severity s, std::string m, std::string f = {}, std::size_t l = 0, std::size_t c = 0,
          std::string p = {})
      : severity(s), message(std::move(m)), file(std::move(f)), line(l), column(c), pointer(std::move(p)) {}

  Severity severity;
  std::string message;  // the whole text line, without "warning: "
  std::string file;     // the file it is about; empty: the root as a whole
  std::size_t line;     // from 1; 0: not known
  std::size_t column;
  std::string pointer;  // a JSON Pointer into file; empty: none
};

// A JSON string of outside text, escaped as the text lines are (so valid UTF-8 without control characters).
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : PrintableLine(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Prints each finding as it is found, as a text line or as a JSON object, and counts them.
class Report {
 public:
  Report(std::ostream& out, bool json) : _out(out), _json(json) {}

  void Add(const Finding& f) {
    (f.severity == Severity::Error ? _errors : _warnings) += 1;
    if (!_json) {
      _out << (f.severity == Severity::Warning ? "warning: " : "") << PrintableLine(f.message) << '\n';
      return;
    }
    auto number = [](std::size_t n) { return n == 0 ? std::string("null") : std::to_string(n); };
    _out << "{\"severity\": " << (f.severity == Severity::Error ? "\"error\"" : "\"warning\"")
         << ", \"file\": " << (f.file.empty() ? "null" : JsonString(f.file))
         << ", \"line\": " << number(f.line) << ", \"column\": " << number(f.column)
         << ", \"path\": " << (f.line == 0 && f.pointer.empty() ? "null" : JsonString(f.pointer))
         << ", \"message\": " << JsonString(f.message) << "}\n";
  }
  void Error(std::string message, std::string file = {}) {
    Add({Severity::Error, std::move(message), std::move(file)});
  }

  int Errors() const { return _errors; }
  int Warnings() const { return _warnings; }

  // The last line of the text output: the verdict and what was read. Returns the exit code.
  int End(const std::string& root, const std::string& counts, const char* note = nullptr) {
    if (!_json) {
      auto many = [](int n, const char* one, const char* more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
      };
      std::string verdict = _errors == 0 ? "in order" : many(_errors, "problem", "problems");
      if (_warnings > 0) verdict += ", " + many(_warnings, "warning", "warnings");
      _out << PrintableLine(root) << ": " << verdict << " (" << (note ? note : counts) << ")\n";
    }
    return _errors == 0 ? 0 : 1;
  }

 private:
  std::ostream& _out;
  bool _json;
  int _errors = 0;
  int _warnings = 0;
};

// Where things of catalog.json stand, found once each.
class CatalogPlaces {
 public:
  explicit CatalogPlaces(std::string_view text) : _locator(text) {}

  Finding At(Severity severity, std::string message, const std::string& pointer) {
    Finding f{severity, std::move(message), std::string(kCatalogFileName)};
    f.pointer = pointer;
    if (auto at = _locator.Find(pointer)) {
      f.line = at->line;
      f.column = at->column;
    }
    return f;
  }
  Finding Asset(Severity severity, std::string message, std::size_t index, std::string_view member = {}) {
    std::string pointer = "/assets/" + std::to_string(index);
    if (!member.empty()) pointer += "/" + std::string(member);
    return At(severity, std::move(message), pointer);
  }

 private:
  json::TextLocator _locator;
};

// ---- the catalog, indexed once
// ------------------------------------------------------------------------------

bool IsContentType(std::string_view type) {
  return type == kArrowsDataType || type == kHotspotDataType || type == kPlayerDataType ||
         type == kDistancesDataType || type == kFinalCardDataType;
}

bool IsKindLabel(std::string_view label) {
  return std::find(std::begin(kKindLabels), std::end(kKindLabels), label) != std::end(kKindLabels);
}

// The kinds the program takes one record of, by the key glued to the match id.
struct SingleKind {
  std::string_view type;
  std::string_view suffix;
};
constexpr SingleKind kSingleKinds[] = {
    {kArrowsDataType, kArrowKeySuffix},
    {kDistancesDataType, kDistanceKeySuffix},
    {kFinalCardDataType, kFinalCardKeySuffix},
};

// The kinds the program takes every record of, by their kind label and the match id.
struct ListKind {
  std::string_view type;
  std::string_view label;
  const char* one;  // a record, as a person names it
};
constexpr ListKind kListKinds[] = {
    {kHotspotDataType, kHotspotLabel, "hotspot"},
    {kPlayerDataType, kPlayerLabel, "player"},
};

class CatalogIndex {
 public:
  explicit CatalogIndex(const Catalog& catalog) : _assets(catalog.Assets()) {
    for (std::size_t i = 0; i < _assets.size(); ++i) {
      auto add = [&](std::string_view key) {
        std::vector<std::size_t>& list = _carriers[key];
        if (list.empty() || list.back() != i) list.push_back(i);  // a label repeated, or equal to the key
      };
      add(_assets[i].key);
      for (const std::string& label : _assets[i].labels) add(label);
    }
  }

  // The assets that carry the key, in catalog order.
  const std::vector<std::size_t>& Carrying(std::string_view key) const {
    static const std::vector<std::size_t> kNone;
    auto it = _carriers.find(key);
    return it == _carriers.end() ? kNone : it->second;
  }
  // Those of them of the type (that also carry `also`, when given), as the program's loads take them.
  std::vector<std::size_t> Taken(std::string_view key, std::string_view type,
                                 std::string_view also = {}) const {
    std::vector<std::size_t> out;
    for (std::size_t i : Carrying(key))
      if (_assets[i].type == type && (also.empty() || _assets[i].Carries(also))) out.push_back(i);
    return out;
  }

 private:
  const std::vector<CatalogAsset>& _assets;
  std::unordered_map<std::string_view, std::vector<std::size_t>> _carriers;
};

// The matches a catalog holds: the id in front of a single kind's key ("A12arrow" of an ArrowsData, or of
// an asset that carries A12), and the one other label of an asset that carries a kind label.
std::set<std::string> MatchesOf(const std::vector<CatalogAsset>& assets) {
  std::set<std::string> matches;
  for (const CatalogAsset& asset : assets) {
    if (!IsContentType(asset.type)) continue;
    for (const SingleKind& kind : kSingleKinds) {
      if (asset.key.size() <= kind.suffix.size() || !std::string_view(asset.key).ends_with(kind.suffix))
        continue;
      std::string id = asset.key.substr(0, asset.key.size() - kind.suffix.size());
      if (asset.type == kind.type || asset.Carries(id)) matches.insert(std::move(id));
    }
    if (!std::any_of(asset.labels.begin(), asset.labels.end(), IsKindLabel)) continue;
    std::set<std::string_view> others;
    for (const std::string& label : asset.labels)
      if (!IsKindLabel(label)) others.insert(label);
    if (others.size() == 1) matches.insert(std::string(*others.begin()));
  }
  return matches;
}

// A label that a single kind's load asks for as its key ("A12arrow" of match A12), or the pitch picture's.
bool AskedForByKey(std::string_view label, const std::set<std::string>& matches) {
  if (label == kFieldKey) return true;
  for (const SingleKind& kind : kSingleKinds)
    if (label.size() > kind.suffix.size() && label.ends_with(kind.suffix) &&
        matches.count(std::string(label.substr(0, label.size() - kind.suffix.size()))) != 0)
      return true;
  return false;
}

// ---- the records
// -----------------------------------------------------------------------------------------------

// What the match checks need of the records read: each path's points and each hotspot's trigger, by asset.
struct Observed {
  std::unordered_map<std::size_t, std::vector<Vec2>> paths;
  struct Trigger {
    Vec2 at{0.0f};
    std::size_t line = 0;  // of "xTrigger" in the record file
    std::size_t column = 0;
  };
  std::unordered_map<std::size_t, Trigger> triggers;
  std::unordered_map<std::string, std::uint64_t> pictureBytes;  // each picture decoded, what it takes decoded
};

bool OnThePitch(float x, float z) {
  return std::fabs(x) <= kFieldWidth / 2 && std::fabs(z) <= kFieldLength / 2;
}

std::string PitchText() {
  return "the pitch runs x from " + Units(-kFieldWidth / 2) + " to " + Units(kFieldWidth / 2) +
         " and z from " + Units(-kFieldLength / 2) + " to " + Units(kFieldLength / 2);
}

class RecordChecks {
 public:
  RecordChecks(Report& report, Observed& observed) : _report(report), _observed(observed) {}

  // A sprite whose pixels a portrait could not copy as they are.
  void CheckSprite(const std::string& where, const std::string& file, const char* field,
                   const std::shared_ptr<Sprite>& sprite) {
    if (!sprite) return _report.Error(where + field + ": no sprite", file);
    const Rect& rect = sprite->GetRect();
    const Rect& textureRect = sprite->TextureRect();
    if (rect.width != textureRect.width || rect.height != textureRect.height)
      _report.Error(where + field + ": textureRect is " + Pixels(textureRect.width) + " x " +
                        Pixels(textureRect.height) + " pixels but rect is " + Pixels(rect.width) + " x " +
                        Pixels(rect.height) + "; the two must be the same size",
                    file);
    if (!sprite->GetTexture() || !sprite->GetTexture()->Readable())
      _report.Error(where + field + ": the texture's pixels cannot be read", file);
  }

  void Check(std::size_t index, const CatalogAsset& asset, const std::string& bytes,
             const std::shared_ptr<void>& record) {
    const std::string where = "asset " + Quote(asset.key) + " (" + asset.file + "): ";
    json::TextLocator locator(bytes);
    // An item the walk shows off the pitch: one warning per record, at its first such item.
    auto offPitch = [&](std::size_t outside, std::size_t of, const char* what, const std::string& pointer,
                        float x, float z) {
      if (outside == 0) return;
      Finding f{Severity::Warning, where, asset.file};
      if (of == 1)
        f.message += std::string("the ") + what + " at " + At(x, z) + " stands outside the pitch (" +
                     PitchText() + ")";
      else
        f.message += std::to_string(outside) + " of its " + std::to_string(of) + " " + what +
                     " stand outside the pitch (" + PitchText() + "), the first at " + At(x, z);
      f.pointer = pointer;
      if (auto at = locator.Find(pointer)) {
        f.line = at->line;
        f.column = at->column;
      }
      _report.Add(std::move(f));
    };
    // Items of a list: how many stand off the pitch, and the first of them.
    auto offPitchList = [&](const auto& items, const char* what, const char* list, auto position) {
      std::size_t outside = 0;
      std::size_t first = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const Vec2 p = position(items[i]);
        if (OnThePitch(p.x, p.y)) continue;
        if (outside++ == 0) first = i;
      }
      if (outside == 0) return;
      const Vec2 p = position(items[first]);
      offPitch(outside, items.size() == 1 ? 1 : items.size(), what,
               std::string("/") + list + "/" + std::to_string(first), p.x, p.y);
    };

    if (asset.type == kArrowsDataType) {
      const auto& path = static_cast<const ArrowsData*>(record.get())->arrowDatas;
      if (path.size() < 3)
        _report.Error(where + "the path has " + std::to_string(path.size()) +
                          " points; at least 3 are needed (the starting trigger stands on the third)",
                      asset.file);
      offPitchList(path, "path points", "arrowDatas", [](const ArrowData& a) { return Vec2(a.x, a.z); });
      std::vector<Vec2>& points = _observed.paths[index];
      for (const ArrowData& a : path) points.emplace_back(a.x, a.z);
    } else if (asset.type == kDistancesDataType) {
      const auto& labels = static_cast<const DistancesData*>(record.get())->distanceDatas;
      offPitchList(labels, "distance labels", "distanceDatas", [](const DistanceData& d) {
        const Vec3 p = d.getLocalPosition();
        return Vec2(p.x, -p.z);
      });
    } else if (asset.type == kHotspotDataType) {
      const auto& hotspot = *static_cast<const HotspotData*>(record.get());
      CheckSprite(where, asset.file, "hotspotSprite", hotspot.hotspotSprite);
      if (!hotspot.audioClip || hotspot.audioClip->Frames() == 0)
        _report.Error(where + "audioClip: the clip holds no sound", asset.file);
      offPitch(OnThePitch(hotspot.x, hotspot.z) ? 0 : 1, 1, "hotspot's marker", "/x", hotspot.x, hotspot.z);
      offPitch(OnThePitch(hotspot.xTrigger, hotspot.zTrigger) ? 0 : 1, 1, "hotspot's trigger", "/xTrigger",
               hotspot.xTrigger, hotspot.zTrigger);
      Observed::Trigger& trigger = _observed.triggers[index];
      trigger.at = Vec2(hotspot.xTrigger, hotspot.zTrigger);
      if (auto at = locator.Find("/xTrigger")) {
        trigger.line = at->line;
        trigger.column = at->column;
      }
    } else if (asset.type == kPlayerDataType) {
      const auto& player = *static_cast<const PlayerData*>(record.get());
      CheckSprite(where, asset.file, "playerImage", player.playerImage);
      offPitch(OnThePitch(player.x, player.z) ? 0 : 1, 1, "player", "/x", player.x, player.z);
    } else if (asset.type == kFinalCardDataType) {
      CheckSprite(where, asset.file, "finalCardSprite",
                  static_cast<const FinalCardData*>(record.get())->finalCardSprite);
    } else if (asset.type == kTextureType) {
      const auto* texture = static_cast<const Texture*>(record.get());
      _observed.pictureBytes[asset.file] = DecodedPictureBytes(texture->Width(), texture->Height());
    }
  }

 private:
  Report& _report;
  Observed& _observed;
};

// The least distance from p to the path walked through points, in order.
float DistanceToPath(Vec2 p, const std::vector<Vec2>& points) {
  float best = points.empty() ? INFINITY : glm::length(p - points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 a = points[i - 1];
    const Vec2 ab = points[i] - a;
    const float length2 = glm::dot(ab, ab);
    const float t = length2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    best = std::min(best, glm::length(p - (a + t * ab)));
  }
  return best;
}

// The farthest a hotspot trigger's centre may stand from the visitor's for the two volumes to meet, however
// either is turned: half of each square's diagonal.
constexpr float kTriggerReach = (kHotspotTriggerSide + kVisitorVolumeSide) / 2 * 1.41421356f;

}  // namespace

int ValidateContent(const std::string& root, std::ostream& out, const ValidateOptions& options) {
  Report report(out, options.json);
  const std::string shownRoot = WithoutCredentials(root);
  AssetSettings settings;
  settings.root = root;
  if (assets_detail::IsRemoteRoot(root)) {
    settings.cacheDirectory = assets_detail::DefaultCacheDirectory();
  } else if (!std::filesystem::is_directory(root)) {
    report.Error(shownRoot + ": not a directory");
    return 1;
  }
  auto source = assets_detail::MakeFileSource(settings, nullptr);
  if (!source) {
    report.Error(shownRoot + ": " + source.error());
    return 1;
  }
  auto catalogText = (*source)->ReadCatalog();
  if (!catalogText) {
    report.Error(catalogText.error(), std::string(kCatalogFileName));
    return 1;
  }
  CatalogRemark fault;
  auto catalog = Catalog::Parse(*catalogText, &fault);
  if (!catalog) {
    Finding f{Severity::Error, catalog.error(), std::string(kCatalogFileName),
              fault.line,      fault.column,    fault.pointer};
    report.Add(std::move(f));
    return 1;
  }
  const std::vector<CatalogAsset>& assets = catalog->Assets();
  const std::string counts =
      std::to_string(assets.size()) + " assets, " + std::to_string(catalog->Files().size()) + " files";
  CatalogPlaces places(*catalogText);
  for (std::size_t i = 0; i < catalog->Problems().size(); ++i) {
    const CatalogRemark& place = catalog->ProblemPlaces()[i];
    report.Add({Severity::Error, catalog->Problems()[i], std::string(kCatalogFileName), place.line,
                place.column, place.pointer});
  }
  for (const CatalogRemark& unknown : catalog->UnknownKeys())
    report.Add({Severity::Warning, unknown.text, std::string(kCatalogFileName), unknown.line, unknown.column,
                unknown.pointer});

  // Each asset key once: a list would take a repeated entry twice, and a single load only the first.
  const CatalogIndex index(*catalog);
  {
    std::unordered_map<std::string_view, std::size_t> first;
    for (std::size_t i = 0; i < assets.size(); ++i) {
      auto [at, fresh] = first.emplace(assets[i].key, i);
      if (!fresh)
        report.Add(places.Asset(Severity::Error,
                                "catalog.json: asset " + Quote(assets[i].key) + " is listed twice (assets[" +
                                    std::to_string(at->second) + "] and assets[" + std::to_string(i) +
                                    "]); every asset needs a key of its own",
                                i, "key"));
    }
  }

  // The matches, and the labels that name neither a match nor a kind.
  std::set<std::string> matches = MatchesOf(assets);
  for (auto it = matches.begin(); it != matches.end();) {
    if (std::string refusal = MatchIdRefusal(*it); !refusal.empty()) {
      // Where it was found: an asset whose key is the id and a kind's suffix.
      Finding f{Severity::Error, "match " + Quote(*it) + ": " + refusal, std::string(kCatalogFileName)};
      for (const SingleKind& kind : kSingleKinds)
        if (const auto& named = index.Carrying(*it + std::string(kind.suffix));
            !named.empty() && f.pointer.empty())
          f = places.Asset(Severity::Error, f.message, named.front(), "key");
      report.Add(std::move(f));
      it = matches.erase(it);
    } else {
      ++it;
    }
  }
  std::set<std::pair<std::string, std::string_view>> explained;  // (match, type) a label error accounts for
  {
    std::vector<std::string_view> known(std::begin(kKindLabels), std::end(kKindLabels));
    constexpr std::size_t kMostSuggested = 1000;  // beyond, a suggestion among the matches is not looked for
    if (matches.size() <= kMostSuggested) known.insert(known.end(), matches.begin(), matches.end());
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const CatalogAsset& asset = assets[i];
      if (!IsContentType(asset.type)) continue;
      const ListKind* kind = nullptr;
      for (const ListKind& k : kListKinds)
        if (k.type == asset.type) kind = &k;
      std::set<std::string_view> seen;
      for (std::size_t l = 0; l < asset.labels.size(); ++l) {
        const std::string& label = asset.labels[l];
        if (IsKindLabel(label) || matches.count(label) != 0 || AskedForByKey(label, matches) ||
            !seen.insert(label).second)
          continue;
        const std::optional<std::string> meant = ClosestWord(label, known);
        const std::string suggestion = meant ? " (did you mean " + Quote(*meant) + "?)" : "";
        const std::string pointer = "labels/" + std::to_string(l);
        if (kind != nullptr && !asset.Carries(kind->label)) {
          // A record of a list kind without its kind label is never loaded: the mistyped label is the error.
          report.Add(places.Asset(Severity::Error,
                                  "asset " + Quote(asset.key) + " (" + std::string(asset.type) +
                                      "): unknown label " + Quote(label) + suggestion + ": a " +
                                      std::string(asset.type) + " is loaded only with the label " +
                                      Quote(kind->label) + ", so this one never is",
                                  i, pointer));
          for (const std::string& other : asset.labels)
            if (matches.count(other) != 0) explained.emplace(other, asset.type);
          break;
        }
        report.Add(places.Asset(Severity::Warning,
                                "asset " + Quote(asset.key) + ": the label " + Quote(label) +
                                    " names no match of the catalog and no kind, so no load asks for it" +
                                    suggestion,
                                i, pointer));
      }
    }
  }

  // The budgets a device holds each match's download to, in the download's own words, before anything is
  // read: a device refuses such a match before reading any of it, so neither is it read here.
  bool overBudget = false;
  for (const std::string& match : matches) {
    std::vector<CatalogFile> files;
    std::unordered_set<std::string_view> seen;
    const std::vector<std::size_t>& carriers = index.Carrying(match);
    for (std::size_t i : carriers) {
      if (!assets[i].refusal.empty()) continue;
      if (seen.insert(assets[i].file).second) files.push_back(*catalog->FindFile(assets[i].file));
      for (const std::string& dep : assets[i].dependencies)
        if (seen.insert(dep).second) files.push_back(*catalog->FindFile(dep));
    }
    if (std::string refusal = DownloadBudgetRefusal(match, carriers.size(), files, settings);
        !refusal.empty()) {
      report.Error(refusal);
      overBudget = true;
    }
  }
  if (overBudget) return report.End(shownRoot, counts, "not read further: the match is over its budget");

  // Every listed file: present, of its size, with its digest; streamed, so no file is ever held whole.
  std::unordered_set<std::string> broken;
  for (const CatalogFile& file : catalog->Files()) {
    assets_detail::ByteCounter counter(nullptr, file.size);
    if (auto ok = (*source)->Ensure(file, counter); !ok) {
      report.Error(ok.error(), file.path);
      broken.insert(file.path);
    }
  }

  // Every record through the program's readers, one at a time. Each dependency is decoded once, within the
  // picture limits, and let go after the last asset that needs it.
  const PngLimits pictures = ContentPictureLimits(settings);
  std::unordered_map<std::string, std::size_t> usesLeft;
  for (const CatalogAsset& asset : assets)
    if (asset.refusal.empty())
      for (const std::string& dep : asset.dependencies) ++usesLeft[dep];
  std::unordered_map<std::string, std::optional<DependencyResolver::Entry>> decoded;
  Observed observed;
  RecordChecks checks(report, observed);
  auto decode = [&](const std::string& path) -> const std::optional<DependencyResolver::Entry>& {
    auto it = decoded.find(path);
    if (it != decoded.end()) return it->second;
    std::optional<DependencyResolver::Entry> entry;
    if (broken.count(path) == 0) {  // a missing or damaged file has its line already
      if (!IsDecodedFile(path)) {
        // No reader looks into a file no decoder turns into an object: it is checked, not held.
        entry = DependencyResolver::Entry{std::make_shared<RawFile>(RawFile{path, {}}), typeid(RawFile)};
      } else {
        assets_detail::ByteCounter counter(nullptr, 0);
        auto bytes = (*source)->Read(*catalog->FindFile(path), counter);
        auto made = bytes ? DecodeContentFile(*bytes, path, pictures)
                          : Result<DependencyResolver::Entry>::Fail(bytes.error());
        if (!made) {
          report.Error(made.error(), path);
        } else {
          if (made->type == typeid(Texture)) {
            const auto* texture = static_cast<const Texture*>(made->object.get());
            observed.pictureBytes[path] = DecodedPictureBytes(texture->Width(), texture->Height());
          }
          entry = std::move(*made);
        }
      }
    }
    return decoded.emplace(path, std::move(entry)).first->second;
  };
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const CatalogAsset& asset = assets[i];
    if (!asset.refusal.empty()) {
      report.Add(places.Asset(Severity::Error, asset.refusal, i));
      continue;
    }
    std::map<std::string, DependencyResolver::Entry> entries;
    bool complete = broken.count(asset.file) == 0;
    for (const std::string& dep : asset.dependencies) {
      const auto& entry = decode(dep);
      if (entry)
        entries.emplace(dep, *entry);
      else
        complete = false;
    }
    if (complete) {  // else its files' problems are on the lines above
      assets_detail::ByteCounter counter(nullptr, 0);
      auto bytes = (*source)->Read(*catalog->FindFile(asset.file), counter);
      if (!bytes) {
        report.Error(bytes.error(), asset.file);
      } else {
        DependencyResolver resolver(asset.key, asset.file, std::move(entries));
        RecordReport read;
        auto record = ReadContentRecord(asset.type, *bytes, resolver, pictures, &read);
        for (const RecordNote& note : read.warnings)
          report.Add({Severity::Warning, note.text, asset.file, note.line, note.column, note.pointer});
        if (!record) {
          Finding f{Severity::Error, "asset " + Quote(asset.key) + " (" + asset.file + "): " + record.error(),
                    asset.file};
          if (read.fault) {
            f.line = read.fault->line;
            f.column = read.fault->column;
            f.pointer = read.fault->pointer;
          }
          report.Add(std::move(f));
        } else {
          checks.Check(i, asset, *bytes, *record);
        }
      }
    }
    entries.clear();
    for (const std::string& dep : asset.dependencies)
      if (--usesLeft[dep] == 0) decoded.erase(dep);
  }

  // Every match as its loads take it.
  const std::vector<std::size_t> fields = index.Taken(kFieldKey, kTextureType);
  for (const std::string& match : matches) {
    const std::string named = "match " + Quote(match) + ": ";
    std::vector<std::size_t> taken;  // every asset the match's loads take
    // The arrow path, the hotspots, the players and the distance labels, in the order the gate names them.
    struct Need {
      std::string_view type;
      const char* kind;
      std::vector<std::size_t> found;
      std::string asked;
    };
    std::optional<std::size_t> path;
    std::vector<std::size_t> hotspots;
    for (const SingleKind& single : kSingleKinds) {
      const std::string key = match + std::string(single.suffix);
      const std::vector<std::size_t> found = index.Taken(key, single.type);
      if (found.empty()) continue;
      taken.push_back(found.front());
      if (single.type == kArrowsDataType) path = found.front();
      // The program takes the first only; a second that is not the same entry listed twice is never shown.
      for (std::size_t k = 1; k < found.size(); ++k) {
        if (assets[found[k]].key == assets[found.front()].key) continue;  // its line is above
        report.Add(places.Asset(Severity::Error,
                                named + std::to_string(found.size()) + " " + std::string(single.type) +
                                    " assets carry the key " + key + " (" + Quote(assets[found.front()].key) +
                                    " and " + Quote(assets[found[k]].key) +
                                    "); the program takes the first only",
                                found[k]));
        break;
      }
    }
    for (const ListKind& list : kListKinds) {
      const std::vector<std::size_t> found = index.Taken(match, list.type, list.label);
      taken.insert(taken.end(), found.begin(), found.end());
      if (list.type == kHotspotDataType) hotspots = found;
      std::unordered_map<std::string_view, std::size_t> byFile;
      for (std::size_t i : found) {
        auto [at, fresh] = byFile.emplace(assets[i].file, i);
        if (fresh || assets[at->second].key == assets[i].key) continue;
        report.Add(places.Asset(Severity::Error,
                                named + "the assets " + Quote(assets[at->second].key) + " and " +
                                    Quote(assets[i].key) + " are the same " + list.one + " (" +
                                    assets[i].file + "); it would be placed twice",
                                i));
      }
    }
    const Need needs[] = {
        {kArrowsDataType, "arrow path", index.Taken(match + std::string(kArrowKeySuffix), kArrowsDataType),
         "the key " + match + std::string(kArrowKeySuffix)},
        {kHotspotDataType, "hotspots", index.Taken(match, kHotspotDataType, kHotspotLabel),
         "the keys " + KeyListText({std::string(kHotspotLabel), match})},
        {kPlayerDataType, "players", index.Taken(match, kPlayerDataType, kPlayerLabel),
         "the keys " + KeyListText({std::string(kPlayerLabel), match})},
        {kDistancesDataType, "distance labels",
         index.Taken(match + std::string(kDistanceKeySuffix), kDistancesDataType),
         "the key " + match + std::string(kDistanceKeySuffix)},
    };
    for (const Need& need : needs) {
      if (!need.found.empty() || explained.count({match, need.type}) != 0) continue;
      report.Error(named + "no " + std::string(need.type) + " asset carries " + need.asked +
                   ", so the match can never start (its " + need.kind + " never load)");
    }

    // The pictures its loads decode, the pitch's included, together within the decoded-picture budget.
    std::uint64_t pictureBytes = 0;
    std::unordered_set<std::string_view> counted;
    auto count = [&](const std::string& picture) {
      auto it = observed.pictureBytes.find(picture);
      if (it != observed.pictureBytes.end() && counted.insert(picture).second) pictureBytes += it->second;
    };
    for (std::size_t i : taken)
      for (const std::string& dep : assets[i].dependencies) count(dep);
    if (!fields.empty()) count(assets[fields.front()].file);
    if (pictureBytes > settings.decodedPictureBudget)
      report.Error(named + "its pictures take " + std::to_string((pictureBytes + (1u << 20) - 1) >> 20) +
                   " MiB decoded (4 bytes a pixel, and a third more for the smaller copies), more than the "
                   "decoded-picture budget (" +
                   FormatByteSize(settings.decodedPictureBudget) + ")");

    // A trigger the walk never comes near raises its panel for no visitor.
    auto walked = path ? observed.paths.find(*path) : observed.paths.end();
    if (walked == observed.paths.end() || walked->second.empty()) continue;
    for (std::size_t i : hotspots) {
      auto trigger = observed.triggers.find(i);
      if (trigger == observed.triggers.end()) continue;
      const Vec2 at = trigger->second.at;
      const float distance = DistanceToPath(at, walked->second);
      if (distance <= kTriggerReach) continue;
      report.Add({Severity::Warning,
                  "asset " + Quote(assets[i].key) + " (" + assets[i].file + "): the hotspot's trigger at " +
                      At(at.x, at.y) + " is " + Units(distance) + " from the path of match " + Quote(match) +
                      ", and a visitor on the path meets it only within " + Units(kTriggerReach) +
                      ": the walk never reaches it",
                  assets[i].file, trigger->second.line, trigger->second.column, "/xTrigger"});
    }
  }

  // The pitch picture, shared by every match.
  if (fields.empty()) {
    report.Add({Severity::Warning,
                "no Texture asset carries the key " + std::string(kFieldKey) +
                    ", so every match is drawn on a plain white pitch",
                std::string(kCatalogFileName)});
  } else if (fields.size() > 1 && assets[fields[1]].key != assets[fields[0]].key) {
    report.Add(places.Asset(Severity::Error,
                            std::to_string(fields.size()) + " Texture assets carry the key " +
                                std::string(kFieldKey) + " (" + Quote(assets[fields[0]].key) + " and " +
                                Quote(assets[fields[1]].key) + "); the program takes the first only",
                            fields[1]));
  }
  return report.End(shownRoot, counts);
}

}  // namespace pw
