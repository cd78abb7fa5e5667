#pragma once
// What every content loader needs before it asks for anything: the world's asset client (the match id is
// authoring data, set by the scene that makes the loader).
#include <string>

#include "platform/assets/AssetClient.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw::content_detail {

// The text a load fails with when the world has no asset client installed.
inline std::string NoClientText(const std::string& what) {
  return "no asset client is installed in the world, so " + what + " cannot be loaded";
}

// Ends a loader's hold on its records; nothing when the client has already gone (it frees everything itself).
template <typename H>
void ReleaseThrough(World& world, H& handle) {
  if (!handle.IsValid()) return;
  if (AssetClient* client = world.GetService<AssetClient>()) client->Release(handle);
}

}  // namespace pw::content_detail

namespace pw::content_detail {

// An object made from a template whose root must carry a T; nullptr after an error line when the template is
// missing or its root has no T (the object made is destroyed again).
template <typename T>
T* MakeFrom(World& world, const TemplateOf<T>& tmpl, const std::string& who, const char* what) {
  if (!tmpl) {
    world.GetLog().Error(who + ": no " + what + " template is set");
    return nullptr;
  }
  SceneObject& root = world.Instantiate(tmpl.build);
  T* component = root.GetComponent<T>();
  if (!component) {
    world.GetLog().Error(who + ": the " + what + " template's root \"" + root.Name() +
                         "\" lacks its component");
    world.Destroy(root);
  }
  return component;
}

}  // namespace pw::content_detail
