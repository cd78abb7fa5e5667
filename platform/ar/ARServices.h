#pragma once
// One tracking device's services, installed into a world together and taken out together: each only where
// it is still the device's own (another device may have been installed since).
namespace pw {

class World;
class ARSessionService;
class ARPlaneManager;
class ARRaycastManager;
class ARAnchorManager;
class ARCameraManager;

struct ARServices {
  ARSessionService* session = nullptr;
  ARPlaneManager* planes = nullptr;
  ARRaycastManager* raycasts = nullptr;
  ARAnchorManager* anchors = nullptr;
  ARCameraManager* camera = nullptr;

  void Install(World& world) const;
  void Uninstall(World& world) const;
};

}  // namespace pw
