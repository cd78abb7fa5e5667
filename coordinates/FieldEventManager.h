#pragma once
// The field channels of the coordinate pipeline: the provider announces the file's hotspot list, walking path
// and image list here during a field build, and the placers put their items on the field.
//
// The callback lists are process-wide (one per list, shared by every FieldEventManager); the sends belong to
// a channel component, so a sender holds a reference to one. A send calls the receivers in the order they
// were added, synchronously, each with the same list (passed by reference; receivers only read it); a
// receiver's failure ends the send. Receivers add themselves when enabled and remove themselves when
// disabled.
#include <vector>

#include "channels/Channels.h"
#include "coordinates/CoordinateData.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"

namespace pw {

class FieldEventManager : public Component, public FieldEventChannels {
 public:
  using FieldEvent = Delegate<void(const std::vector<CoordinateData>&)>;
  void SendAddHotspotsEvent(const std::vector<CoordinateData>& hotspotList);
  void SendAddArrowsEvent(const std::vector<CoordinateData>& arrowList);
  // Logs "FieldEventManager: SendAddPlayersEvent", and "FieldEventManager: AddPlayers is null" when nobody
  // listens.
  void SendAddPlayersEvent(const std::vector<CoordinateData>& playersList);
};

}  // namespace pw
