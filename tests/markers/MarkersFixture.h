#pragma once
// A world for the marker tests. Its teardown ends the world and checks that the final-card singleton is
// empty.
#include <gtest/gtest.h>

#include "markers/FinalCardRenderer.h"
#include "tests/support/WorldFixture.h"

namespace pw::testing {

class MarkersFixture : public WorldFixture {
 protected:
  void TearDown() override {
    TearDownWorld();
    EXPECT_FALSE(FinalCardEventManager::Instance) << "the final-card singleton outlived its world";
  }
};

}  // namespace pw::testing
