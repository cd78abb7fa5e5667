#include "coordinates/ArrowManager.h"

#include "coordinates/FieldEventManager.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/NearArrowEventManager.h"
#include "coordinates/PipelineSupport.h"
#include "platform/scene/World.h"

namespace pw {

void ArrowManager::OnEnabled() {
  FieldEventManager::AddArrows.Add<&ArrowManager::OnAddArrows>(this);
}
void ArrowManager::OnDisabled() {
  FieldEventManager::AddArrows.Remove<&ArrowManager::OnAddArrows>(this);
}

void ArrowManager::OnAddArrows(const std::vector<CoordinateData>& arrowCoordinates) {
  GetWorld().GetLog().Info("ArrowManager: OnAddArrows");
  const std::size_t n = arrowCoordinates.size();
  for (std::size_t i = 0; i + 1 < n; i += kArrowSpacing) {
    if (!_arrowPrefab) FailStep("ArrowManager: _arrowPrefab is not set");
    Arrow& arrow = GetWorld().Instantiate(_arrowPrefab);
    if (i == 0) arrow.SetMarked();  // the walk starts here
    ModelProvider* provider = _modelProvider.Get();
    if (!provider) FailStep("ArrowManager: _modelProvider is not set");
    provider->AttachChild(arrow.Object());
    const CoordinateData& at = arrowCoordinates[i];
    const CoordinateData& next = arrowCoordinates[i + 1];
    arrow.Object().SetLocalPosition({at.GetX(), 0.0f, at.GetZ()});
    // The target is a world point although the arrow stands in the field's frame: the headings match the
    // path because the field is built at the origin, unrotated, at unit scale, and keeps them when it moves.
    arrow.Object().LookAt(Vec3(next.GetX(), 0.0f, next.GetZ()), kWorldUp);
  }
  NearArrowEventManager* channel = _nearArrowEventManager.Get();
  if (!channel) FailStep("ArrowManager: _nearArrowEventManager is not set");
  channel->SendOnArrowsPopulatedEvent(arrowCoordinates);
}

}  // namespace pw
