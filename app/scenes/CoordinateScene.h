#pragma once
// The authoring of the coordinate-file scene "Coordinates" (build index 2): the older way of staging the walk,
// with the field built from a coordinate file instead of the match's delivered content.
//
// What it holds: the phone's camera and the visitor's volume tagged "MainCamera" that walks with it; the
// tracking session, running from the start with plane detection on (there is no content to wait for); floor
// targeting with its placement indicator; the coordinate pipeline (provider, channels, placers, guide arrow)
// built from the file's text; and a small screen with the Reset and Close buttons.
//
// The hand-over of the anchor. Floor targeting hands its anchor to an ARModelManager, which here has no field
// of its own (no FieldManager): it only keeps the anchor and the anchored flag that stops the targeting, and
// raises onModelAnchored. CoordinateAnchoring listens to that event and hands the same anchor on to
// ModelProvider::OnUserAnchored, which builds the field on it. Floor targeting itself is unchanged.
//
// The restart is the real one: Reset goes through UIEventsManager to UIManager, which raises
// UIManager::RestartAR. Its listeners run in the order they were enabled, and the scene is built so that the
// ARModelManager comes first: it frees the field from the anchor, destroys the anchor and clears its flag
// (it does nothing once the anchor is already going, so it must run before the provider); the provider then
// takes the guide arrow off the field and destroys the field. The next tap places a new anchor.
//
// Tracking loss is the match experience's: while the placed anchor is not tracked, the ARModelManager hides
// what hangs under it (the provider's field, with the guide arrow and the path arrows on it) and shows the
// message "Tracking lost — point at the floor"; when the anchor comes back in time, the field shows where it
// stood; when it does not, OnPlacementLost does what the Reset button does, so the field goes and the next tap
// builds a new one. There is one field at any time.
#include <memory>
#include <string>

#include "coordinates/CoordinateFile.h"
#include "platform/core/Result.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/World.h"

namespace pw {
class ARModelManager;
class ModelProvider;
}  // namespace pw

namespace pw::app {

inline constexpr const char* kCoordinateScene = "Coordinates";
inline constexpr int kCoordinateSceneIndex = 2;

// The coordinate file the scene builds from: a world service the program installs. Without one the scene
// reads the shipped sample (data/coordinates/sample.json).
struct CoordinateFileSource {
  std::string name;  // names the file in messages
  std::string text;  // the whole text
  // The file as read when it was checked; the scene's provider takes it instead of reading the text again.
  std::shared_ptr<const Root> root = nullptr;
};

// Reads a coordinate file and checks that it maps onto the coordinate records, so that a malformed file is
// refused before any scene runs. The error names the file, the position (line, column, byte) and the problem.
Result<CoordinateFileSource> LoadCoordinateFile(const std::string& path);
// The path of the shipped sample.
std::string SampleCoordinateFilePath();

// Hands the anchor that floor targeting gave the ARModelManager on to the coordinate pipeline's provider.
// Subscribed to ARModelManager::onModelAnchored while enabled.
class CoordinateAnchoring : public Component {
 public:
  Ref<ARModelManager> _modelManager;  // authoring data: the one floor targeting calls
  Ref<ModelProvider> _modelProvider;  // authoring data

  void OnModelAnchored();

  void OnEnabled() override;
  void OnDisabled() override;
};

// Builds the coordinate-file scene into the scene being loaded.
void BuildCoordinateExperienceScene(Authoring& a);

// The end of the coordinate walk: the field is anchored and its build ran to its end, the guide arrow has
// stepped to the end of the path,
// and the visitor (the main camera) stands within kNearPathEnd of the last path point, or on the guide arrow
// where it stopped (within kOnTheGuideArrow), on the floor plan, in the field's units.
inline constexpr float kNearPathEnd = 0.5f;
inline constexpr float kOnTheGuideArrow = 0.1f;
bool CoordinateWalkComplete(World& world);

}  // namespace pw::app
