#pragma once
// A world holding the coordinate pipeline's scene content, a main camera and a resource store made in code,
// with small builders for coordinate files. Teardown ends the world and checks that every static channel the
// pipeline uses is empty again.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coordinates/ArrowManager.h"
#include "coordinates/DistanceAnnotationEventManager.h"
#include "coordinates/DistanceAnnotationManager.h"
#include "coordinates/FieldEventManager.h"
#include "coordinates/GuideArrow.h"
#include "coordinates/HotspotManager.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/NearArrowEventManager.h"
#include "coordinates/NewPlayerManager.h"
#include "coordinates/Templates.h"
#include "platform/ar/ARAnchor.h"
#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "platform/scene/Camera.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIManager.h"

namespace pw::testing {

// One entry of a coordinate file, written as JSON.
struct EntrySpec {
  double x = 0;
  double z = 0;
  double rotatey = 0;
  const char* imageURL = nullptr;
  const char* audio_url = nullptr;
  const char* playerName = nullptr;
  double distance = 0;
  bool hotspot = false;
  const char* title = nullptr;
};

inline std::string EntryJson(const EntrySpec& e) {
  std::ostringstream out;
  // Every digit of the double, so that values needing all 7 digits of the label format reach the file whole.
  out.precision(std::numeric_limits<double>::max_digits10);
  out << "{\"x\": " << e.x << ", \"y\": 0, \"z\": " << e.z << ", \"rotatey\": " << e.rotatey
      << ", \"distance\": " << e.distance << ", \"hotspot\": " << (e.hotspot ? "true" : "false");
  if (e.imageURL) out << ", \"imageURL\": \"" << e.imageURL << "\"";
  if (e.audio_url) out << ", \"audio_url\": \"" << e.audio_url << "\"";
  if (e.playerName) out << ", \"playerName\": \"" << e.playerName << "\"";
  if (e.title) out << ", \"title\": \"" << e.title << "\"";
  out << "}";
  return out.str();
}

inline std::string ListJson(const std::vector<EntrySpec>& entries) {
  std::string s = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? ", " : "") + EntryJson(entries[i]);
  return s + "]";
}

inline std::string DocumentJson(const std::vector<EntrySpec>& path, const std::vector<EntrySpec>& images,
                                const std::vector<EntrySpec>& hotspots) {
  return "{\"arrow_coordinates\": " + ListJson(path) + ", \"image_coordinates\": " + ListJson(images) +
         ", \"hotspotasset\": " + ListJson(hotspots) + "}";
}

// A path of n points, entry k at (k, k * k): no three in a line, so headings tell the points apart.
inline std::vector<EntrySpec> PathOf(int n) {
  std::vector<EntrySpec> path;
  for (int k = 0; k < n; ++k) path.push_back({.x = k * 1.0, .z = k * k * 0.5});
  return path;
}

// Direct children of `parent` that carry a T.
template <typename T>
std::vector<T*> ItemsOn(const SceneObject* parent) {
  std::vector<T*> out;
  if (!parent) return out;
  for (auto& child : parent->Children())
    if (auto* t = child->GetComponent<T>()) out.push_back(t);
  return out;
}

class PipelineFixture : public WorldFixture {
 protected:
  void SetUp() override {
    SceneObject& cameraObject = world->CreateObject("Camera");
    cameraObject.SetTag("MainCamera");
    cameraObject.AddComponent<Camera>();
    camera = &cameraObject;
    ASSERT_TRUE(store.Add("p2", Texture::Create(2, 2)).ok());
    ASSERT_TRUE(store.Add("p3", Texture::Create(2, 2)).ok());
    ASSERT_TRUE(store.Add("goal", Texture::Create(4, 4)).ok());
    ASSERT_TRUE(store.Add("goal-voice", AudioClip::Silence("goal-voice", 480)).ok());
    ASSERT_TRUE(store.Add("PlayerMat", std::make_shared<Material>("PlayerMat")).ok());
    world->SetService<ResourceStore>(&store);
  }

  void TearDown() override { TearDownWorld(); }

  // Builds the scene content and steps once, so that the provider has read the file.
  void Build(const std::string& text, const CoordinateTemplates& templates = DefaultCoordinateTemplates(),
             const std::string& fileName = "test.json") {
    scene = BuildCoordinateScene(*world, text, fileName, templates);
    Step();
  }

  ARAnchor& MakeAnchor(Vec3 at, float yawDegrees = 0.0f) {
    SceneObject& o = world->CreateObject("Anchor");
    o.SetPositionAndRotation(at, AngleAxis(yawDegrees, kWorldUp));
    return o.AddComponent<ARAnchor>();
  }

  SceneObject* Field() const { return scene.modelProvider->_footballGround.Get(); }

  bool HasError(const std::string& prefix) const {
    for (const LogLine& line : log->Lines())
      if (line.level == LogLevel::Error && line.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool HasErrorContaining(const std::string& fragment) const {
    for (const LogLine& line : log->Lines())
      if (line.level == LogLevel::Error && line.text.find(fragment) != std::string::npos) return true;
    return false;
  }

  ResourceStore store;
  SceneObject* camera = nullptr;
  CoordinateScene scene;
};

}  // namespace pw::testing
