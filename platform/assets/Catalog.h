#pragma once
// The catalog of a content root (catalog.json): the files with their sizes and SHA-256 digests, and the
// assets with their key, labels, record type, record file and dependencies.
//
// A malformed catalog (not JSON, a key given twice in one object, wrong "format", a field of the wrong kind)
// is refused as a whole, with the line and column of the fault. A UTF-8 byte-order mark before it is skipped.
// An entry whose paths are unsafe, or that names a file the files list does not hold, is kept but refused:
// loading it fails with the entry's refusal text, while the rest of the catalog stays usable. Keys the
// catalog does not know are passed over, and noted for the content validator.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Result.h"
#include "platform/json/TextRemark.h"

namespace pw {

inline constexpr std::string_view kCatalogFormat = "pitchwalk-catalog/1";
inline constexpr std::string_view kCatalogFileName = "catalog.json";

struct CatalogFile {
  std::string path;
  uint64_t size = 0;
  std::string sha256;  // 64 lowercase hex digits
};

// What is said of one place of catalog.json (where a fault stands, a key it does not know).
using CatalogRemark = json::TextRemark;

struct CatalogAsset {
  std::string key;
  std::vector<std::string> labels;
  std::string type;
  std::string file;
  std::vector<std::string> dependencies;
  std::string refusal;  // why this entry cannot be loaded; empty when it can

  // An asset carries a key when the key equals its key or one of its labels (exact, case-sensitive).
  bool Carries(std::string_view k) const;
  bool CarriesAll(const std::vector<std::string>& keys) const;
};

class Catalog {
 public:
  // fault, when given, receives where the fault of a refused catalog stands.
  static Result<Catalog> Parse(std::string_view json, CatalogRemark* fault = nullptr);

  const std::vector<CatalogAsset>& Assets() const { return _assets; }
  const std::vector<CatalogFile>& Files() const { return _files; }
  const CatalogFile* FindFile(std::string_view path) const;
  // Entries of the files list that were refused (unsafe paths), one text each.
  const std::vector<std::string>& Problems() const { return _problems; }
  // Where each of those stands, in the same order.
  const std::vector<CatalogRemark>& ProblemPlaces() const { return _problemPlaces; }
  // Keys of the catalog's objects that it does not know ("dependecies"), passed over.
  const std::vector<CatalogRemark>& UnknownKeys() const { return _unknownKeys; }
  // The keys the catalog's objects may hold: the top level, a file's entry, an asset's entry.
  static std::vector<json::KnownKeys> KnownKeys();

 private:
  std::vector<CatalogFile> _files;
  std::unordered_map<std::string, size_t> _fileIndex;
  std::vector<CatalogAsset> _assets;
  std::vector<std::string> _problems;
  std::vector<CatalogRemark> _problemPlaces;
  std::vector<CatalogRemark> _unknownKeys;
};

// "unknown record type \"PlayerDatas\"; did you mean \"PlayerData\"? (known: ArrowsData, PlayerData)": an
// asset's type that no reader is registered for, as the loads and the content validator word it.
std::string UnknownRecordTypeText(std::string_view type, std::span<const std::string_view> known);

// "[note, A1]": how key lists appear in error texts.
std::string KeyListText(const std::vector<std::string>& keys);

}  // namespace pw
