#pragma once
// Places the coordinate file's distance labels: for the image list announced on
// DistanceAnnotationEventManager::AddDistanceAnnotationsEvent, one Distance per distance entry
// (CoordinateData::IsDistanceInfo) that has another entry after it; the last entry never gets a label.
//
// It subscribes when enabled and unsubscribes only when destroyed, so disabling and enabling it again lists
// it twice and the next build places every label twice, one on top of the other.
#include <vector>

#include "coordinates/CoordinateData.h"
#include "coordinates/Distance.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class ModelProvider;

class DistanceAnnotationManager : public Component {
 public:
  Ref<ModelProvider> _modelProvider;
  TemplateOf<Distance> _distancePrefab;

  // A failure ends the loop (labels already placed stay) and passes on to the sender.
  void OnAddDistanceAnnotationsEvent(const std::vector<CoordinateData>& distanceCoordinates);
  // One label from cd, on the field surface at its point; cdNext does not affect it.
  void PopulateDistanceInfo(const CoordinateData& cd, const CoordinateData& cdNext);

  void OnEnabled() override;
  void OnDestroyed() override;
};

}  // namespace pw
