#pragma once
// The coordinate file: one JSON object describing the walking path, the image items and the hotspots that
// the coordinate-file pipeline puts on the field. Each JSON object maps onto one record below, each key onto
// the field of the same name, each array onto an ordered list.
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "coordinates/CoordinateData.h"
#include "coordinates/JsonMapper.h"
#include "platform/core/Result.h"

namespace pw {

// The document's own title and subtitle; nothing reads them.
struct Description {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
};

// The document's header; a file may leave it out.
struct Elements {
  Description description;
};

struct Root {
  Elements elements;
  std::vector<CoordinateData> arrow_coordinates;  // the walking path, in walking order
  std::vector<CoordinateData> image_coordinates;  // player frames, distance labels and unplaced items
  std::vector<CoordinateData> hotspotasset;       // the hotspots
};

// The mapper's tables of the four records (exposed for readers built on other parsers, and for tests).
extern const JsonRecordType kDescriptionJson;
extern const JsonRecordType kElementsJson;
extern const JsonRecordType kCoordinateDataJson;
extern const JsonRecordType kRootJson;

// Reads a coordinate file's whole text. fileName only names the file in error messages. On failure nothing
// is built, and the error names the file, the line, column and byte offset, the JSON path and the problem.
// `spare`: bytes past the text's end that may be read (JsonMapper::MapInto).
Result<Root> ReadCoordinateFile(std::string_view text, std::string_view fileName, std::size_t spare = 0);
// The same with a caller's mapper, whose buffers are reused from one read to the next.
Result<Root> ReadCoordinateFile(JsonMapper& mapper, std::string_view text, std::string_view fileName,
                                std::size_t spare = 0);
// A text in a std::string offers its spare capacity: one read by ReadWholeFile is parsed where it lies, with
// no copy of the whole text.
template <std::same_as<std::string> S>
Result<Root> ReadCoordinateFile(const S& text, std::string_view fileName) {
  return ReadCoordinateFile(std::string_view(text), fileName, text.capacity() - text.size());
}
template <std::same_as<std::string> S>
Result<Root> ReadCoordinateFile(JsonMapper& mapper, const S& text, std::string_view fileName) {
  return ReadCoordinateFile(mapper, std::string_view(text), fileName, text.capacity() - text.size());
}

}  // namespace pw
