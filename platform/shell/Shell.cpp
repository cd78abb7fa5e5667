/*
 * Raises queued deep links in delivery order; links delivered meanwhile wait.
 */
#include "platform/shell/Shell.h"

namespace pw {

void Shell::DispatchDeepLinks() {
  auto links = std::move(_pendingLinks);
  _pendingLinks.clear();
  for (auto& link : links) DeepLinkActivated.Raise(link);
}

}  // namespace pw
