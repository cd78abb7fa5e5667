#include "channels/ChannelCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/World.h"

namespace pw {
namespace {

template <typename... Args>
void Heard(Args...) {}

template <typename... Args>
void Listen(Event<Args...>& channel) {
  channel.template Add<&Heard<Args...>>();
}
template <typename... Args>
void Leave(Event<Args...>& channel) {
  channel.template Remove<&Heard<Args...>>();
}

// Each channel of the list, with a subscriber left on it, is named by the check, and only it; once the
// subscriber has gone, nothing is. The list names each channel once.
TEST(ChannelCheckTest, NamesEveryChannelThatKeptASubscriber) {
  ASSERT_EQ(ChannelsInUse(), std::vector<std::string>{});
  std::vector<std::string> names;
  VisitChannels([&names](const char* name, auto& channel) {
    SCOPED_TRACE(name);
    names.emplace_back(name);
    Listen(channel);
    EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{name});
    Leave(channel);
    EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{});
  });
  EXPECT_EQ(names.size(), 12u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a channel listed twice";
}

// The final-card channel counts while an instance is registered, and no longer once its world is gone.
TEST(ChannelCheckTest, NamesTheRegisteredFinalCardChannelUntilItsWorldEnds) {
  {
    World world;
    world.CreateObject("FinalCardEventManager").AddComponent<FinalCardEventManager>();
    // One frame runs first, so a registration made during that frame counts as well.
    world.Step(0.1f);
    EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{"FinalCardEventManager::Instance"});
  }
  EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pw
