#pragma once
// Behaviour lives in components attached to scene objects. The scene calls the lifecycle handlers:
//   OnCreated   once, when the component first exists on an active object (after a template or scene has been
//               built completely, so references set by the authoring are in place; a build runs it for
//               every component of its tree before any OnEnabled)
//   OnEnabled   each time it becomes active and enabled
//   OnStarted   once, before its first OnFrame (in the frame step after it was enabled)
//   OnFrame     every frame while active and enabled
//   OnDisabled  each time it stops being active and enabled (also just before it is destroyed)
//   OnDestroyed once, in the end-of-frame flush that frees it
// and the trigger handlers when another volume enters, stays in, or leaves a volume on its object.
#include <string>

#include "platform/routines/Routine.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;
class World;
class Collider;

class Component : public RefTarget {
 public:
  Component() = default;
  ~Component() override = default;

  SceneObject& Object() const { return *_object; }
  World& GetWorld() const;

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  bool IsCreated() const { return _created; }

  // Routines hosted by this component: the first step runs at once; all stop when the component is destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);

  virtual void OnCreated() {}
  virtual void OnEnabled() {}
  virtual void OnStarted() {}
  virtual void OnFrame() {}
  virtual void OnDisabled() {}
  virtual void OnDestroyed() {}
  virtual void OnTriggerEntered(Collider& /*other*/) {}
  virtual void OnTriggerStayed(Collider& /*other*/) {}
  virtual void OnTriggerExited(Collider& /*other*/) {}

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* _object = nullptr;
  bool _enabled = true;
  bool _created = false;
  bool _started = false;
  bool _enabledCalled = false;  // OnEnabled ran and OnDisabled has not yet
  bool _queuedForStart = false;
};

}  // namespace pw
