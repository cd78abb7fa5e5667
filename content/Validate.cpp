#include "content/Validate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/MatchKeys.h"
#include "content/Readers.h"
#include "content/TextCoverage.h"
#include "platform/assets/AssetClient.h"
#include "platform/assets/AssetSettings.h"
#include "platform/assets/Catalog.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/core/Printable.h"
#include "platform/core/Words.h"
#include "platform/json/JsonText.h"
#include "platform/media/AudioClip.h"
#include "platform/media/AudioCodec.h"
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
  std::unordered_map<std::string, std::uint64_t> clipBytes;     // each clip decoded, what it takes decoded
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
      _report.Add(f);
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

// One reading of one root, step by step, each step reporting what it finds.
class Validation {
 public:
  Validation(const std::string& root, std::ostream& out, const ValidateOptions& options)
      : _report(out, options.json), _shownRoot(WithoutCredentials(root)) {
    _settings.root = root;
  }

  int Run() {
    if (!Open()) return 1;
    CheckCatalog();
    FindMatches();
    if (!CheckBudgets())
      return _report.End(_shownRoot, Counts(), "not read further: the match is over its budget");
    CheckFiles();
    ReadRecords();
    for (const std::string& match : _matches) CheckMatch(match);
    CheckPitchPicture();
    CheckTextCoverage();
    return _report.End(_shownRoot, Counts());
  }

 private:
  // The source and the catalog; false (after its line) when the root cannot be read at all.
  bool Open() {
    if (assets_detail::IsRemoteRoot(_settings.root)) {
      _settings.cacheDirectory = assets_detail::DefaultCacheDirectory();
    } else if (!std::filesystem::is_directory(_settings.root)) {
      _report.Error(_shownRoot + ": not a directory");
      return false;
    }
    auto source = assets_detail::MakeFileSource(_settings, nullptr);
    if (!source) {
      _report.Error(_shownRoot + ": " + source.error());
      return false;
    }
    _source = std::move(*source);
    auto text = _source->ReadCatalog();
    if (!text) {
      _report.Error(text.error(), std::string(kCatalogFileName));
      return false;
    }
    _catalogText = std::move(*text);
    CatalogRemark fault;
    auto catalog = Catalog::Parse(_catalogText, &fault);
    if (!catalog) {
      _report.Add({Severity::Error, catalog.error(), std::string(kCatalogFileName), fault.line, fault.column,
                   fault.pointer});
      return false;
    }
    _catalog.emplace(std::move(*catalog));
    _index.emplace(*_catalog);
    _places.emplace(_catalogText);
    return true;
  }

  const std::vector<CatalogAsset>& Assets() const { return _catalog->Assets(); }
  std::string Counts() const {
    return std::to_string(Assets().size()) + " assets, " + std::to_string(_catalog->Files().size()) +
           " files";
  }

  // What the catalog's parse noted, and each asset key once: a list would take a repeated entry twice, and a
  // single load only the first.
  void CheckCatalog() {
    for (std::size_t i = 0; i < _catalog->Problems().size(); ++i) {
      const CatalogRemark& place = _catalog->ProblemPlaces()[i];
      _report.Add({Severity::Error, _catalog->Problems()[i], std::string(kCatalogFileName), place.line,
                   place.column, place.pointer});
    }
    for (const CatalogRemark& unknown : _catalog->UnknownKeys())
      _report.Add({Severity::Warning, unknown.text, std::string(kCatalogFileName), unknown.line,
                   unknown.column, unknown.pointer});
    std::unordered_map<std::string_view, std::size_t> first;
    for (std::size_t i = 0; i < Assets().size(); ++i) {
      auto [at, fresh] = first.emplace(Assets()[i].key, i);
      if (!fresh)
        _report.Add(_places->Asset(Severity::Error,
                                   "catalog.json: asset " + Quote(Assets()[i].key) +
                                       " is listed twice (assets[" + std::to_string(at->second) +
                                       "] and assets[" + std::to_string(i) +
                                       "]); every asset needs a key of its own",
                                   i, "key"));
    }
  }

  // The matches, no kind label among them, and the labels that name neither a match nor a kind.
  void FindMatches() {
    _matches = MatchesOf(Assets());
    for (auto it = _matches.begin(); it != _matches.end();) {
      std::string refusal = MatchIdRefusal(*it);
      if (refusal.empty()) {
        ++it;
        continue;
      }
      // Where it was found: an asset whose key is the id and a kind's suffix.
      Finding f{Severity::Error, "match " + Quote(*it) + ": " + refusal, std::string(kCatalogFileName)};
      for (const SingleKind& kind : kSingleKinds)
        if (const auto& named = _index->Carrying(*it + std::string(kind.suffix));
            !named.empty() && f.pointer.empty())
          f = _places->Asset(Severity::Error, f.message, named.front(), "key");
      _report.Add(f);
      it = _matches.erase(it);
    }
    std::vector<std::string_view> known(std::begin(kKindLabels), std::end(kKindLabels));
    constexpr std::size_t kMostSuggested = 1000;  // beyond, a suggestion among the matches is not looked for
    if (_matches.size() <= kMostSuggested) known.insert(known.end(), _matches.begin(), _matches.end());
    for (std::size_t i = 0; i < Assets().size(); ++i) CheckLabels(i, known);
  }

  void CheckLabels(std::size_t index, std::span<const std::string_view> known) {
    const CatalogAsset& asset = Assets()[index];
    if (!IsContentType(asset.type)) return;
    const ListKind* kind = nullptr;
    for (const ListKind& k : kListKinds)
      if (k.type == asset.type) kind = &k;
    std::set<std::string_view> seen;
    for (std::size_t l = 0; l < asset.labels.size(); ++l) {
      const std::string& label = asset.labels[l];
      if (IsKindLabel(label) || _matches.count(label) != 0 || AskedForByKey(label, _matches) ||
          !seen.insert(label).second)
        continue;
      const std::optional<std::string> meant = ClosestWord(label, known);
      const std::string suggestion = meant ? " (did you mean " + Quote(*meant) + "?)" : "";
      const std::string pointer = "labels/" + std::to_string(l);
      if (kind != nullptr && !asset.Carries(kind->label)) {
        // A record of a list kind without its kind label is never loaded: the mistyped label is the error,
        // and it accounts for the match's kind that finds nothing.
        _report.Add(_places->Asset(Severity::Error,
                                   "asset " + Quote(asset.key) + " (" + asset.type + "): unknown label " +
                                       Quote(label) + suggestion + ": a " + asset.type +
                                       " is loaded only with the label " + Quote(kind->label) +
                                       ", so this one never is",
                                   index, pointer));
        for (const std::string& other : asset.labels)
          if (_matches.count(other) != 0) _explained.emplace(other, kind->type);
        return;
      }
      _report.Add(_places->Asset(Severity::Warning,
                                 "asset " + Quote(asset.key) + ": the label " + Quote(label) +
                                     " names no match of the catalog and no kind, so no load asks for it" +
                                     suggestion,
                                 index, pointer));
    }
  }

  // The budgets a device holds each match's download to, in the download's own words, before anything is
  // read: a device refuses such a match before reading any of it, so neither is it read here. False when a
  // match is over them.
  bool CheckBudgets() {
    bool within = true;
    for (const std::string& match : _matches) {
      std::vector<CatalogFile> files;
      std::unordered_set<std::string_view> seen;
      const std::vector<std::size_t>& carriers = _index->Carrying(match);
      for (std::size_t i : carriers) {
        if (!Assets()[i].refusal.empty()) continue;
        if (seen.insert(Assets()[i].file).second) files.push_back(*_catalog->FindFile(Assets()[i].file));
        for (const std::string& dep : Assets()[i].dependencies)
          if (seen.insert(dep).second) files.push_back(*_catalog->FindFile(dep));
      }
      if (std::string refusal = DownloadBudgetRefusal(match, carriers.size(), files, _settings);
          !refusal.empty()) {
        _report.Error(refusal);
        within = false;
      }
    }
    return within;
  }

  // Every listed file: present, of its size, with its digest; streamed, so no file is ever held whole.
  void CheckFiles() {
    for (const CatalogFile& file : _catalog->Files()) {
      assets_detail::ByteCounter counter(nullptr, file.size);
      if (auto ok = _source->Ensure(file, counter); !ok) {
        _report.Error(ok.error(), file.path);
        _broken.insert(file.path);
      }
    }
  }

  // A dependency decoded as the client would, within the picture and clip limits; none when it does not
  // decode (its line is out) or its file is broken (its line is out already). Kept until ReadRecords lets it
  // go, but one clip at a time: the clip decoded last is let go before another is decoded (a match's clips
  // together may take far more than one, and CheckDecodeBudgets says so), so that assets that follow one
  // another with the same clip decode it once.
  std::optional<DependencyResolver::Entry> Decode(const std::string& path) {
    auto it = _decoded.find(path);
    if (it != _decoded.end()) return it->second;
    if (!_heldClip.empty() && IsClipFile(path)) {
      _decoded.erase(_heldClip);
      _heldClip.clear();
    }
    std::optional<DependencyResolver::Entry> entry;
    if (_broken.count(path) != 0) {
      // reported by CheckFiles
    } else if (!IsDecodedFile(path)) {
      // No reader looks into a file no decoder turns into an object: it is checked, not held.
      entry = DependencyResolver::Entry{std::make_shared<RawFile>(RawFile{path, {}}), typeid(RawFile)};
    } else {
      assets_detail::ByteCounter counter(nullptr, 0);
      auto bytes = _source->Read(*_catalog->FindFile(path), counter);
      auto made = bytes ? DecodeContentFile(*bytes, path, _pictures, _clips)
                        : Result<DependencyResolver::Entry>::Fail(bytes.error());
      if (!made) {
        _report.Error(made.error(), path);
      } else {
        if (made->type == typeid(AudioClip)) {
          _observed.clipBytes[path] =
              static_cast<const AudioClip*>(made->object.get())->Samples().size() * sizeof(float);
          _heldClip = path;
        }
        if (made->type == typeid(Texture)) {
          const auto* texture = static_cast<const Texture*>(made->object.get());
          _observed.pictureBytes[path] = DecodedPictureBytes(texture->Width(), texture->Height());
        }
        entry = std::move(*made);
      }
    }
    return _decoded.emplace(path, std::move(entry)).first->second;
  }

  // Every record through the program's readers, one at a time. Each dependency is decoded once and let go
  // after the last asset that needs it, a clip also before another clip is decoded.
  void ReadRecords() {
    _pictures = ContentPictureLimits(_settings);
    _clips = ContentAudioLimits(_settings);
    std::unordered_map<std::string, std::size_t> usesLeft;
    for (const CatalogAsset& asset : Assets())
      if (asset.refusal.empty())
        for (const std::string& dep : asset.dependencies) ++usesLeft[dep];
    RecordChecks checks(_report, _observed);
    for (std::size_t i = 0; i < Assets().size(); ++i) {
      const CatalogAsset& asset = Assets()[i];
      if (!asset.refusal.empty()) {
        _report.Add(_places->Asset(Severity::Error, asset.refusal, i));
        continue;
      }
      ReadRecord(i, checks);
      for (const std::string& dep : asset.dependencies)
        if (--usesLeft[dep] == 0) {
          _decoded.erase(dep);
          if (dep == _heldClip) _heldClip.clear();
        }
    }
  }

  void ReadRecord(std::size_t index, RecordChecks& checks) {
    const CatalogAsset& asset = Assets()[index];
    std::map<std::string, DependencyResolver::Entry> entries;
    bool complete = _broken.count(asset.file) == 0;
    for (const std::string& dep : asset.dependencies) {
      const auto entry = Decode(dep);
      if (entry)
        entries.emplace(dep, *entry);
      else
        complete = false;
    }
    if (!complete) return;  // its files' problems are on the lines above
    assets_detail::ByteCounter counter(nullptr, 0);
    auto bytes = _source->Read(*_catalog->FindFile(asset.file), counter);
    if (!bytes) return _report.Error(bytes.error(), asset.file);
    DependencyResolver resolver(asset.key, asset.file, std::move(entries));
    RecordReport read;
    auto record = ReadContentRecord(asset.type, *bytes, resolver, {}, _pictures, &read);
    for (const RecordNote& note : read.warnings)
      _report.Add({Severity::Warning, note.text, asset.file, note.line, note.column, note.pointer});
    if (record) {
      KeepTexts(asset, *bytes);
      return checks.Check(index, asset, *bytes, *record);
    }
    Finding f{Severity::Error, "asset " + Quote(asset.key) + " (" + asset.file + "): " + record.error(),
              asset.file};
    if (read.fault) {
      f.line = read.fault->line;
      f.column = read.fault->column;
      f.pointer = read.fault->pointer;
    }
    _report.Add(f);
  }

  // What the texts' check needs of a record read: its drawn texts, or a font's bytes (a few tens of kilobytes).
  void KeepTexts(const CatalogAsset& asset, const std::string& bytes) {
    if (asset.type == kFontType) {
      _fonts.push_back({asset.file, bytes, asset.labels});
      return;
    }
    for (ContentText& text : TextsOfRecord(asset.type, asset.file, bytes)) {
      text.matches = asset.labels;
      _texts.push_back(std::move(text));
    }
  }

  // Every text with a character no font covers (content/TextCoverage.h).
  void CheckTextCoverage() {
    for (const UncoveredText& text : TextCoverageProblems(_texts, _fonts))
      _report.Error(text.message, text.file);
  }

  // One match as its loads take it.
  void CheckMatch(const std::string& match) {
    const std::string named = "match " + Quote(match) + ": ";
    std::vector<std::size_t> taken;  // every asset the match's loads take
    std::optional<std::size_t> path;
    std::vector<std::size_t> hotspots;
    for (const SingleKind& single : kSingleKinds) {
      const std::string key = match + std::string(single.suffix);
      const std::vector<std::size_t> found = _index->Taken(key, single.type);
      if (found.empty()) continue;
      taken.push_back(found.front());
      if (single.type == kArrowsDataType) path = found.front();
      // The program takes the first only; a second that is not the same entry listed twice is never shown.
      for (std::size_t k = 1; k < found.size(); ++k) {
        if (Assets()[found[k]].key == Assets()[found.front()].key) continue;  // its line is out already
        _report.Add(_places->Asset(Severity::Error,
                                   named + std::to_string(found.size()) + " " + std::string(single.type) +
                                       " assets carry the key " + key + " (" +
                                       Quote(Assets()[found.front()].key) + " and " +
                                       Quote(Assets()[found[k]].key) + "); the program takes the first only",
                                   found[k]));
        break;
      }
    }
    for (const ListKind& list : kListKinds) {
      const std::vector<std::size_t> found = _index->Taken(match, list.type, list.label);
      taken.insert(taken.end(), found.begin(), found.end());
      if (list.type == kHotspotDataType) hotspots = found;
      std::unordered_map<std::string_view, std::size_t> byFile;
      for (std::size_t i : found) {
        auto [at, fresh] = byFile.emplace(Assets()[i].file, i);
        if (fresh || Assets()[at->second].key == Assets()[i].key) continue;
        _report.Add(_places->Asset(Severity::Error,
                                   named + "the assets " + Quote(Assets()[at->second].key) + " and " +
                                       Quote(Assets()[i].key) + " are the same " + list.one + " (" +
                                       Assets()[i].file + "); it would be placed twice",
                                   i));
      }
    }
    CheckGate(match);
    CheckDecodeBudgets(match, taken);
    if (path) CheckTriggers(match, *path, hotspots);
  }

  // What the readiness gate waits for: one line for each kind that finds nothing, in the order the gate
  // names them. (An asset that is found but does not load has its own line already.)
  void CheckGate(const std::string& match) {
    struct Need {
      std::string_view type;
      const char* kind;
      std::vector<std::size_t> found;
      std::string asked;
    };
    const std::string arrows = match + std::string(kArrowKeySuffix);
    const std::string distances = match + std::string(kDistanceKeySuffix);
    const Need needs[] = {
        {kArrowsDataType, "arrow path", _index->Taken(arrows, kArrowsDataType), "the key " + arrows},
        {kHotspotDataType, "hotspots", _index->Taken(match, kHotspotDataType, kHotspotLabel),
         "the keys " + KeyListText({std::string(kHotspotLabel), match})},
        {kPlayerDataType, "players", _index->Taken(match, kPlayerDataType, kPlayerLabel),
         "the keys " + KeyListText({std::string(kPlayerLabel), match})},
        {kDistancesDataType, "distance labels", _index->Taken(distances, kDistancesDataType),
         "the key " + distances},
    };
    for (const Need& need : needs) {
      if (!need.found.empty() || _explained.count({match, need.type}) != 0) continue;
      _report.Error("match " + Quote(match) + ": no " + std::string(need.type) + " asset carries " +
                    need.asked + ", so the match can never start (its " + need.kind + " never load)");
    }
  }

  // What the match's loads decode, each file once, together within the client's budgets: its pictures, the
  // pitch's included, and its clips.
  void CheckDecodeBudgets(const std::string& match, const std::vector<std::size_t>& taken) {
    auto decoded = [&](const std::unordered_map<std::string, std::uint64_t>& sizes, const std::string* also) {
      std::uint64_t bytes = 0;
      std::unordered_set<std::string_view> counted;
      auto count = [&](const std::string& file) {
        auto it = sizes.find(file);
        if (it != sizes.end() && counted.insert(file).second) bytes += it->second;
      };
      for (std::size_t i : taken)
        for (const std::string& dep : Assets()[i].dependencies) count(dep);
      if (also) count(*also);
      return bytes;
    };
    auto mebibytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); };
    const auto fields = _index->Taken(kFieldKey, kTextureType);
    const std::uint64_t pictures =
        decoded(_observed.pictureBytes, fields.empty() ? nullptr : &Assets()[fields.front()].file);
    if (pictures > _settings.decodedPictureBudget)
      _report.Error("match " + Quote(match) + ": its pictures take " + mebibytes(pictures) +
                    " MiB decoded (4 bytes a pixel, and a third more for the smaller copies), more than the "
                    "decoded-picture budget (" +
                    FormatByteSize(_settings.decodedPictureBudget) + ")");
    // A device holds every clip of the match within one budget, though they were decoded here one at a time.
    const std::uint64_t clips = decoded(_observed.clipBytes, nullptr);
    if (clips > _settings.decodedAudioBudget)
      _report.Error("match " + Quote(match) + ": its clips take " + mebibytes(clips) +
                    " MiB decoded together, more than the decoded-audio budget (" +
                    FormatByteSize(_settings.decodedAudioBudget) + "), so not all of its hotspots can load");
  }

  // A trigger the walk never comes near raises its panel for no visitor.
  void CheckTriggers(const std::string& match, std::size_t path, const std::vector<std::size_t>& hotspots) {
    auto walked = _observed.paths.find(path);
    if (walked == _observed.paths.end() || walked->second.empty()) return;
    for (std::size_t i : hotspots) {
      auto trigger = _observed.triggers.find(i);
      if (trigger == _observed.triggers.end()) continue;
      const Vec2 at = trigger->second.at;
      const float distance = DistanceToPath(at, walked->second);
      if (distance <= kTriggerReach) continue;
      _report.Add({Severity::Warning,
                   "asset " + Quote(Assets()[i].key) + " (" + Assets()[i].file +
                       "): the hotspot's trigger at " + At(at.x, at.y) + " is " + Units(distance) +
                       " from the path of match " + Quote(match) +
                       ", and a visitor on the path meets it only within " + Units(kTriggerReach) +
                       ": the walk never reaches it",
                   Assets()[i].file, trigger->second.line, trigger->second.column, "/xTrigger"});
    }
  }

  // The pitch picture, shared by every match.
  void CheckPitchPicture() {
    const std::vector<std::size_t> fields = _index->Taken(kFieldKey, kTextureType);
    if (fields.empty()) {
      _report.Add({Severity::Warning,
                   "no Texture asset carries the key " + std::string(kFieldKey) +
                       ", so every match is drawn on a plain white pitch",
                   std::string(kCatalogFileName)});
    } else if (fields.size() > 1 && Assets()[fields[1]].key != Assets()[fields[0]].key) {
      _report.Add(_places->Asset(Severity::Error,
                                 std::to_string(fields.size()) + " Texture assets carry the key " +
                                     std::string(kFieldKey) + " (" + Quote(Assets()[fields[0]].key) +
                                     " and " + Quote(Assets()[fields[1]].key) +
                                     "); the program takes the first only",
                                 fields[1]));
    }
  }

  Report _report;
  const std::string _shownRoot;
  AssetSettings _settings;
  std::unique_ptr<assets_detail::FileSource> _source;
  std::string _catalogText;
  std::optional<Catalog> _catalog;
  std::optional<CatalogIndex> _index;  // of *_catalog, which stays where it is from then on
  std::optional<CatalogPlaces> _places;
  std::set<std::string> _matches;
  std::set<std::pair<std::string, std::string_view>> _explained;  // (match, type) a label error accounts for
  std::unordered_set<std::string> _broken;                        // files that failed their check
  PngLimits _pictures;
  AudioLimits _clips;
  std::unordered_map<std::string, std::optional<DependencyResolver::Entry>> _decoded;
  std::string _heldClip;  // the clip among _decoded, if any
  Observed _observed;
  std::vector<ContentText> _texts;  // the drawn texts of the records read
  std::vector<CarriedFont> _fonts;  // the fonts the matches carry
};

}  // namespace

int ValidateContent(const std::string& root, std::ostream& out, const ValidateOptions& options) {
  return Validation(root, out, options).Run();
}

}  // namespace pw
