// Steps a world of its own with one component, reads a link through the entry subsystem and refuses a
// malformed catalog: the engine, a subsystem and the asset client, linked from an installed tree.
#include <cstdio>

#include "entry/DeepLinkManager.h"
#include "platform/assets/Catalog.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace {

class FrameCounter : public pw::Component {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
};

}  // namespace

int main() {
  pw::World world;
  pw::SceneObject& object = world.CreateObject("Counter");
  FrameCounter& counter = object.AddComponent<FrameCounter>();
  pw::DeepLinkManager& links = object.AddComponent<pw::DeepLinkManager>();
  links.deeplinkURL = "pitchwalk://open?scene=kelo&match=m12";
  for (int i = 0; i < 3; ++i) world.Step(0.02f);
  const bool refused = !pw::Catalog::Parse("{not json").ok();
  std::printf("frames %d, match %s, catalog %s\n", counter.frames, links.GetParam("match").c_str(),
              refused ? "refused" : "accepted");
  world.Destroy(object);
  world.Step(0.02f);
  return 0;
}
