#pragma once
// Lays the coordinate file's path arrows: for the path announced on FieldEventManager::AddArrows, one Arrow
// at every sixth entry (0, 6, 12, ... while an entry follows), under the field and turned toward the next
// entry; then it passes the whole path on with NearArrowEventManager::SendOnArrowsPopulatedEvent, where the
// guide arrow takes it. Subscribed while enabled.
#include <vector>

#include "coordinates/Arrow.h"
#include "coordinates/CoordinateData.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class ModelProvider;
class NearArrowEventManager;

class ArrowManager : public Component {
 public:
  static constexpr int kArrowSpacing = 6;  // a path arrow on every sixth path point

  TemplateOf<Arrow> _arrowPrefab;  // its first child carries the surface whose colour shows the marked state
  Ref<ModelProvider> _modelProvider;
  Ref<NearArrowEventManager> _nearArrowEventManager;

  // The last entry never gets its own arrow; the path is sent on even when no arrow was laid. A failure ends
  // the loop (arrows already laid stay) and passes on to the sender.
  void OnAddArrows(const std::vector<CoordinateData>& arrowCoordinates);

  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace pw
