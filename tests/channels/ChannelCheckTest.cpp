/*
 * Checks that ChannelsInUse names exactly the channels that hold a subscriber, and nothing once
 * they are empty. The event channels are rows of a table, each with a name and two closures that
 * Case builds, and one loop subscribes, looks, unsubscribes and looks again. The final-card
 * channel is tested apart, since it counts through a registered component and the life of its
 * world. The channels outlive a single test, so each test has to leave them empty.
 */
#include "channels/ChannelCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/World.h"

namespace pw {
namespace {

// The handlers do nothing, as no event is raised here; only their parameters matter, which must
// fit the event they are added to.
void Heard() {}
void HeardScale(float) {}
void HeardAudio(const std::optional<std::string>&, bool) {}
void HeardHotspot(const HotspotEventData&) {}
void HeardList(const std::vector<CoordinateData>&) {}

struct ChannelCase {
  const char* name;
  // std::function hides the differing event types, so that all cases fit in one vector.
  std::function<void()> subscribe;
  std::function<void()> unsubscribe;
};

// The handler is a template argument, so Remove<F> names the very one that Add<F> added. The event
// is captured by reference because a copy would leave the real channel untouched.
template <typename E, auto F>
ChannelCase Case(const char* name, E& event) {
  return {name, [&event] { event.template Add<F>(); }, [&event] { event.template Remove<F>(); }};
}

// Each channel, with a subscriber left on it, is named by the check, and only it; once the subscriber has
// gone, nothing is.
TEST(ChannelCheckTest, NamesEveryChannelThatKeptASubscriber) {
  const std::vector<ChannelCase> cases = {
      Case<Event<>, &Heard>("RestartAR", UIManagerChannels::RestartAR),
      Case<Event<>, &Heard>("OnOnboardUIHidden", UIManagerChannels::OnOnboardUIHidden),
      Case<Event<float>, &HeardScale>("OnScaleClicked", UIEventsManagerChannels::OnScaleClicked),
      Case<Event<>, &Heard>("onModelAnchored", ARModelManagerChannels::onModelAnchored),
      Case<Event<>, &Heard>("OnInstructionUICompleted", InstructionManagerChannels::OnInstructionUICompleted),
      Case<Event<const std::optional<std::string>&, bool>, &HeardAudio>("PlayAudioEvent",
                                                                        AudioManagerChannels::PlayAudioEvent),
      Case<Event<const HotspotEventData&>, &HeardHotspot>("OnHotspotReached",
                                                          HotspotEventManager::OnHotspotReached),
      Case<FieldEventChannels::FieldEventList, &HeardList>("AddHotspots", FieldEventChannels::AddHotspots),
      Case<FieldEventChannels::FieldEventList, &HeardList>("AddArrows", FieldEventChannels::AddArrows),
      Case<FieldEventChannels::FieldEventList, &HeardList>("AddPlayers", FieldEventChannels::AddPlayers),
      Case<Event<const std::vector<CoordinateData>&>, &HeardList>("OnArrowsPopulated",
                                                                  NearArrowEventChannels::OnArrowsPopulated),
      Case<Event<const std::vector<CoordinateData>&>, &HeardList>(
          "AddDistanceAnnotationsEvent", DistanceAnnotationEventChannels::AddDistanceAnnotationsEvent),
  };
  // A subscriber left over from earlier would appear in every comparison below, so the test stops
  // here.
  ASSERT_EQ(ChannelsInUse(), std::vector<std::string>{});
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.subscribe();
    // Comparing the whole list also catches a channel that is named in addition to the expected
    // one.
    EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{c.name});
    c.unsubscribe();
    EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{});
  }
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
