#include "loaders/AssetsInstallation.h"

#include <utility>

#include "platform/scene/World.h"

namespace pw {

AssetsInstallation::AssetsInstallation(World& world, AssetClient& client) : _world(&world), _client(&client) {
  world.SetService<AssetClient>(&client);
  // Per-record callbacks and completions reach the main thread here, before the components' frame steps. The
  // hook holds the only strong reference to the sentinel, so the sentinel dies with the hook, at the latest
  // with the world: an installation that outlives its world knows not to touch it.
  auto alive = std::make_shared<char>(0);
  _watch = alive;
  _hookId = world.AddFrameHook(FramePhase::Completions,
                               [c = &client, alive = std::move(alive)](float) { c->DrainCompletions(); });
}

AssetsInstallation::AssetsInstallation(AssetsInstallation&& other) noexcept
    : _world(std::exchange(other._world, nullptr)),
      _client(std::exchange(other._client, nullptr)),
      _hookId(std::exchange(other._hookId, 0)),
      _watch(std::move(other._watch)) {}

AssetsInstallation& AssetsInstallation::operator=(AssetsInstallation&& other) noexcept {
  if (this != &other) {
    Uninstall();
    _world = std::exchange(other._world, nullptr);
    _client = std::exchange(other._client, nullptr);
    _hookId = std::exchange(other._hookId, 0);
    _watch = std::move(other._watch);
  }
  return *this;
}

AssetsInstallation::~AssetsInstallation() {
  Uninstall();
}

void AssetsInstallation::Uninstall() {
  World* world = std::exchange(_world, nullptr);
  AssetClient* client = std::exchange(_client, nullptr);
  int hook = std::exchange(_hookId, 0);
  if (!world || _watch.expired()) return;  // the world has gone, and its hook and service with it
  world->RemoveFrameHook(hook);
  if (world->GetService<AssetClient>() == client) world->SetService<AssetClient>(nullptr);
  _watch.reset();
}

AssetsInstallation InstallAssets(World& world, AssetClient& client) {
  return AssetsInstallation(world, client);
}

}  // namespace pw
