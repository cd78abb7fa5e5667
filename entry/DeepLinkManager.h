#pragma once
// The entry of the whole system: reads the launch link (and links delivered while the app runs), keeps the
// match id for the rest of the process, and loads the experience scene "Kelo". One live instance per process,
// kept across scene loads; a later instance destroys its own object.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class DeepLinkManager : public Component {
 public:
  inline static Ref<DeepLinkManager> Instance;

  std::string deeplinkURL;  // the last link handled, exactly as received; "[none]" without a launch link
  std::string scene;        // the link's "scene" parameter as GetParam finds it (case kept)
  std::string matchId;      // the link's "match" parameter; empty until a link names the experience

  void OnCreated() override;
  void OnDestroyed() override;

  // Handles one deep link: the handler of the shell's deep-link notification, also called at start-up.
  void onDeepLinkActivated1(const std::string& url);
  // The value of a parameter of deeplinkURL: the text after the last "key=" up to the next "&" (a plain,
  // case-sensitive search; no decoding). Without the key, the whole link up to its first "&".
  std::string GetParam(const std::string& paramKey) const;

 private:
  bool _subscribed = false;
};

// The experience scene's name, as links and scene loads name it.
inline constexpr const char* kExperienceScene = "Kelo";

}  // namespace pw
