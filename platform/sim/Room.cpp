/*
 * Builds the room the device tracks, from fixed numbers or from a text file. Loading reads the
 * whole file and passes its path on as the source name, which then heads each parse error. The
 * parser stops at the first bad statement and returns a failure, not a partial room. Whatever the
 * order of the lines, the floor ends up at index 0.
 */
#include "platform/sim/Room.h"

#include "platform/sim/TextParse.h"

namespace pw::sim {

Room Room::Default() {
  Room room;
  room.name = "default";
  room.surfaces.push_back({"floor", {-4.0f, -4.0f}, {4.0f, 4.0f}, 0.0f});
  room.surfaces.push_back({"table", {1.4f, 1.6f}, {2.6f, 2.4f}, 0.75f});
  return room;
}

Result<Room> ParseRoom(const std::string& text, const std::string& source) {
  using R = Result<Room>;
  Room room;
  // The source name stands until a room line replaces it; a later room line replaces an earlier
  // one.
  room.name = source;
  bool haveFloor = false;
  FieldLines lines(text);
  while (lines.Next()) {
    const int lineNo = lines.LineNumber();
    const auto& f = lines.Fields();

    // Does not check the field count itself, so each branch tests f.size() before calling it.
    // Stops at the first bad field and returns its problem; nullopt means that all of out is
    // filled.
    auto numbers = [&](std::size_t first, std::size_t count, float* out) -> std::optional<std::string> {
      for (std::size_t i = 0; i < count; ++i) {
        auto v = ParsePosition(f[first + i]);
        if (!v) return PositionProblem(f[first + i]);
        out[i] = static_cast<float>(*v);
      }
      return std::nullopt;
    };
    auto rectangle = [&](const float* v) -> std::optional<std::string> {
      // Equal edges fail too. The test runs on the floats, so two numbers that differ only as
      // doubles are refused here as well.
      if (!(v[0] < v[2]) || !(v[1] < v[3]))
        return std::string("the rectangle is empty: MINX must be below MAXX and MINZ below MAXZ");
      return std::nullopt;
    };

    std::string keyword(f[0]);
    if (keyword == "room") {
      if (f.size() != 2) return R::Fail(Where(source, lineNo, "room needs one name"));
      room.name = std::string(f[1]);
    } else if (keyword == "floor") {
      if (f.size() != 5)
        return R::Fail(
            Where(source, lineNo,
                  "floor needs 4 values (MINX MINZ MAXX MAXZ), found " + std::to_string(f.size() - 1)));
      if (haveFloor) return R::Fail(Where(source, lineNo, "a second floor; a room has one"));
      float v[4];
      if (auto e = numbers(1, 4, v)) return R::Fail(Where(source, lineNo, *e));
      if (auto e = rectangle(v)) return R::Fail(Where(source, lineNo, *e));
      // Goes in at the front because surface lines may come before the floor line; the others move
      // up and keep their order.
      room.surfaces.insert(room.surfaces.begin(), RoomSurface{"floor", {v[0], v[1]}, {v[2], v[3]}, 0.0f});
      haveFloor = true;
    } else if (keyword == "surface") {
      if (f.size() != 7)
        return R::Fail(Where(source, lineNo,
                             "surface needs a name and 5 values (NAME MINX MINZ MAXX MAXZ HEIGHT), found " +
                                 std::to_string(f.size() - 1) + " fields"));
      float v[5];
      if (auto e = numbers(2, 5, v)) return R::Fail(Where(source, lineNo, *e));
      if (auto e = rectangle(v)) return R::Fail(Where(source, lineNo, *e));
      if (!(v[4] > 0.0f))
        return R::Fail(Where(source, lineNo, "a surface must stand above the floor (HEIGHT > 0)"));
      room.surfaces.push_back({std::string(f[1]), {v[0], v[1]}, {v[2], v[3]}, v[4]});
    } else {
      return R::Fail(
          Where(source, lineNo, "unknown statement '" + keyword + "' (expected room, floor or surface)"));
    }
  }
  // Empty text and text with only comments end here too.
  if (!haveFloor) return R::Fail(Where(source, lines.LineNumber(), "the room has no floor line"));
  return room;
}

Result<Room> LoadRoom(const std::string& path, FileLimit limit) {
  auto text = ReadWholeFile(path, limit);
  if (!text) return Result<Room>::Fail(text.error());
  return ParseRoom(*text, path);
}

}  // namespace pw::sim
