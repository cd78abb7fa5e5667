/*
 * Pairs each scene's name and build index with the function that authors it and hands them to the
 * world. The first scene is authored here and holds just the two entry managers.
 */
#include "app/scenes/Scenes.h"

#include "app/scenes/CoordinateScene.h"
#include "app/scenes/Experience.h"
#include "entry/DeepLinkManager.h"
#include "entry/ExitManager.h"

namespace pw::app {
namespace {

void BuildFirstScene(Authoring& a) {
  a.Create("DeepLinkManager").AddComponent<DeepLinkManager>();
  a.Create("ExitManager").AddComponent<ExitManager>();
}

}  // namespace

void RegisterScenes(World& world) {
  world.RegisterScene("first", 0, BuildFirstScene);
  world.RegisterScene(kExperienceScene, 1, BuildExperienceScene);
  world.RegisterScene(kCoordinateScene, kCoordinateSceneIndex, BuildCoordinateExperienceScene);
}

}  // namespace pw::app
