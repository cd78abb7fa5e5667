// What every content source checks of the bytes it hands on.
#include "platform/assets/FileSource.h"

namespace pw::assets_detail {

// Size is compared first, so a truncated file is reported by its length. The hashes are compared
// as text, so letter case counts.
std::string CheckBytes(const CatalogFile& file, uint64_t size, const std::string& sha256) {
  if (size != file.size)
    return "size is " + std::to_string(size) + " bytes, the catalog says " + std::to_string(file.size);
  if (sha256 != file.sha256) return "SHA-256 is " + sha256 + ", the catalog says " + file.sha256;
  return {};
}

std::string DeadlineText(const FetchTerms& terms) {
  // Whole seconds are shown as seconds, the rest in milliseconds: 120000 gives "120 s", 1500 gives
  // "1500 ms".
  const auto millis = terms.deadlineLength.count();
  const std::string length =
      millis % 1000 == 0 ? std::to_string(millis / 1000) + " s" : std::to_string(millis) + " ms";
  return "the content did not arrive within the download deadline of " + length;
}

}  // namespace pw::assets_detail
