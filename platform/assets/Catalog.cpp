/*
 * Turns the text of catalog.json into a Catalog and answers lookups on it by path and by key.
 * Parse reads the files list before the assets, because each asset's paths are looked up in the
 * index that the first loop builds. A bad entry has one of three outcomes: a malformed field fails
 * the whole parse, a file with an unsafe path is dropped and its reason kept in _problems, and an
 * asset with an unusable path stays, with the reason in its refusal.
 */
#include "platform/assets/Catalog.h"

#include <simdjson.h>

#include <algorithm>

#include "platform/assets/ContentPath.h"
#include "platform/json/JsonFields.h"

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

}  // namespace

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

Result<Catalog> Catalog::Parse(std::string_view json) {
  using R = Result<Catalog>;
  // The parser owns the parsed document: every element, array and string view below is valid only
  // while it lives.
  simdjson::dom::parser parser;
  // simdjson reads a little past the end of its input, so the text is copied into a buffer with
  // the padding it needs.
  simdjson::padded_string padded(json);
  simdjson::dom::element root;
  if (auto err = parser.parse(padded).get(root); err != simdjson::SUCCESS)
    return R::Fail(std::string(kWhere) + "not valid JSON (" + simdjson::error_message(err) + ")");
  simdjson::dom::object top;
  if (root.get_object().get(top) != simdjson::SUCCESS)
    return R::Fail(std::string(kWhere) + "the top level must be an object");

  // Checked before the lists, so a catalog of another format is reported as such and not as a
  // missing field.
  auto format = StringField(top, "format", std::string(kWhere));
  if (!format) return R::Fail(format.error());
  if (*format != kCatalogFormat)
    return R::Fail(std::string(kWhere) + "format " + Quote(*format) + " is not " + Quote(kCatalogFormat));

  Catalog catalog;
  simdjson::dom::array files;
  // A missing member carries its error through get_array, so absent and wrong kind give the same
  // message.
  if (top["files"].get_array().get(files) != simdjson::SUCCESS)
    return R::Fail(std::string(kWhere) + "\"files\" must be an array");
  size_t index = 0;
  for (simdjson::dom::element item : files) {
    // The number counts every entry of the JSON array, also the ones skipped below, so it can
    // differ from the position in _files.
    std::string where = std::string(kWhere) + "files[" + std::to_string(index++) + "]: ";
    simdjson::dom::object obj;
    if (item.get_object().get(obj) != simdjson::SUCCESS) return R::Fail(where + "must be an object");
    auto path = StringField(obj, "path", where);
    if (!path) return R::Fail(path.error());
    uint64_t size = 0;
    // -1, 1.5 and "10" in quotes all fail here.
    if (obj["size"].get_uint64().get(size) != simdjson::SUCCESS)
      return R::Fail(where + "\"size\" must be a non-negative whole number");
    auto sha = StringField(obj, "sha256", where);
    if (!sha) return R::Fail(sha.error());
    if (!IsLowerHex64(*sha)) return R::Fail(where + "\"sha256\" must be 64 lowercase hex digits");
    // Comes after the size and digest checks, so a malformed field fails the catalog even in an
    // entry whose path would only be dropped.
    if (auto ok = ValidateContentPath(*path); !ok) {
      catalog._problems.push_back(where + ok.error());
      continue;
    }
    if (catalog._fileIndex.count(*path) != 0) return R::Fail(where + Quote(*path) + " is listed twice");
    // Must run before the push_back: size() is then the position the new entry will get (0 for the
    // first), and the path has not been moved away yet.
    catalog._fileIndex.emplace(*path, catalog._files.size());
    catalog._files.push_back({std::move(*path), size, std::move(*sha)});
  }

  simdjson::dom::array assets;
  if (top["assets"].get_array().get(assets) != simdjson::SUCCESS)
    return R::Fail(std::string(kWhere) + "\"assets\" must be an array");
  index = 0;
  for (simdjson::dom::element item : assets) {
    std::string where = std::string(kWhere) + "assets[" + std::to_string(index++) + "]: ";
    simdjson::dom::object obj;
    if (item.get_object().get(obj) != simdjson::SUCCESS) return R::Fail(where + "must be an object");
    CatalogAsset asset;
    auto key = StringField(obj, "key", where);
    if (!key) return R::Fail(key.error());
    asset.key = std::move(*key);
    auto labels = StringListField(obj, "labels", where);
    if (!labels) return R::Fail(labels.error());
    asset.labels = std::move(*labels);
    auto type = StringField(obj, "type", where);
    if (!type) return R::Fail(type.error());
    asset.type = std::move(*type);
    auto file = StringField(obj, "file", where);
    if (!file) return R::Fail(file.error());
    asset.file = std::move(*file);
    auto deps = StringListField(obj, "dependencies", where);
    if (!deps) return R::Fail(deps.error());
    asset.dependencies = std::move(*deps);

    // Refusals are per entry: the asset stays in the catalog so that loading it names the reason.
    std::string named = "catalog.json: asset " + Quote(asset.key) + ": ";
    // The first reason found is kept, so a bad file hides bad dependencies. For asset A1 with a
    // listed file and an unlisted dependency b.png, the refusal reads: catalog.json: asset "A1":
    // dependency "b.png" is not listed under "files".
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
    // Added whether refused or not. Keys are not required to be unique, so several assets may
    // share one.
    catalog._assets.push_back(std::move(asset));
  }
  return catalog;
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
