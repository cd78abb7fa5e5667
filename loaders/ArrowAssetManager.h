#pragma once
// Loads the match's arrow path (one ArrowsData under the key match id + "arrow"), lays one arrow marker per
// point under the field, puts the final mark on the last point and the starting-point trigger on the third,
// then announces the path. It keeps its markers so that a restart returns every passed arrow to its
// unmarked colour.
//
// A path needs at least three points (the starting trigger stands on point 2). A shorter one is laid out as
// far as it goes (markers for every point, the final mark on the last point if there is one, the trigger only
// when point 2 exists) and then reported as a loading error: the walk cannot begin without its trigger.
#include <string>
#include <vector>

#include "content/Records.h"
#include "markers/ArrowRenderer.h"
#include "platform/assets/AssetOperation.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class FieldManager;
class SceneObject;

class ArrowAssetManager : public Component {
 public:
  // Authoring data.
  TemplateOf<ArrowRenderer> _arrowRendererPrefab;
  Ref<FieldManager> _fieldManager;
  Template _finalMarkPrefab;
  Template _startingPointTriggerPrefab;
  std::string matchId;  // the match the scene was opened for (empty: none, every key then names no asset)

  AssetHandle<ArrowsData> _handleArrowsData;  // owns the loaded path until released
  std::string key;                            // match id + "arrow", set when created

  Event<const ArrowsData&> OnCompleted;  // once, after the whole path is laid out
  Event<> OnError;                       // once, when the path failed to load or is too short

  // The markers in path order, element i made from point i; only appended to.
  std::vector<Ref<ArrowRenderer>> populatedArrows;

  // The placed final mark and starting-point trigger; empty until placed.
  SceneObject* FinalMark() const { return _finalMark.Get(); }
  SceneObject* StartingPointTrigger() const { return _startingPointTrigger.Get(); }

  void OnCreated() override;
  void OnEnabled() override;
  void OnStarted() override;
  void OnDisabled() override;
  void OnDestroyed() override;

  // Points a path needs: the starting trigger stands on index 2.
  static constexpr int kMinimumPoints = 3;

 private:
  Routine LoadArrows();
  void PopulateArrows(const std::vector<ArrowData>& arrowDatas);
  void PopulateArrow(const ArrowData& arrowData, int index);
  void populateFinalMark(const ArrowData& arrowData);
  void populateStartingPointTrigger(const ArrowData& arrowData);
  void ResetArrowColors();
  void Attach(SceneObject& child);

  Ref<SceneObject> _finalMark;
  Ref<SceneObject> _startingPointTrigger;
};

}  // namespace pw
