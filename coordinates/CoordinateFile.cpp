/*
 * Ties the coordinate file's JSON keys to record fields and reads a text into a Root. Each row
 * array lists one record's keys, and the record types wrap these arrays and point at one another,
 * so the Root table leads to all the others. Both read functions end in JsonMapper::Map, which
 * walks the text by that table.
 */
#include "coordinates/CoordinateFile.h"

#include "platform/core/Math.h"

namespace pw {

namespace {

// Rows in the records' declared order, which is also the order files write them in. Positions and the
// frames' sizes lie within the room's bound.
constexpr JsonField kDescriptionFields[] = {
    JsonFieldOf<&Description::title>("title"),
    JsonFieldOf<&Description::subtitle>("subtitle"),
};

constexpr JsonField kElementsFields[] = {
    JsonFieldOf<&Elements::description>("description", kDescriptionJson),
};

// Row order affects speed, not results: the mapper first tries the row after its last match, then
// scans the table. A key without a row makes the on-demand walk give up, and the tape walk reads
// the text again, passing over that key.
constexpr JsonField kCoordinateDataFields[] = {
    JsonPositionOf<&CoordinateData::x>("x", kMaxRoomCoordinate),
    JsonPositionOf<&CoordinateData::y>("y", kMaxRoomCoordinate),
    JsonPositionOf<&CoordinateData::z>("z", kMaxRoomCoordinate),
    JsonFieldOf<&CoordinateData::dotted>("dotted"),
    JsonFieldOf<&CoordinateData::rotatex>("rotatex"),
    JsonFieldOf<&CoordinateData::rotatey>("rotatey"),
    JsonFieldOf<&CoordinateData::rotatez>("rotatez"),
    JsonPositionOf<&CoordinateData::height>("height", kMaxRoomCoordinate),
    JsonPositionOf<&CoordinateData::width>("width", kMaxRoomCoordinate),
    JsonFieldOf<&CoordinateData::hotspot>("hotspot"),
    JsonFieldOf<&CoordinateData::imageURL>("imageURL"),
    JsonFieldOf<&CoordinateData::audio_url>("audio_url"),
    JsonFieldOf<&CoordinateData::playerName>("playerName"),
    JsonFieldOf<&CoordinateData::title>("title"),
    JsonFieldOf<&CoordinateData::subtitle>("subtitle"),
    JsonFieldOf<&CoordinateData::distance>("distance"),
    JsonFieldOf<&CoordinateData::message>("message"),
    JsonFieldOf<&CoordinateData::isMark>("isMark"),
    JsonFieldOf<&CoordinateData::marking>("marking"),
};

constexpr JsonField kRootFields[] = {
    JsonFieldOf<&Root::elements>("elements", kElementsJson),
    JsonFieldOf<&Root::arrow_coordinates>("arrow_coordinates", kCoordinateDataJson),
    JsonFieldOf<&Root::image_coordinates>("image_coordinates", kCoordinateDataJson),
    JsonFieldOf<&Root::hotspotasset>("hotspotasset", kCoordinateDataJson),
};

}  // namespace

// The header's extern declarations let the rows above refer to these types before they are
// defined; constinit has them ready before any dynamic initializer runs.
constinit const JsonRecordType kDescriptionJson =
    MakeJsonRecordType<Description>("Description", kDescriptionFields);
constinit const JsonRecordType kElementsJson = MakeJsonRecordType<Elements>("Elements", kElementsFields);
constinit const JsonRecordType kCoordinateDataJson =
    MakeJsonRecordType<CoordinateData>("CoordinateData", kCoordinateDataFields);
constinit const JsonRecordType kRootJson = MakeJsonRecordType<Root>("Root", kRootFields);

Result<Root> ReadCoordinateFile(JsonMapper& mapper, std::string_view text, std::string_view fileName,
                                std::size_t spare) {
  return mapper.Map<Root>(text, fileName, kRootJson, spare);
}

// The mapper lasts for this call only; the Root outlives it because the walks copy each text into
// the record's own strings.
Result<Root> ReadCoordinateFile(std::string_view text, std::string_view fileName, std::size_t spare) {
  JsonMapper mapper;
  return ReadCoordinateFile(mapper, text, fileName, spare);
}

}  // namespace pw
