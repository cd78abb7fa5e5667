/*
 * Brings a content root's catalog in line with what lies on disk. EntriesOf reads the old catalog,
 * drops entries whose file cannot be opened, takes in the caller's additions and then searches the
 * folders for JSON records that no entry names. RefreshCatalog starts from those entries, reads
 * the dependencies of the records, then the size and digest of the files named, and writes a new
 * catalog when something differs. Two lists travel along: stale holds the differences and decides
 * whether a write is needed, while notes holds files left out and does not. CatalogEntriesOnDisk
 * stops after the first step and writes nothing.
 */
#include "content/CatalogRefresh.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>

#include "content/FolderWriting.h"
#include "content/MatchKeys.h"
#include "content/Readers.h"
#include "content/RootTools.h"
#include "platform/core/FileRead.h"

namespace pw {
namespace {

// Counted from the root at 0: a file in the eighth folder down is still found, one in a ninth is
// not.
constexpr int kDeepestFolder = 8;

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Has to name the same types as KindOfRecord can return. A type known there but not here would get
// an entry whose dependencies RefreshCatalog never reads.
bool IsJsonRecordType(std::string_view type) {
  return type == kArrowsDataType || type == kDistancesDataType || type == kFinalCardDataType ||
         type == kHotspotDataType || type == kPlayerDataType;
}

// "hotspot-2" before "hotspot-10": digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // The digit runs are compared as text, without converting them to integers, so a run of any
      // length cannot overflow.
      const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      const std::size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
      // Leading zeros go first, so "007" counts as "7", and a run of zeros becomes the empty text,
      // which sorts before every other number.
      const std::string ta = za == std::string::npos ? "" : na.substr(za);
      const std::string tb = zb == std::string::npos ? "" : nb.substr(zb);
      // Without leading zeros the longer run is the larger number: "2" against "10" is 1 digit
      // against 2, so hotspot-2 comes first. Runs of one length compare correctly as text.
      if (ta.size() != tb.size()) return ta.size() < tb.size();
      if (ta != tb) return ta < tb;
      // Each index skips its own run, as equal numbers may differ in length, such as "02" and "2".
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // At least one text is used up here, so this is true just when a ended first: a prefix sorts
  // before the longer text.
  return a.size() - i < b.size() - j;
}

// Every regular file "*.json" beneath the root's folders (not in the root itself), by path; names starting
// with a dot (the tools' own, .git) are passed by, and no link is followed.
void FindJsonFiles(int dirFd, const std::string& relative, int depth, std::vector<std::string>& found) {
  auto names = ListFolder(dirFd, relative);
  // A folder that cannot be listed is passed over without an error, and the walk goes on with its
  // siblings.
  if (!names || depth > kDeepestFolder) return;
  for (const std::string& name : *names) {
    if (name.starts_with(".")) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      // The name may have come to mean something else since fstatat looked at it. These flags make
      // the open fail if it is now a link or no folder.
      const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      const Fd sub(fd);
      FindJsonFiles(sub.Get(), path, depth + 1, found);
    } else if (S_ISREG(st.st_mode) && depth > 0 && name.ends_with(".json")) {
      found.push_back(path);
    }
  }
}

Result<std::string> ReadContentText(int rootFd, const std::string& path) {
  auto fd = OpenContentFile(rootFd, path);
  if (!fd) return Result<std::string>::Fail(fd.error());
  return ReadWholeFileDescriptor(fd->Get(), path, kContentFileLimit);
}

// The record type a record file's own fields tell, or "" when it is no record.
std::string KindOfRecord(const std::string& text) {
  // The parser owns the memory that top refers to, so it must live as long as top is used.
  simdjson::dom::parser parser;
  simdjson::dom::object top;
  // Text that does not parse and JSON whose top level is not an object both end here as "no
  // record".
  if (parser.parse(text).get_object().get(top) != simdjson::SUCCESS) return "";
  const std::pair<const char*, std::string_view> kinds[] = {
      {"arrowDatas", kArrowsDataType},         {"distanceDatas", kDistancesDataType},
      {"finalCardSprite", kFinalCardDataType}, {"hotspotSprite", kHotspotDataType},
      {"playerImage", kPlayerDataType},
  };
  // The first field in the table's order wins: a file with both arrowDatas and playerImage counts
  // as arrows.
  for (const auto& [field, type] : kinds)
    if (top[field].error() == simdjson::SUCCESS) return std::string(type);
  return "";
}

// "m0/hotspot-2.json" of a hotspot gives "2"; "m0/corner.json" gives "corner".
std::string EntryName(const std::string& path, std::string_view kind) {
  // Only the first folder, the match, is cut off. A deeper file keeps the rest of its path, so
  // "m0/extra/corner.json" gives "extra/corner".
  std::string stem = path.substr(path.find('/') + 1);
  if (stem.ends_with(".json")) stem.resize(stem.size() - 5);
  const std::string prefix = std::string(kind) + "-";
  // The size test keeps a stem that is nothing but the prefix, which would otherwise give an empty
  // name.
  if (stem.starts_with(prefix) && stem.size() > prefix.size()) stem = stem.substr(prefix.size());
  return stem;
}

// The entry a record found on disk gets, from its kind and its match's folder.
CatalogAsset EntryFor(const std::string& path, const std::string& type, const std::string& match) {
  // Arrows, distances and the final card get a key made from the match alone, so a second one in
  // the same match collides. Hotspots and players add their own name, so a match can hold many.
  // EntriesOf settles the collisions.
  CatalogAsset a;
  a.type = type;
  a.file = path;
  if (type == kArrowsDataType) a.key = match + std::string(kArrowKeySuffix);
  if (type == kDistancesDataType) a.key = match + std::string(kDistanceKeySuffix);
  if (type == kFinalCardDataType) a.key = match + std::string(kFinalCardKeySuffix);
  if (type == kHotspotDataType || type == kPlayerDataType) {
    const std::string kind(type == kHotspotDataType ? kHotspotLabel : kPlayerLabel);
    a.key = match + "/" + kind + "/" + EntryName(path, kind);
    a.labels = {kind, match};
  } else {
    a.labels = {match};
  }
  return a;
}

std::string ListText(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i];
  return out + "]";
}

// The files the new catalog lists: those of the old one still named, in their order, then the new ones.
std::vector<std::string> OrderedFiles(const std::vector<CatalogAsset>& assets, const Catalog* old) {
  // A set, because several records may name the same file and it must be listed once.
  std::set<std::string> named;
  for (const CatalogAsset& a : assets) {
    named.insert(a.file);
    named.insert(a.dependencies.begin(), a.dependencies.end());
  }
  std::vector<std::string> order;
  if (old)
    for (const CatalogFile& f : old->Files())
      if (named.erase(f.path)) order.push_back(f.path);
  order.insert(order.end(), named.begin(), named.end());  // a set: by path
  return order;
}

// The catalog's entries as a refresh keeps and adds them, before their dependencies and files are read.
struct Entries {
  // Empty when the root has no catalog yet.
  std::optional<Catalog> old;
  std::vector<CatalogAsset> assets;
  // Differences from the old catalog, one text each. One is enough to make RefreshCatalog write.
  std::vector<std::string> stale;
  // Files found but left out, with the reason. They inform the caller and cause no write.
  std::vector<std::string> notes;
};

Result<Entries> EntriesOf(int rootFd, const std::vector<CatalogAsset>& add) {
  using R = Result<Entries>;
  const std::string catalogName(kCatalogFileName);
  Entries report;
  std::optional<Catalog>& old = report.old;

  // The catalog as it is, if there is one.
  struct stat st {};
  if (::fstatat(rootFd, catalogName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    auto text = ReadContentText(rootFd, catalogName);
    if (!text) return R::Fail(text.error());
    auto parsed = Catalog::Parse(*text);
    if (!parsed)
      return R::Fail(catalogName + ": " + parsed.error() +
                     " (mend it first: a refresh keeps the entries written by hand)");
    old = std::move(*parsed);
  } else {
    // Counts as a difference, so a catalog is written even when no asset is found.
    report.stale.push_back(catalogName + " is missing");
  }

  std::vector<CatalogAsset>& assets = report.assets;
  std::set<std::string> keys;
  auto remember = [&](const CatalogAsset& a) {
    CatalogAsset kept = a;
    // The refusal belongs to the entry as it was read before and is not carried into the new
    // catalog.
    kept.refusal.clear();
    keys.insert(kept.key);
    assets.push_back(std::move(kept));
  };
  std::set<std::string> recordFiles;
  if (old)
    for (const CatalogAsset& a : old->Assets()) {
      if (auto there = OpenContentFile(rootFd, a.file); !there) {
        // A dropped entry's key is not remembered, so an added entry or a record found on disk may
        // take it.
        report.stale.push_back("asset " + Quote(a.key) + ": its file " + a.file + " is not in the root (" +
                               there.error() + "); the entry is dropped");
        continue;
      }
      remember(a);
      recordFiles.insert(a.file);
    }
  for (const CatalogAsset& a : add) {
    // Since remember stores each key, this also refuses two additions that share one.
    if (keys.count(a.key)) return R::Fail("asset " + Quote(a.key) + " is in " + catalogName + " already");
    remember(a);
    recordFiles.insert(a.file);
    report.stale.push_back("asset " + Quote(a.key) + " (" + a.type + ", " + a.file + ") is added");
  }

  // Records on disk that no entry names.
  std::vector<std::string> found;
  FindJsonFiles(rootFd, "", 0, found);
  // The order decides which of two records with the same name gets the plain key, and the order in
  // which new entries are listed.
  std::sort(found.begin(), found.end(), NaturalLess);
  for (const std::string& path : found) {
    if (recordFiles.count(path)) continue;
    // There is always a slash, because FindJsonFiles leaves out files in the root itself.
    const std::string match = path.substr(0, path.find('/'));
    auto text = ReadContentText(rootFd, path);
    if (!text) {
      report.notes.push_back(path + ": left out: " + text.error());
      continue;
    }
    const std::string type = KindOfRecord(*text);
    if (type.empty()) {
      report.notes.push_back(path +
                             ": left out: not a record (it holds none of arrowDatas, distanceDatas, "
                             "finalCardSprite, hotspotSprite, playerImage)");
      continue;
    }
    if (!IsMatchId(match)) {
      report.notes.push_back(path + ": left out: its folder " + Quote(match) +
                             " is no match id (letters, digits, '-' and '_'); list it by hand");
      continue;
    }
    CatalogAsset entry = EntryFor(path, type, match);
    // Example: m0/2.json and m0/hotspot-2.json, both hotspots, are both named "2". The first in
    // order takes that key and the second gets its path as key. The other types have one key per
    // match, so choosing between two files is left to a person.
    if (keys.count(entry.key)) {
      if (type != kHotspotDataType && type != kPlayerDataType) {
        report.notes.push_back(path + ": left out: match " + match + " has its " + type + " (" + entry.key +
                               ") already; list it by hand");
        continue;
      }
      entry.key = path;  // a hotspot or player whose name another took: its path is unique
    }
    report.stale.push_back("asset " + Quote(entry.key) + " (" + type + ", " + path + ") is added");
    // After the other assets of its match, so that a match's entries stay together.
    std::size_t at = assets.size();
    // Ends just behind the last asset of the match. With assets of m0, m0 and m1, a new one of m0
    // goes to index 2; a match not seen before goes to the end.
    for (std::size_t i = 0; i < assets.size(); ++i)
      if (assets[i].Carries(match)) at = i + 1;
    // Must come before the insert below, which moves the entry away.
    keys.insert(entry.key);
    assets.insert(assets.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  }

  return report;
}

}  // namespace

// Stricter than MatchIdRefusal alone: at most 64 characters, and just letters, digits, '-' and
// '_'. EntriesOf applies it to folder names before building keys from them.
bool IsMatchId(std::string_view id) {
  if (id.empty() || id.size() > 64 || !MatchIdRefusal(id).empty()) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// The entries a refresh would start from, with dependencies as the old catalog had them; a record
// newly found has none yet. The differences and notes are dropped.
Result<std::vector<CatalogAsset>> CatalogEntriesOnDisk(const std::string& root) {
  using R = Result<std::vector<CatalogAsset>>;
  auto folder = OpenFolderAt(root);
  if (!folder) return R::Fail(folder.error());
  auto entries = EntriesOf(folder->Get(), {});
  if (!entries) return R::Fail(entries.error());
  return std::move(entries->assets);
}

Result<CatalogRefreshReport> RefreshCatalog(const CatalogRefreshOptions& options) {
  using R = Result<CatalogRefreshReport>;
  auto root = OpenFolderAt(options.root);
  if (!root) return R::Fail(root.error());
  const int rootFd = root->Get();
  const std::string catalogName(kCatalogFileName);
  auto entries = EntriesOf(rootFd, options.add);
  if (!entries) return R::Fail(entries.error());
  const std::optional<Catalog>& old = entries->old;
  std::vector<CatalogAsset>& assets = entries->assets;
  CatalogRefreshReport report;
  report.stale = std::move(entries->stale);
  report.notes = std::move(entries->notes);
  // Problems are gathered through both loops and reported together, so one run shows them all.
  std::vector<std::string> problems;

  // Each record's dependencies: the files it names, in the order the entry had them, then the new ones.
  for (CatalogAsset& a : assets) {
    // Other types keep the dependencies their entry came with.
    if (!IsJsonRecordType(a.type)) continue;
    auto text = ReadContentText(rootFd, a.file);
    if (!text) {
      problems.push_back(text.error());
      continue;
    }
    auto named = FilesNamedByRecord(*text);
    if (!named) {
      problems.push_back(a.file + ": " + named.error());
      continue;
    }
    // Example: an entry with [b, a, c] whose record names a, b and d becomes [b, a, d]. Keeping
    // the old order avoids reporting a difference when only the order in the record changed.
    std::vector<std::string> deps;
    for (const std::string& d : a.dependencies)
      if (std::find(named->begin(), named->end(), d) != named->end()) deps.push_back(d);
    for (const std::string& n : *named)
      if (std::find(deps.begin(), deps.end(), n) == deps.end()) deps.push_back(n);
    // For a record the old catalog did not list, the entry's own "is added" line is enough.
    if (deps != a.dependencies && old && old->FindFile(a.file))
      report.stale.push_back("asset " + Quote(a.key) + ": dependencies " + ListText(a.dependencies) +
                             " become " + ListText(deps));
    a.dependencies = std::move(deps);
  }

  // Every file named, with its size and digest as it is on disk.
  std::vector<CatalogFile> files;
  for (const std::string& path : OrderedFiles(assets, old ? &*old : nullptr)) {
    auto digest = DigestOfContentFile(rootFd, path);
    if (!digest) {
      // Stays empty when no record depends on the file, which is then an asset's own file. With
      // several records, the last one is named.
      std::string namedBy;
      for (const CatalogAsset& a : assets)
        if (std::find(a.dependencies.begin(), a.dependencies.end(), path) != a.dependencies.end())
          namedBy = a.file;
      struct stat there {};
      // errno is read straight after the failed call, before anything else can change it. ENOENT
      // tells a missing file from one that is there but cannot be listed.
      const bool absent =
          ::fstatat(rootFd, path.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
      const bool clip = path.ends_with(".ogg") || path.ends_with(".wav") || path.ends_with(".flac");
      if (namedBy.empty())
        problems.push_back(digest.error());
      else if (absent)
        problems.push_back(namedBy + " names " + path + ", which is not in the root" +
                           (clip ? " (content narrate speaks a hotspot's clip)" : ""));
      else
        problems.push_back(namedBy + " names " + path + ", which cannot be listed: " + digest.error());
      continue;
    }
    const CatalogFile* before = old ? old->FindFile(path) : nullptr;
    if (!before)
      report.stale.push_back(path + " is added to files (" + std::to_string(digest->size) + " bytes)");
    else if (before->size != digest->size || before->sha256 != digest->sha256)
      report.stale.push_back(path + ": the catalog says " + std::to_string(before->size) +
                             " bytes, SHA-256 " + before->sha256.substr(0, 12) + "..., the file has " +
                             std::to_string(digest->size) + " bytes, SHA-256 " +
                             digest->sha256.substr(0, 12) + "...");
    files.push_back({path, digest->size, digest->sha256});
  }
  if (old)
    for (const CatalogFile& f : old->Files())
      if (std::none_of(files.begin(), files.end(), [&](const CatalogFile& n) { return n.path == f.path; }) &&
          std::find_if(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find(f.path) != std::string::npos;
          }) == problems.end())
        report.stale.push_back(f.path + " is named by no asset any more; it leaves files");
  // Returns before anything is written, so the old catalog stays as it was.
  if (!problems.empty()) {
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    return R::Fail(text);
  }
  report.assets = assets.size();
  report.files = files.size();
  // A check stops here with the differences in the report. An up-to-date catalog is not rewritten
  // either, even if there are notes.
  if (options.check || report.stale.empty()) return report;

  const std::string json = CatalogJson(files, assets);
  auto part = PartFolder::Open(rootFd, options.root);
  if (!part) return R::Fail(part.error());
  if (auto ok = part->Replace(rootFd, catalogName, json, options.root + "/" + catalogName); !ok)
    return R::Fail(ok.error());
  // Set only once the replacement has succeeded.
  report.written = true;
  return report;
}

}  // namespace pw
