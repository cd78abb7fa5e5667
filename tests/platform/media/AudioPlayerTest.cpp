#include "platform/media/AudioPlayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

// A clip of `seconds` at 1000 frames per second whose sample k is k (so blocks can be checked by value).
std::shared_ptr<AudioClip> RampClip(const char* name, int frames) {
  std::vector<float> samples(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) samples[static_cast<std::size_t>(i)] = static_cast<float>(i);
  return std::make_shared<AudioClip>(name, std::move(samples), 1, 1000);
}

class AudioPlayerTest : public testing::WorldFixture {
 protected:
  void SetUp() override { player = &world->CreateObject("Speaker").AddComponent<AudioPlayer>(); }
  AudioPlayer* player = nullptr;
};

TEST_F(AudioPlayerTest, KeepsTimeWithTheFrameClockAndFinishesInTheFrameThatReachesTheEnd) {
  player->SetClip(RampClip("one second", 1000));
  EXPECT_DOUBLE_EQ(player->ClipLength(), 1.0);
  player->Play();
  EXPECT_TRUE(player->IsPlaying());
  Step(9);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_NEAR(player->time(), 0.9, 1e-6);
  Step();  // the tenth frame of 0.1 s reaches 1 s
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->IsPaused());
  EXPECT_EQ(player->time(), 0.0);
}

TEST_F(AudioPlayerTest, SummedFloatFramesDoNotCostAFrame) {
  // 25 frames of 0.02f sum to a little less than 0.5 s; the clip still ends in the 25th.
  player->SetClip(RampClip("half", 500));
  player->Play();
  Step(24, 0.02f);
  EXPECT_TRUE(player->IsPlaying());
  Step(1, 0.02f);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(AudioPlayerTest, PauseResumesWhereItWasStopAndFinishStartOver) {
  player->SetClip(RampClip("clip", 1000));
  player->Play();
  Step(3);
  player->Pause();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_TRUE(player->IsPaused());
  Step(20);
  EXPECT_NEAR(player->time(), 0.3, 1e-6);  // a paused clip does not advance
  player->Play();
  Step(2);
  EXPECT_NEAR(player->time(), 0.5, 1e-6);  // resumed where it paused
  player->Stop();
  EXPECT_EQ(player->time(), 0.0);
  player->Play();
  Step();
  EXPECT_NEAR(player->time(), 0.1, 1e-6);  // a stopped clip starts from its beginning
  Step(20);
  EXPECT_FALSE(player->IsPlaying());
  player->Play();
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(player->time(), 0.0);  // and so does a finished one
}

TEST_F(AudioPlayerTest, AssigningAClipEndsThePreviousOne) {
  player->SetClip(RampClip("a", 1000));
  player->Play();
  Step(4);
  player->SetClip(RampClip("b", 2000));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->time(), 0.0);
  EXPECT_DOUBLE_EQ(player->ClipLength(), 2.0);
  player->Pause();
  player->Play();  // pausing nothing leaves nothing to resume: b starts from 0
  Step();
  EXPECT_NEAR(player->time(), 0.1, 1e-6);
}

TEST_F(AudioPlayerTest, WithoutAClipNothingPlays) {
  player->Play();
  EXPECT_FALSE(player->IsPlaying());
  player->SetClip(std::make_shared<AudioClip>());
  player->Play();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->ClipLength(), 0.0);
}

TEST_F(AudioPlayerTest, OutputBlocksAreContiguousAndCoverTheClipOnce) {
  struct Sink : AudioOutput {
    std::vector<AudioBlock> blocks;
    std::vector<float> samples;
    void Submit(const AudioBlock& block) override {
      blocks.push_back(block);
      auto s = block.Samples();
      samples.insert(samples.end(), s.begin(), s.end());
    }
  } sink;
  world->SetService<AudioOutput>(&sink);
  player->SetClip(RampClip("ramp", 1050));  // 1.05 s: the last block is a short one
  player->volume = 0.5f;
  player->Play();
  Step(15);
  ASSERT_EQ(sink.blocks.size(), 11u);
  std::int64_t next = 0;
  for (const AudioBlock& b : sink.blocks) {
    EXPECT_EQ(b.firstFrame, next);
    EXPECT_EQ(b.volume, 0.5f);
    next = b.firstFrame + b.frameCount;
  }
  EXPECT_EQ(sink.blocks.front().frameCount, 100);
  EXPECT_EQ(sink.blocks.back().frameCount, 50);
  ASSERT_EQ(sink.samples.size(), 1050u);
  for (std::size_t i = 0; i < sink.samples.size(); ++i) ASSERT_EQ(sink.samples[i], static_cast<float>(i));

  // The player's own output takes precedence over the world's.
  int own = 0;
  player->output = [&own](const AudioBlock& b) { own += static_cast<int>(b.frameCount); };
  player->Play();
  Step(2);
  EXPECT_EQ(own, 200);
  EXPECT_EQ(sink.blocks.size(), 11u);
  world->SetService<AudioOutput>(nullptr);
}

TEST_F(AudioPlayerTest, DisablingStopsTheClip) {
  player->SetClip(RampClip("clip", 1000));
  player->Play();
  Step(2);
  player->SetEnabled(false);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->time(), 0.0);
  player->SetEnabled(true);
  player->Play();
  Step();
  EXPECT_NEAR(player->time(), 0.1, 1e-6);  // one hook again, not two
}

}  // namespace
}  // namespace pw
