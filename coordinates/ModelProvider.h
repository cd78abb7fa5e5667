#pragma once
// The hub of the coordinate-file pipeline. It reads the coordinate file once when it starts. Handed a freshly
// placed anchor, it makes the field object from its template, announces the file's lists on the channels in
// the order hotspots, path, players, distance labels (the placers put their items on the field, and the path
// placer hands the path on to the guide arrow), then fixes the field to the anchor and shifts it so that the
// first path point lies under the camera. On a restart it takes the guide arrow off the field and removes the
// field and the anchor. Placers hang their items under the field with AttachChild.
//
// Failures. Reading the file: a text the mapper refuses is logged (file, line and column, JSON path, problem)
// and the provider has no document; an anchoring then makes the field object and fails at the first send.
// During OnUserAnchored, a failure in any step (no document, a setting left empty, a template without the
// child it needs, a failing receiver) ends it there: the error goes to the log, the field object and the
// items already placed stay, the field is neither fixed to the anchor nor recentered, and IsModelAnchored
// stays true. Only recentering guards its own steps; its failure is an info line and the field keeps the
// anchor's pose. Runs on the main thread only.
#include <memory>
#include <optional>
#include <string>

#include "coordinates/CoordinateFile.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class ARAnchor;
class FieldEventManager;
class DistanceAnnotationEventManager;

// A text resource shipped with the app: its file name (used in messages) and its whole text.
struct TextResource {
  std::string name;
  std::string text;
};

class ModelProvider : public Component {
 public:
  // Authoring data.
  Template _prefabFootballGround;  // the field object (the pitch model), standing at the origin
  std::optional<TextResource> _zentraCoordinates;  // the coordinate file
  std::shared_ptr<const Root>
      _readCoordinates;                       // the file read already, if it was: its text is not read again
  Ref<FieldEventManager> _fieldEventManager;  // sends hotspots, path and players
  Ref<DistanceAnnotationEventManager> _distanceAnnotationEventManager;  // sends the distance items

  // Run time.
  Ref<SceneObject> _guidanceArrow;   // registered by the guide arrow; empty until then
  Ref<ARAnchor> _currentAnchor;      // the anchor handed to OnUserAnchored
  Ref<SceneObject> _footballGround;  // the field object of the latest build; owns every placed item

  // The parsed coordinate file: set once when the provider starts, absent when the file could not be read.
  const std::optional<Root>& root() const { return _root; }
  // True from OnUserAnchored until ClearSession.
  bool IsModelAnchored() const { return _isModelAnchored; }
  // True once the latest OnUserAnchored ran to its end (every item placed, the field fixed to the anchor and
  // recentred), until ClearSession; false while IsModelAnchored stands over a build that failed.
  bool IsFieldBuilt() const { return _isFieldBuilt; }

  // Builds the field on the anchor just placed and recenters it. Never throws: a failure is logged and ends
  // the anchoring where it happened (see above). A null anchor fails once the field is built, at the fixing.
  void OnUserAnchored(ARAnchor* arAnchor);
  // Makes child a child of the field object, keeping its world pose; does nothing when there is no live field
  // object (none made yet, or the last one destroyed by a restart).
  void AttachChild(SceneObject& child);
  // Registers the guide arrow's object, hangs it under the field and shows its first child (the visible
  // arrow). Fails when the object has no child.
  void AttachGuidanceArrow(SceneObject& gameObject);
  // Sets the local scale of the anchor's object (the field scales with it); logs an error and changes nothing
  // without an anchor.
  void ChangeModelScale(Vec3 scale);
  // The restart: hides the guide arrow's visible child and takes the arrow off the field (it survives), then
  // destroys the field object with everything on it and the anchor. Without a registered guide arrow the
  // field and the anchor are removed all the same. Bound to UIManager::RestartAR while enabled.
  void ClearSession();

  // The provider's own steps, in build order (public for tests; they throw on failure, see
  // PipelineSupport.h).
  void BuildModel();
  void PrepareField();
  void SendAddHotspotEvent();
  void SendAddArrowsEvent();
  void SendAddPlayerEvents();
  void SendAddDistanceInfo();
  void MoveUnderCamera();

  void OnEnabled() override;
  void OnDisabled() override;
  void OnStarted() override;

 private:
  const Root& Document() const;
  FieldEventManager& FieldChannel() const;

  std::optional<Root> _root;
  bool _isModelAnchored = false;
  bool _isFieldBuilt = false;
};

}  // namespace pw
