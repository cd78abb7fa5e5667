#pragma once
// The asset client with the content readers, installed in a world for the loaders.
#include <memory>

#include "platform/assets/AssetClient.h"

namespace pw {

class World;

// The client installed in a world: the service that loaders find with world.GetService<AssetClient>(), and a
// Completions-phase hook that drains the client once per frame. Ending the installation (destroying it, or
// Uninstall) removes both; an installation that outlives its world does nothing at its end. The client must
// outlive the world while it is installed: loaders release their operations through the service when they
// are destroyed, and the world's end destroys them. Ending the installation first is also safe (the loaders
// then leave their records to the client, which frees everything when it goes).
class AssetsInstallation {
 public:
  AssetsInstallation() = default;
  AssetsInstallation(World& world, AssetClient& client);
  AssetsInstallation(AssetsInstallation&& other) noexcept;
  AssetsInstallation& operator=(AssetsInstallation&& other) noexcept;
  AssetsInstallation(const AssetsInstallation&) = delete;
  AssetsInstallation& operator=(const AssetsInstallation&) = delete;
  ~AssetsInstallation();

  bool Installed() const { return _world != nullptr; }
  void Uninstall();

 private:
  World* _world = nullptr;
  AssetClient* _client = nullptr;
  int _hookId = 0;
  std::weak_ptr<char> _watch;  // expires when the world's hook is gone
};

[[nodiscard]] AssetsInstallation InstallAssets(World& world, AssetClient& client);

}  // namespace pw
