#pragma once
// Lights the scene like the room the camera sees: every camera frame's light estimate is copied onto the light
// on this object and onto the scene's ambient lighting. Only the values present in a frame are applied; absent
// ones leave the last setting in place.
#include "platform/ar/ARCameraManager.h"
#include "platform/lighting/Light.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class LightEstimation : public Component {
 public:
  // The camera whose frames drive the light (authoring data); the world's when left empty.
  ARCameraManager* _cameraManager = nullptr;
  // The light to drive: replaced before the first frame by the light on this object.
  Ref<pw::Light> Light;

  void OnStarted() override;
  void OnDestroyed() override;
  void FrameReceived(const ARCameraFrameEventArgs& args);

 private:
  bool _subscribed = false;
  bool _fromWorld = false;  // the camera service came from the world, not from the authoring
};

}  // namespace pw
