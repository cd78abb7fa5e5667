#pragma once
// Pictures of a headless walk: one at each moment a visitor would remember (the floor found with the
// indicator, the field placed, each hotspot's panel open, the first loss of the field's anchor, the final
// card), and a top-down map of the field at the end.
#include <memory>
#include <set>
#include <string>

#include "platform/core/Result.h"

namespace pw {
class World;
class PictureTaker;
namespace sim {
class Visitor;
struct Room;
}  // namespace sim
}  // namespace pw

namespace pw::app {

class WalkPictures {
 public:
  static Result<std::unique_ptr<WalkPictures>> Create(World& world, const std::string& directory,
                                                      const sim::Room& room, bool shadows = true);
  ~WalkPictures();

  // After every frame: takes the picture of a moment that has just come.
  void AfterFrame(World& world);
  // At the end of the run: the final card (if it shows) and the map of the field.
  void Finish(World& world, const sim::Visitor* visitor);
  const std::string& Problem() const { return _problem; }

 private:
  WalkPictures() = default;
  void Take(const std::string& name);

  std::unique_ptr<PictureTaker> _taker;
  std::string _directory;
  std::string _problem;
  bool _floorFound = false;
  double _placedAt = -1.0;
  bool _placedTaken = false;
  bool _finalTaken = false;
  double _lostAt = -1.0;
  bool _lostTaken = false;
  std::set<std::string> _hotspotsTaken;
};

}  // namespace pw::app
