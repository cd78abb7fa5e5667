#include "platform/assets/Catalog.h"

#include <simdjson.h>

#include <algorithm>
#include <optional>
#include <span>

#include "platform/assets/ContentPath.h"
#include "platform/core/Words.h"
#include "platform/json/JsonFields.h"
#include "platform/json/JsonText.h"

namespace pw {
namespace {

constexpr std::string_view kWhere = "catalog.json: ";

bool IsLowerHex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// where is the prefix of the error text, such as "catalog.json: files[0]: ", so the caller can
// pass the error on unchanged. An empty string counts as present.
Result<std::string> StringField(simdjson::dom::object obj, std::string_view name, const std::string& where) {
  std::optional<simdjson::dom::element> e = json::Member(obj, name);
  if (!e) return Result<std::string>::Fail(where + "missing " + Quote(name));
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS)
    return Result<std::string>::Fail(where + Quote(name) + " must be a string");
  // The view points into the parser's own memory, which ends with Parse, so the text is copied out
  // here.
  return std::string(s);
}

// A missing list is the empty list.
Result<std::vector<std::string>> StringListField(simdjson::dom::object obj, std::string_view name,
                                                 const std::string& where) {
  std::vector<std::string> out;
  std::optional<simdjson::dom::element> e = json::Member(obj, name);
  if (!e) return out;
  simdjson::dom::array arr;
  if (e->get_array().get(arr) != simdjson::SUCCESS)
    return Result<std::vector<std::string>>::Fail(where + Quote(name) + " must be an array of strings");
  for (simdjson::dom::element item : arr) {
    std::string_view s;
    // One item of another kind fails the whole list; nothing is skipped or converted.
    if (item.get_string().get(s) != simdjson::SUCCESS)
      return Result<std::vector<std::string>>::Fail(where + Quote(name) + " must be an array of strings");
    out.emplace_back(s);
  }
  return out;
}

constexpr std::string_view kTopKeys[] = {"format", "files", "assets"};
constexpr std::string_view kFileKeys[] = {"path", "size", "sha256"};
constexpr std::string_view kAssetKeys[] = {"key", "labels", "type", "file", "dependencies"};

}  // namespace

std::vector<json::KnownKeys> Catalog::KnownKeys() {
  return {{"", kTopKeys}, {"/files/*", kFileKeys}, {"/assets/*", kAssetKeys}};
}

bool CatalogAsset::Carries(std::string_view k) const {
  return key == k || std::find(labels.begin(), labels.end(), k) != labels.end();
}

// An empty key list is carried by every asset, since all_of over nothing is true.
bool CatalogAsset::CarriesAll(const std::vector<std::string>& keys) const {
  return std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return Carries(k); });
}

// The index maps a path to a position in _files, not to a pointer, so it stays right when the
// Catalog is copied. The returned pointer does refer into this Catalog's vector and must not
// outlive it.
const CatalogFile* Catalog::FindFile(std::string_view path) const {
  auto it = _fileIndex.find(std::string(path));
  return it == _fileIndex.end() ? nullptr : &_files[it->second];
}

Result<Catalog> Catalog::Parse(std::string_view json, CatalogRemark* fault) {
  using R = Result<Catalog>;
  // Positions are looked for only when there is something to say.
  std::optional<json::TextLocator> locator;
  auto place = [&](std::string pointer, std::string text) {
    if (!locator) locator.emplace(json);
    CatalogRemark remark{std::move(pointer), 0, 0, std::move(text)};
    if (auto at = locator->Find(remark.pointer)) {
      remark.line = at->line;
      remark.column = at->column;
    }
    return remark;
  };
  // A refusal of the whole catalog: "catalog.json: line 3, column 14: files[0]: ...".
  auto refuse = [&](std::string pointer, const std::string& text) {
    CatalogRemark remark = place(std::move(pointer), text);
    std::string shown(kWhere);
    if (remark.line != 0 && !remark.pointer.empty())  // the whole document: its first line says nothing
      shown += json::LineColumnText({remark.line, remark.column, 0}) + ": ";
    shown += text;
    if (fault) *fault = remark;
    return R::Fail(shown);
  };

  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto problem = json::ParseDocument(parser, json, root)) {
    if (fault) {
      *fault = {json::PointerText(problem->path), problem->at ? problem->at->line : 0,
                problem->at ? problem->at->column : 0, problem->problem};
    }
    return R::Fail(std::string(kWhere) + problem->Text());
  }
  simdjson::dom::object top;
  if (root.get_object().get(top) != simdjson::SUCCESS) return refuse("", "the top level must be an object");

  Catalog catalog;
  auto noteUnknownKeys = [&](simdjson::dom::object obj, std::span<const std::string_view> known,
                             const std::string& pointer) {
    for (const json::UnknownKey& unknown : json::UnknownKeys(obj, known))
      catalog._unknownKeys.push_back(
          place(pointer + json::PointerText({json::PathStep::Member(unknown.key, unknown.ordinal)}),
                json::UnknownKeyText(unknown, kCatalogFileName)));
  };
  noteUnknownKeys(top, kTopKeys, "");

  auto format = StringField(top, "format", "");
  if (!format) return refuse("/format", format.error());
  if (*format != kCatalogFormat)
    return refuse("/format", "format " + Quote(*format) + " is not " + Quote(kCatalogFormat));

  simdjson::dom::array files;
  if (top["files"].get_array().get(files) != simdjson::SUCCESS)
    return refuse("/files", "\"files\" must be an array");
  size_t index = 0;
  for (simdjson::dom::element item : files) {
    const std::string pointer = "/files/" + std::to_string(index);
    std::string where = "files[" + std::to_string(index++) + "]: ";
    simdjson::dom::object obj;
    if (item.get_object().get(obj) != simdjson::SUCCESS) return refuse(pointer, where + "must be an object");
    noteUnknownKeys(obj, kFileKeys, pointer);
    auto path = StringField(obj, "path", where);
    if (!path) return refuse(pointer + "/path", path.error());
    uint64_t size = 0;
    if (obj["size"].get_uint64().get(size) != simdjson::SUCCESS)
      return refuse(pointer + "/size", where + "\"size\" must be a non-negative whole number");
    auto sha = StringField(obj, "sha256", where);
    if (!sha) return refuse(pointer + "/sha256", sha.error());
    if (!IsLowerHex64(*sha))
      return refuse(pointer + "/sha256", where + "\"sha256\" must be 64 lowercase hex digits");
    if (auto ok = ValidateContentPath(*path); !ok) {
      catalog._problems.push_back(std::string(kWhere) + where + ok.error());
      catalog._problemPlaces.push_back(place(pointer + "/path", catalog._problems.back()));
      continue;
    }
    if (catalog._fileIndex.count(*path) != 0)
      return refuse(pointer + "/path", where + Quote(*path) + " is listed twice");
    catalog._fileIndex.emplace(*path, catalog._files.size());
    catalog._files.push_back({std::move(*path), size, std::move(*sha)});
  }

  simdjson::dom::array assets;
  if (top["assets"].get_array().get(assets) != simdjson::SUCCESS)
    return refuse("/assets", "\"assets\" must be an array");
  index = 0;
  for (simdjson::dom::element item : assets) {
    const std::string pointer = "/assets/" + std::to_string(index);
    std::string where = "assets[" + std::to_string(index++) + "]: ";
    simdjson::dom::object obj;
    if (item.get_object().get(obj) != simdjson::SUCCESS) return refuse(pointer, where + "must be an object");
    noteUnknownKeys(obj, kAssetKeys, pointer);
    CatalogAsset asset;
    auto key = StringField(obj, "key", where);
    if (!key) return refuse(pointer, key.error());
    asset.key = std::move(*key);
    auto labels = StringListField(obj, "labels", where);
    if (!labels) return refuse(pointer + "/labels", labels.error());
    asset.labels = std::move(*labels);
    auto type = StringField(obj, "type", where);
    if (!type) return refuse(pointer, type.error());
    asset.type = std::move(*type);
    auto file = StringField(obj, "file", where);
    if (!file) return refuse(pointer, file.error());
    asset.file = std::move(*file);
    auto deps = StringListField(obj, "dependencies", where);
    if (!deps) return refuse(pointer + "/dependencies", deps.error());
    asset.dependencies = std::move(*deps);

    // Refusals are per entry: the asset stays in the catalog so that loading it names the reason.
    std::string named = "catalog.json: asset " + Quote(asset.key) + ": ";
    auto check = [&](const std::string& path, std::string_view role) {
      if (!asset.refusal.empty()) return;
      if (auto ok = ValidateContentPath(path); !ok) {
        asset.refusal = named + std::string(role) + " " + ok.error();
      } else if (catalog.FindFile(path) == nullptr) {
        asset.refusal = named + std::string(role) + " " + Quote(path) + " is not listed under \"files\"";
      }
    };
    check(asset.file, "file");
    for (const auto& dep : asset.dependencies) check(dep, "dependency");
    catalog._assets.push_back(std::move(asset));
  }
  return catalog;
}

std::string UnknownRecordTypeText(std::string_view type, std::span<const std::string_view> known) {
  std::string text = "unknown record type " + Quote(type);
  if (auto meant = ClosestWord(type, known)) text += "; did you mean " + Quote(*meant) + "?";
  text += " (known: ";
  for (std::size_t i = 0; i < known.size(); ++i) text += (i ? ", " : "") + std::string(known[i]);
  return text + ")";
}

// The separator goes before each key but the first; an empty list gives "[]".
std::string KeyListText(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += keys[i];
  }
  return out + "]";
}

}  // namespace pw
