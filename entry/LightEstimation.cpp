#include "entry/LightEstimation.h"

#include "platform/lighting/AmbientSettings.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void LightEstimation::OnStarted() {
  World& world = GetWorld();
  if (!_cameraManager) {
    _cameraManager = world.GetService<ARCameraManager>();
    _fromWorld = true;
  }
  // Kept for the component's whole life: frames are applied while it is disabled too.
  if (_cameraManager) {
    _cameraManager->FrameReceived.Add<&LightEstimation::FrameReceived>(this);
    _subscribed = true;
  } else {
    world.GetLog().Error("LightEstimation: no camera service to take light estimates from");
  }
  Light = Ref<pw::Light>(Object().GetComponent<pw::Light>());
}

void LightEstimation::OnDestroyed() {
  // The camera service's list must not outlive this component. A service taken from the world may have been
  // uninstalled (and freed) before this object goes: then there is nothing left to leave.
  if (_subscribed && (!_fromWorld || GetWorld().GetService<ARCameraManager>() == _cameraManager))
    _cameraManager->FrameReceived.Remove<&LightEstimation::FrameReceived>(this);
  _subscribed = false;
}

void LightEstimation::FrameReceived(const ARCameraFrameEventArgs& args) {
  const ARLightEstimation& e = args.lightEstimation;
  if (pw::Light* light = Light.Get()) {
    if (e.averageColorTemperature) light->colorTemperature = *e.averageColorTemperature;
    if (e.colorCorrection) light->color = *e.colorCorrection;
    if (e.mainLightDirection) light->LookAlong(*e.mainLightDirection);
    // The main light's colour wins over the colour correction.
    if (e.mainLightColor) light->color = *e.mainLightColor;
    // The brightness figure, not the lumens, drives the intensity.
    if (e.mainLightIntensityLumens && e.averageMainLightBrightness)
      light->intensity = *e.averageMainLightBrightness;
  }
  if (e.ambientSphericalHarmonics)
    if (auto* ambient = GetWorld().GetService<AmbientSettings>()) {
      ambient->ambientMode = AmbientMode::Skybox;
      ambient->ambientProbe = *e.ambientSphericalHarmonics;
    }
}

}  // namespace pw
