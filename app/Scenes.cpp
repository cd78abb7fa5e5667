#include "app/Scenes.h"

#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "entry/FieldManager.h"
#include "platform/scene/Camera.h"
#include "ui/UIManager.h"

namespace pw::app {
namespace {

void BuildFirstScene(Authoring& a) {
  a.Create("DeepLinkManager").AddComponent<DeepLinkManager>();
  a.Create("ExitManager").AddComponent<ExitManager>();
}

void BuildExperienceScene(Authoring& a) {
  SceneObject& camera = a.Create("AR Camera");
  camera.SetTag("MainCamera");
  camera.SetPosition({0.0f, 1.5f, 0.0f});
  camera.AddComponent<Camera>();

  // The tracking session starts inactive: tracking begins once the content is in.
  SceneObject& session = a.Create("AR Session");
  session.SetActive(false);

  // The field model stands at the world origin, unrotated and at unit scale, while content loads; it is
  // hidden until the first placement.
  SceneObject& field = a.Create("Field");
  field.SetActive(false);

  SceneObject& ui = a.Create("UIManager");
  auto& uiManager = ui.AddComponent<UIManager>();
  uiManager.TrackingSession = Ref<SceneObject>(session);

  SceneObject& anchoring = a.Create("ARModelManager");
  auto& fieldManager = anchoring.AddComponent<FieldManager>();
  fieldManager._field = Ref<SceneObject>(field);
  auto& model = anchoring.AddComponent<ARModelManager>();
  model._fieldManager = Ref<FieldManager>(fieldManager);
  model._uiManager = Ref<UIManager>(uiManager);

  a.Create("ExitManager").AddComponent<ExitManager>();
}

}  // namespace

void RegisterScenes(World& world) {
  world.RegisterScene("first", 0, BuildFirstScene);
  world.RegisterScene(kExperienceScene, 1, BuildExperienceScene);
}

}  // namespace pw::app
