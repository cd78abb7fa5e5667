#pragma once
// Two fingers on the placed field, as a visitor expects in AR. Turning them about each other turns the field
// about its anchor, by as much as the line between them turned (counter-clockwise on the screen turns it
// counter-clockwise seen from above), until the walk has started; pinching asks for the offered sizes: the
// fingers drawn together to under 1/kPinchRatio of their first distance ask for the smaller (OnPinchIn), spread
// to over kPinchRatio times it for the larger (OnPinchOut), once per gesture. The authoring connects the two to
// what the size buttons do, so a pinch is a press of 1:2 or 1:1 with its lines and pictures.
//
// A gesture starts when a second finger is down while the field is anchored, and ends when fewer than two are;
// its end logs "FieldGestures: the field turned " + degrees + " degrees about its anchor" when it turned it.
#include <functional>

#include "platform/core/Math.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARModelManager;

class FieldGestures : public Component {
 public:
  static constexpr float kPinchRatio = 1.4f;

  Ref<ARModelManager> _modelManager;  // authoring data: the anchoring controller that turns the field
  std::function<bool()> walkStarted;  // authoring data: the walk is under way (the field no longer turns)
  Event<> OnPinchIn;
  Event<> OnPinchOut;

  void OnFrame() override;
  void OnDisabled() override { End(); }

 private:
  void End();

  bool _active = false;
  float _startDistance = 0.0f;
  float _lastAngle = 0.0f;
  float _turned = 0.0f;
  bool _pinched = false;
};

}  // namespace pw
