#pragma once
// Writes a content root's catalog.json from the files on disk, so that nobody computes a size or a digest by
// hand:
//   - every asset of the catalog stays, in its order, with its key, labels and type as written; a record's
//     dependencies become the files it names (its clip, its sprites' textures); an asset whose file is gone
//     is dropped;
//   - a record file in a match's folder (M/...json, M a match id) that no asset names is added with the key,
//     labels and type of its kind (the arrow path "Marrow", the labels "Mdistance" and the final card
//     "Mfinalcard" with the label M; a hotspot "M/hotspot/NAME" and a player "M/player/NAME" with their
//     kind's label and M), after the other assets of its match; the kind is told by the record's own fields;
//   - "files" lists every file the assets name, each with its size and SHA-256, in the order the catalog had
//     them and the new ones after, by path; files no asset names any more are left out.
// The new catalog replaces the old one at once (written beside it, synced, renamed: PartFolder), and only
// when something changed. A file a record names that is not in the root, or a record that is not JSON, is an
// error, and nothing is written.
#include <string>
#include <vector>

#include "platform/assets/Catalog.h"
#include "platform/core/Result.h"

namespace pw {

struct CatalogRefreshOptions {
  std::string root;
  bool check = false;             // only say what is stale; write nothing
  std::vector<CatalogAsset> add;  // entries to add first (a new match's), before the records found on disk
};

struct CatalogRefreshReport {
  std::vector<std::string> stale;  // one line per change the refresh makes (or would make, with check)
  std::vector<std::string> notes;  // files left out, and why
  bool written = false;
  std::size_t assets = 0;
  std::size_t files = 0;
};

Result<CatalogRefreshReport> RefreshCatalog(const CatalogRefreshOptions& options);

// The entries a refresh would keep and add, without their dependencies (the files they name need not be
// there yet): what a tool that makes those files (narrate) goes by.
Result<std::vector<CatalogAsset>> CatalogEntriesOnDisk(const std::string& root);

// A match id as the tools take one: 1 to 64 letters, digits, '-' or '_', and no kind label (MatchIdRefusal).
bool IsMatchId(std::string_view id);

}  // namespace pw
