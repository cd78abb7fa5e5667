#include "entry/DeepLinkManager.h"

#include "platform/scene/World.h"

namespace pw {

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

void DeepLinkManager::OnCreated() {
  World& world = GetWorld();
  Shell& shell = world.GetShell();
  if (!Instance) {
    Instance = Ref<DeepLinkManager>(this);
    shell.DeepLinkActivated.Add<&DeepLinkManager::onDeepLinkActivated1>(this);
    _subscribed = true;
    if (!shell.LaunchLink().empty())
      onDeepLinkActivated1(shell.LaunchLink());
    else
      deeplinkURL = "[none]";
    world.DontDestroyOnLoad(Object());
  } else {
    // Another instance is registered: this one goes at the end of the frame, but still takes the iOS step below.
    world.Destroy(Object());
  }
  if (shell.IsIOS()) {
    // At start-up on iOS the match is always m0, whatever the launch link said.
    scene = "kelo";
    matchId = "m0";
    world.LoadScene(kExperienceScene);
  }
}

void DeepLinkManager::OnDestroyed() {
  if (_subscribed)
    GetWorld().GetShell().DeepLinkActivated.Remove<&DeepLinkManager::onDeepLinkActivated1>(this);
  _subscribed = false;
  if (Instance.Get() == this) Instance.Reset();
}

void DeepLinkManager::onDeepLinkActivated1(const std::string& url) {
  deeplinkURL = url;
  scene = GetParam("scene");
  if (LowerAscii(scene) == "kelo") {
    matchId = GetParam("match");
    GetWorld().LoadScene(kExperienceScene);
    GetWorld().GetLog().Info("scene " + scene + " match " + matchId);
  }
}

std::string DeepLinkManager::GetParam(const std::string& paramKey) const {
  // Split at every occurrence of "key=" scanning left to right, and keep the last piece.
  const std::string separator = paramKey + "=";
  std::size_t pieceStart = 0;
  for (std::size_t at = deeplinkURL.find(separator); at != std::string::npos;
       at = deeplinkURL.find(separator, at + separator.size())) {
    pieceStart = at + separator.size();
  }
  std::string piece = deeplinkURL.substr(pieceStart);
  // Then the first piece of that, split at "&".
  return piece.substr(0, piece.find('&'));
}

}  // namespace pw
