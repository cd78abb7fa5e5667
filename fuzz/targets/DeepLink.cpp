// The launch link, through the deep-link handler the shell notifies: any text, as a link delivered while the
// app runs. The match id it keeps is a piece of the link. First, the rule by which an address delivers its link:
// the address itself, or what its "link" parameter carries (a piece of it, or that piece decoded once, which is
// never longer).
#include <memory>

#include "entry/DeepLinkManager.h"
#include "entry/LaunchLink.h"
#include "fuzz/FuzzTarget.h"
#include "platform/scene/World.h"

PW_FUZZ_TARGET(deeplink) {
  const std::string address = pw::fuzz::Text(data, size);
  const std::string delivered = pw::LaunchLinkOf(address);
  PW_FUZZ_CHECK(delivered == address ||
                    (address.find("link=") != std::string::npos && delivered.size() < address.size()),
                "the link delivered is neither the address nor less of it");
  (void)pw::NamesALink(address);
  const std::string& link = address;
  auto world = std::make_unique<pw::World>();
  int experienceLoads = 0;
  world->RegisterScene("first", 0,
                       [](pw::Authoring& a) { a.Create("DeepLink").AddComponent<pw::DeepLinkManager>(); });
  world->RegisterScene(pw::kExperienceScene, 1, [&](pw::Authoring&) { ++experienceLoads; });
  world->LoadScene("first");
  world->FlushSceneLoad();
  PW_FUZZ_CHECK(pw::DeepLinkManager::Instance, "no deep-link manager after the first scene");
  pw::DeepLinkManager::Instance->onDeepLinkActivated1(link);
  world->Step(0.1f);
  PW_FUZZ_CHECK(pw::DeepLinkManager::Instance, "the deep-link manager did not survive the scene load");
  const pw::DeepLinkManager& manager = *pw::DeepLinkManager::Instance;
  PW_FUZZ_CHECK(manager.deeplinkURL == link, "the link kept is not the link received");
  PW_FUZZ_CHECK(link.find(manager.scene) != std::string::npos, "the scene is not a piece of the link");
  PW_FUZZ_CHECK(link.find(manager.matchId) != std::string::npos, "the match id is not a piece of the link");
  world.reset();
  PW_FUZZ_CHECK(!pw::DeepLinkManager::Instance, "the deep-link manager outlived its world");
  return 0;
}
