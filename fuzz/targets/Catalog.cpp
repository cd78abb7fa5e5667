// The catalog of a content root. An entry that is kept without a refusal names only listed, safe files.
#include "platform/assets/Catalog.h"
#include "fuzz/FuzzTarget.h"
#include "platform/assets/ContentPath.h"

PW_FUZZ_TARGET(catalog) {
  auto catalog = pw::Catalog::Parse(pw::fuzz::Text(data, size));
  if (!catalog) {
    pw::fuzz::Refused(catalog.error());
    PW_FUZZ_CHECK(!catalog.error().empty(), "a refusal without a reason");
    return 0;
  }
  for (const pw::CatalogFile& f : catalog->Files()) {
    PW_FUZZ_CHECK(pw::ValidateContentPath(f.path).ok(), "an unsafe file path was kept: " + f.path);
    // The lookup must agree with the list, since the asset checks below take a null result to mean
    // an unlisted file.
    PW_FUZZ_CHECK(catalog->FindFile(f.path) != nullptr, "a listed file cannot be found: " + f.path);
  }
  for (const pw::CatalogAsset& a : catalog->Assets()) {
    // A refused asset stays in the list with its reason and may name files the catalog lacks, so
    // only entries with an empty refusal are held to the checks below.
    if (!a.refusal.empty()) continue;
    PW_FUZZ_CHECK(catalog->FindFile(a.file) != nullptr, "asset " + a.key + " names an unlisted record file");
    for (const std::string& d : a.dependencies)
      PW_FUZZ_CHECK(catalog->FindFile(d) != nullptr, "asset " + a.key + " depends on an unlisted file " + d);
  }
  return 0;
}
