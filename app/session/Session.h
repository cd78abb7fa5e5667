#pragma once
// A running app: the world, the services its scenes reach (built-in resources, asset delivery, physics, the
// simulated device, ambient light, the visitor), and the scene list, set up from the command line's options.
// The headless run and the window both stand on it.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/session/Options.h"
#include "platform/core/Result.h"

namespace pw {
class World;
class AssetClient;
class ScreenWalk;
namespace sim {
class SimDevice;
class Visitor;
}  // namespace sim
}  // namespace pw

namespace pw::app {

class Session {
 public:
  struct Settings {
    bool visitor = true;  // false: something else moves the camera (the window's free-flying camera)
  };
  // Installs another tracking device into the world instead of the simulated one (the browser's WebXR
  // session); what it returns lives as long as the session's services. There is no visitor then.
  using DeviceInstaller = std::function<std::shared_ptr<void>(World&)>;

  // Prints every log line to `out` as the program does. Errors in the options' files give a clear text.
  static Result<std::unique_ptr<Session>> Create(const RunOptions& options, std::ostream& out,
                                                 Settings settings,
                                                 const DeviceInstaller& installDevice = {});
  ~Session();  // every object goes first, then the services
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  World& GetWorld();
  AssetClient& Assets();
  sim::SimDevice& Device();  // with the simulated device only
  bool Simulated() const;    // the simulated device is installed
  // The walk by Next on a phone without augmented reality (device "screen"); null otherwise.
  ScreenWalk* Walk();
  // Null without a visitor, and with a trajectory but no script (with both, it carries out the script only).
  sim::Visitor* Visitor();
  const RunOptions& Options() const;

  // Registers the scenes and loads the first one (before the first frame).
  void Start();
  // One frame. The simulated clock does not run ahead of the asset workers: a frame waits until what they
  // are doing has a result to deliver, so a headless run is the same however fast the machine is.
  void Step(float deltaTime, bool waitForAssets = true);
  bool ExperienceOpened() const;
  // "[   12.345] " with --timeline, else "".
  std::string Prefix() const;
  // Ends the log output: what the teardown says is not part of the run.
  void StopLogging();

 private:
  Session();
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace pw::app
