#pragma once
// A world with a field under a FieldManager, the built-in "PlayerMat" material, and an
// asset client over a content root, installed the way the app installs it. Teardown ends the world first and
// then checks that every process-wide channel is empty again. Loaders made with Make() are given the match
// id that SetMatch() chose, as the scene's authoring gives it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/Readers.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "entry/FieldManager.h"
#include "loaders/AssetsInstallation.h"
#include "markers/FinalCardRenderer.h"
#include "platform/assets/AssetClient.h"
#include "platform/media/Material.h"
#include "platform/media/ResourceStore.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIManager.h"

namespace pw::testing {

class LoaderFixture : public WorldFixture {
 protected:
  LoaderFixture() {
    (void)store.Add("PlayerMat", std::make_shared<Material>("PlayerMat"));
    world->SetService<ResourceStore>(&store);
    field = &world->CreateObject("Field");
    fieldManager = &world->CreateObject("FieldManager").AddComponent<FieldManager>();
    fieldManager->_field = Ref<SceneObject>(field);
  }

  void TearDown() override {
    TearDownWorld();
    EXPECT_FALSE(DeepLinkManager::Instance);
    EXPECT_FALSE(FinalCardEventManager::Instance);
  }

  void SetMatch(const std::string& id) { matchId = id; }

  // Opens a client over root, with the content readers, installed in the world.
  void Open(const std::string& root) {
    AssetSettings settings;
    settings.root = root;
    client = std::make_unique<AssetClient>(settings);
    RegisterContentReaders(*client);
    auto opened = client->OpenCatalog();
    ASSERT_TRUE(opened) << opened.error();
    installation = InstallAssets(*world, *client);
  }

  // A component made the way the authoring makes it: a loader is given the match id, then setup runs, both
  // before its created and enabled steps.
  template <typename T, typename F>
  T& Make(F setup, const char* name = "Loader") {
    TemplateOf<T> tmpl{[&](Authoring& a) -> SceneObject& {
      SceneObject& o = a.Create(name);
      T& component = o.template AddComponent<T>();
      if constexpr (requires { component.matchId = matchId; }) component.matchId = matchId;
      setup(component);
      return o;
    }};
    return world->Instantiate(tmpl);
  }

  // Steps frames until the condition holds, at most maxFrames; before a frame it waits (bounded) for a
  // worker result while loads are running, so the frames do not outrun the asset workers.
  template <typename F>
  bool StepWhileLoading(F&& condition, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (condition()) return true;
      if (client && client->RunningOperations() > 0) client->WaitForWork(std::chrono::milliseconds(500));
      world->Step(0.02f);
    }
    return condition();
  }
  // Steps until no load has been running for a few frames (the routines have seen the ends).
  bool Settle(int maxFrames = 2000) {
    int quiet = 0;
    return StepWhileLoading(
        [&] {
          if (client && client->RunningOperations() > 0) return (quiet = 0) != 0;
          return ++quiet > 3;
        },
        maxFrames);
  }

  // The components of type T under the field (including switched-off ones).
  template <typename T>
  std::vector<T*> UnderField() const {
    std::vector<T*> out;
    field->GetComponentsInChildren(out, true);
    return out;
  }

  std::string matchId = "A12";
  ResourceStore store;
  SceneObject* field = nullptr;
  FieldManager* fieldManager = nullptr;
  std::unique_ptr<AssetClient> client;
  AssetsInstallation installation;
};

// Counts raises of a notification; Add() gives the handler to connect.
struct Counter {
  int count = 0;
  void Hit() { ++count; }
};

}  // namespace pw::testing
