#pragma once
// The app shell: the launch link, deep links delivered while running, the operating system's flavour, quitting.
#include <string>
#include <vector>

#include "platform/events/Event.h"

namespace pw {

class Shell {
 public:
  // The link the app was opened with; empty when it was not opened by a link.
  const std::string& LaunchLink() const { return _launchLink; }
  void SetLaunchLink(std::string link) { _launchLink = std::move(link); }

  bool IsIOS() const { return _isIOS; }
  void SetIOS(bool ios) { _isIOS = ios; }

  // Raised in the device phase of the frame after a link was delivered, carrying the link text.
  Event<const std::string&> DeepLinkActivated;
  void DeliverDeepLink(std::string link) { _pendingLinks.push_back(std::move(link)); }
  void DispatchDeepLinks();

  void Quit() { _quitRequested = true; }
  bool QuitRequested() const { return _quitRequested; }

 private:
  std::string _launchLink;
  bool _isIOS = false;
  bool _quitRequested = false;
  std::vector<std::string> _pendingLinks;
};

}  // namespace pw
