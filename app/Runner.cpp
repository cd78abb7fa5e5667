#include "app/Runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/Experience.h"
#include "app/Pictures.h"
#include "app/Scenes.h"
#include "content/Readers.h"
#include "platform/assets/AssetClient.h"
#include "platform/core/NumberFormat.h"
#include "platform/lighting/AmbientSettings.h"
#include "platform/media/ResourceStore.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"

#ifndef PW_DATA_DIR
#define PW_DATA_DIR "data"
#endif

namespace pw::app {

std::string PrintableLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

std::string EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

std::string TimeStamp(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%9.3f] ", t);
  return buf;
}

std::filesystem::path CacheDirectory() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "pitchwalk";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / "pitchwalk";
  return std::filesystem::temp_directory_path() / "pitchwalk-cache";
}

// The services the scenes reach through the world. Taken down before the world, after every object is gone.
struct Services {
  std::optional<ResourceStore> resources;
  std::unique_ptr<AssetClient> assets;
  AssetsInstallation assetsInstallation;
  std::unique_ptr<PhysicsSystem> physics;
  std::unique_ptr<sim::SimDevice> device;
  AmbientSettings ambient;
  std::unique_ptr<sim::Visitor> visitor;
};

}  // namespace

int RunHeadless(const RunOptions& options, std::ostream& out) {
  SetDecimalSeparator(DecimalSeparatorForLocale(options.locale.empty() ? EnvironmentLocale() : options.locale));

  World world;
  world.GetShell().SetIOS(options.ios);
  world.GetShell().SetLaunchLink(options.link.value_or(""));
  auto prefix = [&] { return options.timeline ? TimeStamp(world.Time()) : std::string(); };
  int sink = world.GetLog().AddSink([&](LogLevel level, std::string_view text) {
    out << prefix() << (level == LogLevel::Info ? "[info] " : "[error] ") << PrintableLine(text) << '\n';
  });
  bool experienceOpened = false;
  world.onSceneLoaded = [&](const Scene& scene) {
    out << prefix() << "[app] scene loaded: " << scene.Name() << '\n';
    if (scene.Name() == "Kelo") experienceOpened = true;
  };
  auto fail = [&](const std::string& what) {
    out << "[app] " << PrintableLine(what) << '\n';
    out.flush();
    return 1;
  };

  Services services;
  auto store = ResourceStore::Open(std::filesystem::path(PW_DATA_DIR) / "resources");
  if (!store) return fail("built-in resources: " + store.error());
  services.resources.emplace(std::move(*store));
  world.SetService<ResourceStore>(&*services.resources);

  AssetSettings settings;
  settings.root = options.content.empty() ? std::string(PW_DATA_DIR) + "/content" : options.content;
  settings.cacheDirectory = CacheDirectory();
  services.assets = std::make_unique<AssetClient>(settings);
  RegisterContentReaders(*services.assets);
  if (auto opened = services.assets->OpenCatalog(); !opened) return fail("content " + settings.root + ": " + opened.error());
  services.assetsInstallation = InstallAssets(world, *services.assets);

  world.SetService<AmbientSettings>(&services.ambient);
  services.physics = std::make_unique<PhysicsSystem>(world);
  sim::DeviceOptions device;
  device.roomFile = options.room;
  device.trajectoryFile = options.trajectory;
  device.lightPreset = options.light;
  auto installed = sim::InstallDevice(world, device);
  if (!installed) return fail(installed.error());
  services.device = std::move(*installed);

  if (options.trajectory.empty()) {
    std::vector<sim::VisitorScriptStep> script;
    if (!options.script.empty()) {
      auto loaded = sim::LoadVisitorScript(options.script);
      if (!loaded) return fail("script: " + loaded.error());
      script = std::move(*loaded);
    }
    sim::VisitorHooks hooks;
    hooks.isListening = [&] { return NarrationPlaying(world); };
    hooks.isWalkComplete = [&] { return FinalCardShown(world); };
    hooks.buttonPoint = [&](const std::string& name) { return ButtonPoint(world, name); };
    services.visitor = std::make_unique<sim::Visitor>(world, std::move(hooks), std::move(script));
  }

  std::unique_ptr<WalkPictures> pictures;
  if (!options.pictures.empty()) {
    auto made = WalkPictures::Create(world, options.pictures, services.device->GetRoom());
    if (!made) return fail(made.error());
    pictures = std::move(*made);
  }

  RegisterScenes(world);
  world.LoadScene(0);
  world.FlushSceneLoad();

  const auto frames = static_cast<long>(options.seconds / options.frameSeconds + 0.5);
  int code = 0;
  bool finished = false;
  for (long i = 0; i < frames && !world.GetShell().QuitRequested(); ++i) {
    // The simulated clock does not run ahead of the asset workers: a frame waits until what they are doing
    // has a result to deliver, so a headless run is the same however fast the machine is.
    if (services.assets->RunningOperations() > 0) services.assets->WaitForWork(std::chrono::seconds(30));
    world.Step(options.frameSeconds);
    if (options.onFrame) options.onFrame(world);
    if (pictures) pictures->AfterFrame(world);
    if (services.visitor && services.visitor->GetState() == sim::Visitor::State::Done) {
      finished = true;
      break;
    }
  }

  if (pictures) {
    pictures->Finish(world, services.visitor.get());
    if (!pictures->Problem().empty()) out << prefix() << "[app] pictures: " << PrintableLine(pictures->Problem()) << '\n';
    else out << prefix() << "[app] pictures written to " << PrintableLine(options.pictures) << '\n';
  }
  std::string seconds = FormatNumber(static_cast<float>(world.Time()));
  if (finished) {
    out << prefix() << "[app] the walk is complete: the final card shows after " << seconds << " s\n";
  } else if (world.GetShell().QuitRequested()) {
    out << prefix() << "[app] the app quit after " << seconds << " s\n";
  } else if (services.visitor && experienceOpened) {
    out << prefix() << "[app] the walk did not finish in " << seconds << " s: " << services.visitor->Where() << '\n';
    code = 1;
  } else {
    out << prefix() << "[app] run ended after " << seconds << " s\n";
  }
  out.flush();

  // Every object goes before the services it uses; what the teardown says is not part of the run.
  world.GetLog().RemoveSink(sink);
  world.DestroyAll();
  services.visitor.reset();
  services.device.reset();
  services.physics.reset();
  services.assetsInstallation.Uninstall();
  return code;
}

}  // namespace pw::app
