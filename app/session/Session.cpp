#include "app/session/Session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/scenes/CoordinateScene.h"
#include "entry/LaunchLink.h"
#include "app/scenes/ExperienceProbes.h"
#include "platform/core/Printable.h"
#include "app/scenes/Scenes.h"
#include "channels/Tags.h"
#include "content/Readers.h"
#include "entry/DeepLinkManager.h"
#include "loaders/AssetsInstallation.h"
#include "platform/assets/AssetClient.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/core/DataDirectory.h"
#include "platform/core/NumberFormat.h"
#include "platform/lighting/AmbientSettings.h"
#include "platform/media/ResourceStore.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/ContentFonts.h"
#include "platform/scene/World.h"
#include "platform/screen/ScreenDevice.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/canvas/Canvas.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"

namespace pw::app {
namespace {

std::string EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

}  // namespace

struct Session::State {
  RunOptions options;
  std::ostream* out = nullptr;
  // Declared first, destroyed last: the services below are taken down before it.
  World world;
  int sink = 0;
  bool experienceOpened = false;
  std::optional<ResourceStore> resources;
  std::unique_ptr<AssetClient> assets;
  AssetsInstallation assetsInstallation;
  AmbientSettings ambient;
  std::unique_ptr<PhysicsSystem> physics;
  std::unique_ptr<sim::SimDevice> device;
  std::shared_ptr<void> otherDevice;     // installed by Settings::installDevice instead of the simulated one
  std::unique_ptr<ScreenDevice> screen;  // device "screen", with its walk
  std::unique_ptr<ScreenWalk> walk;
  std::unique_ptr<sim::Visitor> visitor;
  std::optional<CoordinateFileSource> coordinateFile;  // the coordinates pipeline's file, checked at start-up
  ContentFonts fonts;                                  // those that came with the match
};

Session::Session() : _state(std::make_unique<State>()) {}

Session::~Session() {
  StopLogging();
  State& s = *_state;
  s.world.DestroyAll();
  s.visitor.reset();
  if (s.walk) s.world.SetService<ScreenWalk>(nullptr);
  s.walk.reset();
  s.screen.reset();
  s.device.reset();
  s.otherDevice.reset();
  s.physics.reset();
  s.assetsInstallation.Uninstall();
}

World& Session::GetWorld() {
  return _state->world;
}
AssetClient& Session::Assets() {
  return *_state->assets;
}
sim::SimDevice& Session::Device() {
  return *_state->device;
}
sim::Visitor* Session::Visitor() {
  return _state->visitor.get();
}
bool Session::Simulated() const {
  return _state->device != nullptr;
}
ScreenWalk* Session::Walk() {
  return _state->walk.get();
}
const RunOptions& Session::Options() const {
  return _state->options;
}
bool Session::ExperienceOpened() const {
  return _state->experienceOpened;
}

std::string Session::Prefix() const {
  if (!_state->options.timeline) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%9.3f] ", _state->world.Time());
  return buf;
}

void Session::StopLogging() {
  if (_state->sink) _state->world.GetLog().RemoveSink(_state->sink);
  _state->sink = 0;
  _state->world.onSceneLoaded = nullptr;
}

Result<std::unique_ptr<Session>> Session::Create(const RunOptions& options, std::ostream& out,
                                                 Settings settings, const DeviceInstaller& installDevice) {
  using R = Result<std::unique_ptr<Session>>;
  // Numbers are written with the named locale's decimal separator; a locale the system does not know writes
  // "." and says so, first of all.
  const std::string localeName = options.locale.empty() ? EnvironmentLocale() : options.locale;
  Result<std::string> separator = DecimalSeparatorOfLocale(localeName);
  SetDecimalSeparator(separator ? *separator : std::string("."));
  if (!separator) out << "[app] " << PrintableLine(separator.error()) << "; numbers are written with \".\"\n";

  std::unique_ptr<Session> session(new Session());
  State& s = *session->_state;
  s.options = options;
  s.out = &out;
  World& world = s.world;

  // The pipeline. "coordinates" builds the field from a coordinate file: the file is read and checked here,
  // before any scene runs, and the launch link is not routed (the first scene finds none, and Start opens the
  // coordinate scene itself). The iOS flavour always opens the match experience, so it has no such run.
  const bool coordinates = options.pipeline == "coordinates";
  if (!coordinates && options.pipeline != "content")
    return R::Fail("unknown pipeline \"" + options.pipeline + "\" (content or coordinates)");
  if (coordinates) {
    if (options.ios) return R::Fail("the coordinates pipeline runs on the android flavour only");
    const std::string sample =
        options.dataDirectory.empty()
            ? SampleCoordinateFilePath()
            : (std::filesystem::path(options.dataDirectory) / "coordinates" / "sample.json").string();
    auto file = LoadCoordinateFile(options.coordinates.empty() ? sample : options.coordinates);
    if (!file) return R::Fail(file.error());
    s.coordinateFile = std::move(*file);
    world.SetService<CoordinateFileSource>(&*s.coordinateFile);
  } else if (!options.coordinates.empty()) {
    return R::Fail("a coordinate file is read by the coordinates pipeline only");
  }
  const bool screen = options.device == "screen";
  if (!screen && options.device != "sim")
    return R::Fail("unknown device \"" + options.device + "\" (sim or screen)");
  if (screen && (coordinates || !options.room.empty() || !options.trajectory.empty() ||
                 !options.script.empty() || !options.pictures.empty()))
    return R::Fail(
        "the screen device walks the match by Next: a room, a trajectory, a script, pictures and the "
        "coordinates pipeline belong to the simulated device");

  world.GetShell().SetIOS(options.ios);
  world.GetShell().SetLaunchLink(coordinates ? "" : LaunchLinkOf(options.link.value_or("")));
  Session* self = session.get();
  s.sink = world.GetLog().AddSink([self, &out](LogLevel level, std::string_view text) {
    out << self->Prefix() << (level == LogLevel::Info ? "[info] " : "[error] ") << PrintableLine(text)
        << '\n';
  });
  world.onSceneLoaded = [self, &out](const Scene& scene) {
    out << self->Prefix() << "[app] scene loaded: " << scene.Name() << '\n';
    if (scene.Name() == kExperienceScene || scene.Name() == kCoordinateScene)
      self->_state->experienceOpened = true;
  };

  // The shipped data: the options' folder, else the one beside the program (an installed tree), else the build's.
  const std::filesystem::path data =
      options.dataDirectory.empty() ? ShippedDataDirectory() : std::filesystem::path(options.dataDirectory);
  auto store = ResourceStore::Open(data / "resources");
  if (!store) return R::Fail("built-in resources: " + store.error());
  s.resources.emplace(std::move(*store));
  world.SetService<ResourceStore>(&*s.resources);

  AssetSettings assets;
  assets.root = options.content.empty() ? (data / "content").string() : options.content;
  assets.cacheDirectory = assets_detail::DefaultCacheDirectory();
  assets.onNotice = [&world](const std::string& notice) { world.GetLog().Info(notice); };
  s.assets = std::make_unique<AssetClient>(assets);
  RegisterContentReaders(*s.assets);
  if (auto opened = s.assets->OpenCatalog(); !opened)
    return R::Fail("content " + WithoutCredentials(assets.root) + ": " + opened.error());
  if (const std::string& offline = s.assets->OfflineReason(); !offline.empty())
    out << self->Prefix() << "[app] content: the server cannot be reached (" << PrintableLine(offline)
        << "); matches run from the cache, verified against the last good catalog\n";
  s.assetsInstallation = InstallAssets(world, *s.assets);

  world.SetService<AmbientSettings>(&s.ambient);
  world.SetService<ContentFonts>(&s.fonts);
  s.physics = std::make_unique<PhysicsSystem>(world);
  if (installDevice) {
    s.otherDevice = installDevice(world);
    settings.visitor = false;  // the visitor walks the simulated room only
  } else if (screen) {
    s.screen = std::make_unique<ScreenDevice>(world);
    ScreenWalkHooks hooks;
    hooks.placementIndicator = [&world] { return world.FindWithTag(tags::kTapHere); };
    hooks.walkTarget = [&world] { return world.FindWithTag(tags::kGuide); };
    hooks.stage = [&world] { return ShownHotspot(world); };
    hooks.isWalkComplete = [&world] { return FinalCardShown(world) || PathEndWithoutFinalCard(world); };
    hooks.isButtonAt = [&world](Vec2 point) { return ButtonAt(world, point) != nullptr; };
    s.walk = std::make_unique<ScreenWalk>(world, std::move(hooks));
    world.SetService<ScreenWalk>(s.walk.get());  // the scene gives it its Next
    settings.visitor = false;
  } else {
    sim::DeviceOptions device;
    device.roomFile = options.room;
    device.trajectoryFile = options.trajectory;
    device.lightPreset = options.light;
    auto installed = sim::InstallDevice(world, device);
    if (!installed) return R::Fail(installed.error());
    s.device = std::move(*installed);
  }

  // A script is read whenever one is named. With a recorded walk the visitor does not walk: the recording moves
  // the camera, and the script's taps, presses and tracking events are carried out on top of it.
  std::vector<sim::VisitorScriptStep> script;
  if (!options.script.empty()) {
    auto loaded = sim::LoadVisitorScript(options.script);
    if (!loaded) return R::Fail("script: " + loaded.error());
    script = std::move(*loaded);
  }
  const bool recorded = !options.trajectory.empty();
  if (settings.visitor && (!recorded || !options.script.empty())) {
    sim::VisitorHooks hooks;
    if (coordinates) {
      // Nothing narrates on the coordinate-built field; the walk ends with the guide arrow at the end of the
      // path and the visitor beside the last path point.
      hooks.isListening = [] { return false; };
      hooks.isWalkComplete = [&world] { return CoordinateWalkComplete(world); };
    } else {
      hooks.isListening = [&world] { return NarrationPlaying(world); };
      // A match whose final card did not load ends at the end of its path (EndRun says why it is no success).
      hooks.isWalkComplete = [&world] { return FinalCardShown(world) || PathEndWithoutFinalCard(world); };
    }
    hooks.buttonPoint = [&world](const std::string& name) { return ButtonPoint(world, name); };
    // Both scenes tag the placement indicator "taphere" and the guide arrow's visible part "guide".
    hooks.placementIndicator = [&world] { return world.FindWithTag(tags::kTapHere); };
    hooks.walkTarget = [&world] { return world.FindWithTag(tags::kGuide); };
    hooks.walkTargetName = "the guide arrow";
    s.visitor = std::make_unique<sim::Visitor>(
        world, std::move(hooks), std::move(script),
        recorded ? sim::Visitor::Moves::ScriptOnly : sim::Visitor::Moves::Walks);
  }
  return session;
}

void Session::Start() {
  World& world = _state->world;
  RegisterScenes(world);
  world.LoadScene(0);
  world.FlushSceneLoad();
  if (_state->coordinateFile) {
    // The first scene has its DeepLinkManager as always; with no link to route, the program opens the
    // coordinate scene, also before the first frame.
    world.LoadScene(kCoordinateSceneIndex);
    world.FlushSceneLoad();
  }
}

void Session::Step(float deltaTime, bool waitForAssets) {
  if (waitForAssets && _state->assets->RunningOperations() > 0)
    _state->assets->WaitForIdle(std::chrono::seconds(30));
  _state->world.Step(deltaTime);
}

}  // namespace pw::app
