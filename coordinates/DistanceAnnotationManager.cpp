/*
 * Turns the announced image list into distance labels under the field. A send on the channel runs
 * the handler, which picks the distance entries and has PopulateDistanceInfo create, write, attach
 * and position one label for each. The channel's list outlasts a single placer, so this one has to
 * take itself off before it is gone.
 */
#include "coordinates/DistanceAnnotationManager.h"

#include "coordinates/DistanceAnnotationEventManager.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/PipelineSupport.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"

namespace pw {

void DistanceAnnotationManager::OnEnabled() {
  DistanceAnnotationEventManager::AddDistanceAnnotationsEvent
      .Add<&DistanceAnnotationManager::OnAddDistanceAnnotationsEvent>(this);
}

void DistanceAnnotationManager::OnDestroyed() {
  // Every listing goes: a placer disabled and enabled again is listed more than once, and a listing left
  // behind would call a freed object.
  while (DistanceAnnotationEventManager::AddDistanceAnnotationsEvent.CountFor(this) > 0)
    DistanceAnnotationEventManager::AddDistanceAnnotationsEvent
        .Remove<&DistanceAnnotationManager::OnAddDistanceAnnotationsEvent>(this);
}

void DistanceAnnotationManager::OnAddDistanceAnnotationsEvent(
    const std::vector<CoordinateData>& distanceCoordinates) {
  const std::size_t n = distanceCoordinates.size();
  GetWorld().GetLog().Info("DistanceAnnotationManager:  numberOfDistanceCoordinates " +
                           FormatCount(static_cast<std::int64_t>(n)));
  // The following entry may be of any kind but must exist, as it is read here. With label, player,
  // label (n = 3), the entry at 0 is placed, while the one at 2 is not because 2 + 1 < 3 fails.
  for (std::size_t i = 0; i < n; ++i)
    if (distanceCoordinates[i].IsDistanceInfo() && i + 1 < n)
      PopulateDistanceInfo(distanceCoordinates[i], distanceCoordinates[i + 1]);
}

void DistanceAnnotationManager::PopulateDistanceInfo(const CoordinateData& cd,
                                                     const CoordinateData& /*cdNext*/) {
  if (!_distancePrefab) FailStep("DistanceAnnotationManager: _distancePrefab is not set");
  Distance& label = GetWorld().Instantiate(_distancePrefab);
  label.Init(cd.GetDistance());
  ModelProvider* provider = _modelProvider.Get();
  if (!provider) FailStep("DistanceAnnotationManager: _modelProvider is not set");
  // The entry's point is in field space, so the label joins the field before its local position is
  // set.
  provider->AttachChild(label.Object());
  label.Object().SetLocalPosition({cd.GetX(), 0.0f, cd.GetZ()});  // rotation: the template's own
}

}  // namespace pw
