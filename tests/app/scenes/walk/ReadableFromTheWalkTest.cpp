// The player portraits and distance labels on the field read the right way round from the walk, in the real
// experience scene, for both sample matches and for a match imported from tracking data.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scenes/ExperienceProbes.h"
#include "app/session/Runner.h"
#include "entry/FieldManager.h"
#include "importer/Importer.h"
#include "markers/ArrowRenderer.h"
#include "markers/DistanceRenderer.h"
#include "markers/PlayerRenderer.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

namespace fs = std::filesystem;

constexpr float kEyeHeight = 1.5f;

Vec3 Flat(Vec3 v) {
  return {v.x, 0.0f, v.z};
}

// What the walk shows of one display: where it stands and how it is turned, in the field's frame.
struct Display {
  std::string what;
  Vec3 position;
  Quat rotation;
};

// Where the visitor stands nearest to a point of the field, and the way they walk there.
struct Place {
  Vec3 point;
  Vec3 direction;
};

Place NearestOnWalk(const std::vector<Vec3>& path, Vec3 at) {
  Place best{path.front(), Vec3(0.0f)};
  float bestDistance = 1e30f;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Vec3 a = Flat(path[i]), ab = Flat(path[i + 1]) - a;
    const float t = std::clamp(glm::dot(Flat(at) - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    const float d = glm::length(Flat(at) - (a + ab * t));
    if (d < bestDistance) {
      best = {a + ab * t, glm::normalize(ab)};
      bestDistance = d;
    }
  }
  return best;
}

// Every display of the portraits (the name and the picture) and the labels, once the match has loaded, with
// the path as its arrow markers stand.
struct FieldLook {
  std::vector<Vec3> path;
  std::vector<Display> displays;
  int portraits = 0, labels = 0;
};

FieldLook LookAtTheField(const std::string& content, const std::string& match) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=" + match;
  o.content = content;
  o.seconds = 2;
  FieldLook look;
  o.onFrame = [&](World& world) {
    auto* fields = world.FindComponent<FieldManager>();
    SceneObject* field = fields ? fields->_field.Get() : nullptr;
    if (!look.path.empty() || !field || !ReadinessGateOpened(world)) return;
    const Quat toField = glm::inverse(field->Rotation());
    auto inField = [&](const std::string& what, const SceneObject& shown) {
      look.displays.push_back(
          {what, field->InverseTransformPoint(shown.Position()), toField * shown.Rotation()});
    };
    std::vector<std::pair<int, Vec3>> arrows;
    for (int i = 0; i < field->ChildCount(); ++i) {
      SceneObject& marker = *field->Child(i);
      if (auto* arrow = marker.GetComponent<ArrowRenderer>())
        arrows.push_back({arrow->_arrowIndex, marker.LocalPosition()});
      if (auto* portrait = marker.GetComponent<PlayerRenderer>()) {
        ++look.portraits;
        inField(portrait->PlayerName->text, portrait->PlayerName->Object());
        inField(portrait->PlayerName->text + "'s picture", *marker.Child(0)->Child(1));
      }
      if (auto* label = marker.GetComponent<DistanceRenderer>()) {
        ++look.labels;
        inField(label->_distanceText->text, label->_distanceText->Object());
      }
    }
    std::sort(arrows.begin(), arrows.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [index, at] : arrows) look.path.push_back(at);
  };
  testing::RunAndLog(o);
  return look;
}

// A match imported from the importer's tracking clip, in a root of its own.
class ImportedRoot {
 public:
  ImportedRoot() {
    std::string pattern = (fs::temp_directory_path() / "pw-facing-XXXXXX").string();
    _dir = mkdtemp(pattern.data());
    importer::ImportOptions o;
    o.format = importer::SourceFormat::Tracking;
    o.sources = {std::string(PW_IMPORT_FIXTURES) + "/tracking-clip.csv"};
    o.matchId = "T1";
    o.outRoot = (_dir / "root").string();
    o.narrator = [](const std::string&) { return importer::MakeChimeNarrator(); };
    auto imported = importer::ImportMatch(o);
    EXPECT_TRUE(imported) << (imported ? "" : imported.error());
  }
  ~ImportedRoot() {
    std::error_code ec;
    fs::remove_all(_dir, ec);
  }
  std::string Root() const { return (_dir / "root").string(); }

 private:
  fs::path _dir;
};

// Seen by the visitor at the path's point nearest to it, and a metre before, coming along the path: no display
// shows its back (a display reads looking along its forward axis), and none that lies on the field reads upside
// down (the tops of its letters point toward the visitor). The portraits are seen face on, not edge on.
TEST(ReadableFromTheWalk, PortraitsAndLabelsFaceTheWalkInEveryMatch) {
  ImportedRoot imported;
  struct Case {
    std::string name, content, match;
  };
  for (const Case& c :
       {Case{"m0", "", "m0"}, Case{"m12", "", "m12"}, Case{"imported", imported.Root(), "T1"}}) {
    SCOPED_TRACE(c.name);
    FieldLook look = LookAtTheField(c.content, c.match);
    ASSERT_GE(look.path.size(), 3u);
    EXPECT_GT(look.portraits, 0);
    EXPECT_GT(look.labels, 0);
    for (const Display& d : look.displays) {
      const Place nearest = NearestOnWalk(look.path, d.position);
      const Vec3 forward = d.rotation * kForward, up = d.rotation * kWorldUp;
      for (const Vec3 stand : {nearest.point, nearest.point - nearest.direction}) {
        const Vec3 sight = d.position - (stand + Vec3(0.0f, kEyeHeight, 0.0f));
        if (glm::length(Flat(sight)) < 0.05f) continue;  // standing on it
        const Vec3 toward = glm::normalize(Flat(sight));
        EXPECT_GT(glm::dot(forward, glm::normalize(sight)), 0.0f) << d.what << " shows its back";
        if (std::fabs(forward.y) > 0.7f) {
          // Seen from the side it may read sideways (a label along the walk, from beside it), never upside down.
          EXPECT_GT(glm::dot(Flat(up), toward), -0.25f) << d.what << " reads upside down";
        } else {
          EXPECT_GT(glm::dot(Flat(forward), toward), 0.3f) << d.what << " is seen edge on";
        }
      }
    }
  }
}

}  // namespace
}  // namespace pw::app
