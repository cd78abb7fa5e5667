#pragma once
// The guidance tests' world: frames of 0.1 s, every log line recorded, and a teardown that checks that every
// process-wide channel the guidance components touch is empty again once the world is gone.
#include <gtest/gtest.h>

#include "guidance/AudioManager.h"
#include "channels/HotspotEventManager.h"
#include "guidance/InstructionManager.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIManager.h"

namespace pw::testing {

class GuidanceFixture : public WorldFixture {
 protected:
  void TearDown() override { TearDownWorld(); }
};

}  // namespace pw::testing
