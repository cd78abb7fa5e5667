// The whole experience, linked from an installed tree: steps a world of its own with one component, reads a
// link through the entry subsystem and refuses a malformed catalog (the engine, a subsystem and the asset
// client); then runs the experience's session on a device backend it installs itself, with the installed
// data (argv[1]: PREFIX/share/pitchwalk), until the link has opened match m12.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "app/session/Session.h"
#include "entry/DeepLinkManager.h"
#include "platform/assets/Catalog.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"

namespace {

class FrameCounter : public pw::Component {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  {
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
  }

  pw::app::RunOptions options;
  options.link = "pitchwalk://open?scene=kelo&match=m12";
  options.dataDirectory = argv[1];
  std::ostringstream log;
  bool installed = false;
  auto created = pw::app::Session::Create(
      options, log, pw::app::Session::Settings{.visitor = false}, [&installed](pw::World& world) {
        installed = true;
        auto device = pw::sim::InstallDevice(world, pw::sim::DeviceOptions{});
        return device ? std::shared_ptr<void>(std::move(*device)) : std::shared_ptr<void>();
      });
  if (!created) {
    std::printf("session: %s\n", created.error().c_str());
    return 1;
  }
  pw::app::Session& session = **created;
  session.Start();
  for (int i = 0; i < 60; ++i) session.Step(1.0f / 60.0f);
  session.StopLogging();
  const std::string text = log.str();
  const bool opened = text.find("[app] scene loaded: Kelo\n") != std::string::npos &&
                      text.find("[info] scene kelo match m12\n") != std::string::npos;
  std::printf("experience: device %s, match m12 %s\n", installed ? "installed" : "missing",
              opened ? "opened" : ("not opened:\n" + text).c_str());
  return 0;
}
