/*
 * Owns the scenes and drives their objects through creation, frames, routines, destruction and
 * scene loads. Step fixes the order of a frame: input and hooks, component starts and frames,
 * routines, tweens, then queued destroys and a pending scene load. Destroy and LoadScene only
 * record a request, so objects stay usable until the end of the step. Handlers can change the tree
 * while it is being walked, so most walks use copied lists and check again before each call. The
 * tree version outdates cached lookups whenever the tree changes.
 */
#include "platform/scene/World.h"

#include <algorithm>
#include <stdexcept>

#include "platform/scene/Camera.h"

namespace pw {

SceneObject& Authoring::Create(std::string name, SceneObject* parent) {
  return _world.CreateObject(std::move(name), parent);
}

// The persistent scene must stay first: DontDestroyOnLoad moves roots into the front scene, and
// LoadNow removes scenes from the back until one is left.
World::World() {
  _scenes.push_back(std::make_unique<Scene>("DontDestroyOnLoad", -1, true));
  _scenes.push_back(std::make_unique<Scene>("Untitled", -1, false));
  _activeScene = _scenes.back().get();
}

World::~World() {
  // Done while the world's members still exist, because handlers run on the way out may use them.
  DestroyAll();
  _routines.clear();
}

void World::DestroyAll() {
  // Tear everything down through the ordinary destroy path, so every component unsubscribes from the
  // process-wide channels on its way out. Destroy steps may create objects; go on until nothing is left.
  for (int pass = 0; pass < 8; ++pass) {
    // Stays false when a pass finds no roots, which ends the loop early. The pass limit stops
    // handlers that keep creating objects from holding up the teardown forever.
    bool any = false;
    for (std::size_t i = _scenes.size(); i-- > 0;) {  // the newest scene first
      // DestroyNow takes each root out of the scene's list, so the loop walks a copy.
      std::vector<SceneObject*> roots;
      for (auto& r : _scenes[i]->_roots) roots.push_back(r.get());
      for (SceneObject* r : roots) {
        DestroyNow(*r);
        any = true;
      }
    }
    if (!any) break;
  }
  _destroyQueue.clear();
}

void World::ThrowMissingComponent(const std::string& name) {
  throw std::runtime_error("template root \"" + name + "\" lacks the expected component");
}

int World::AddFrameHook(FramePhase phase, std::function<void(float)> hook) {
  int id = _nextHookId++;
  _hooks.push_back(std::make_shared<const Hook>(Hook{id, phase, std::move(hook)}));
  return id;
}

void World::RemoveFrameHook(int id) {
  std::erase_if(_hooks, [id](const std::shared_ptr<const Hook>& h) { return h->id == id; });
}

void World::RunHooks(FramePhase phase, float dt) {
  // The hooks listed when the phase begins run, even one removed by an earlier hook of the pass. The list of
  // them reuses one buffer from frame to frame (a nested pass gets a buffer of its own).
  std::vector<std::shared_ptr<const Hook>> hooks = std::move(_hookPass);
  // The buffer taken over from the last pass keeps its capacity, so a steady set of hooks needs no
  // new allocation.
  hooks.clear();
  for (auto& h : _hooks)
    if (h->phase == phase) hooks.push_back(h);
  // The list shares ownership of the hooks, so one that removes itself stays alive until its call
  // returns.
  for (auto& h : hooks) Guard([&] { h->fn(dt); });
  hooks.clear();
  _hookPass = std::move(hooks);
}

void World::Step(float deltaTime) {
  ++_frame;
  _deltaTime = deltaTime;
  // Summed in double, because small frame times added to a large float total would lose precision.
  _time += static_cast<double>(deltaTime);

  _input.BeginFrame();
  Guard([&] { _shell.DispatchDeepLinks(); });
  for (const FramePhase phase : kFramePhases) RunHooks(phase, deltaTime);
  // Components act before routines, and tweens advance last, so a tween started in either moves in
  // the same frame. Destroys wait until all of them have run, and the scene load follows once
  // those objects are gone.
  StartAndFrame();
  ResumeRoutines();
  Guard([&] { _tweens.Advance(deltaTime); });
  FlushDestroys();
  FlushSceneLoad();
}

// ---- objects -------------------------------------------------------------------------------------------------

Scene& World::SceneForNewRoots() {
  // While LoadNow runs a builder, new roots go into the scene being loaded.
  return _buildTarget ? *_buildTarget : *_activeScene;
}

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& o = *owned;
  if (parent) {
    // Only roots carry a scene pointer; a child finds its scene through its parents.
    o._parent = parent;
    parent->_children.push_back(std::move(owned));
  } else {
    Scene& scene = SceneForNewRoots();
    o._scene = &scene;
    scene._roots.push_back(std::move(owned));
  }
  TreeChanged();
  if (IsBuilding()) _builtRoots.push_back(Ref<SceneObject>(o));
  return o;
}

// Builds can nest: an inner one only lowers the depth, and the outermost runs the lifecycle for
// everything made. After a caught failure, the objects already built still go through FinishBuild
// before the error is thrown on.
void World::BuildInto(const std::function<void(Authoring&)>& build) {
  ++_buildDepth;
  Authoring authoring(*this);
  std::string failure;
  try {
    build(authoring);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  --_buildDepth;
  if (_buildDepth == 0) FinishBuild();
  if (!failure.empty()) throw std::runtime_error(failure);
}

void World::FinishBuild() {
  // Moved out first, since handlers may start builds that fill the list again. It holds children
  // as well as roots, so a tree can be visited more than once; the `_created` and `_enabledCalled`
  // flags keep handlers from running twice.
  auto built = std::move(_builtRoots);
  _builtRoots.clear();
  // Every component of the build is created before any is enabled, so a channel that registers itself when it
  // is created is in place for every subscriber that adds itself when it is enabled, wherever the two sit in
  // the tree.
  for (auto& o : built)
    if (auto* obj = o.Get()) CreateTree(*obj);
  for (auto& o : built)
    if (auto* obj = o.Get()) ActivateTree(*obj);
}

SceneObject& World::Instantiate(const Template& tmpl, SceneObject* parent) {
  if (!tmpl) throw std::runtime_error("instantiating an empty template");
  SceneObject* root = nullptr;
  BuildInto([&](Authoring& a) {
    root = &tmpl(a);
    // Keeps the authored local transform, now relative to the parent. Doing it inside the build
    // means OnCreated already sees the final parent.
    if (parent) root->SetParent(parent, false);
  });
  return *root;
}

// Marks and queues only: the object stays in the tree, active, until FlushDestroys. A second call
// for it changes nothing.
void World::Destroy(SceneObject& object) {
  if (!object.IsAlive() || object._destroyPending) return;
  object._destroyPending = true;
  _destroyQueue.push_back(Ref<SceneObject>(object));
}

void World::DontDestroyOnLoad(SceneObject& object) {
  // Scenes own whole trees, so the root moves even when a child was passed in.
  SceneObject* root = &object;
  while (root->_parent) root = root->_parent;
  Scene* from = root->_scene;
  Scene* to = _scenes.front().get();
  if (!from || from == to) return;
  auto it = std::find_if(from->_roots.begin(), from->_roots.end(), [&](auto& p) { return p.get() == root; });
  if (it == from->_roots.end()) return;
  // The two lists differ, as the check above ensures, so this append leaves `it` valid for the
  // erase.
  to->_roots.push_back(std::move(*it));
  from->_roots.erase(it);
  root->_scene = to;
  TreeChanged();
}

// Depth first, the object before its children; an inactive object hides its whole subtree.
SceneObject* World::FindActiveWithTag(SceneObject& object, std::string_view tag) {
  // The object's own flag is enough here, because the search only goes down from active objects.
  if (!object._activeSelf) return nullptr;
  if (object.CompareTag(tag)) return &object;
  for (auto& c : object._children)
    if (auto* f = FindActiveWithTag(*c, tag)) return f;
  return nullptr;
}

SceneObject* World::FindWithTag(std::string_view tag) const {
  // The answer stands while the tree does.
  auto it = _tagSearches.find(tag);
  // A failed search is remembered too. The raw pointer is reused only under the same version, and
  // DestroyNow bumps the version.
  if (it != _tagSearches.end() && it->second.version == _treeVersion) return it->second.found;
  SceneObject* found = nullptr;
  for (auto& scene : _scenes) {
    for (auto& r : scene->_roots)
      if (r->ActiveInHierarchy())
        if ((found = FindActiveWithTag(*r, tag))) break;
    if (found) break;
  }
  if (it == _tagSearches.end()) it = _tagSearches.emplace(std::string(tag), TagSearch{}).first;
  it->second = {_treeVersion, found};
  return found;
}

Camera* World::MainCamera() {
  // The remembered camera may since have been destroyed, disabled or retagged, so it has to
  // qualify again on each call.
  if (auto* c = _mainCamera.Get(); c && c->IsActiveAndEnabled() && c->Object().CompareTag("MainCamera"))
    return c;
  for (Camera* c : FindComponents<Camera>())
    if (c->IsActiveAndEnabled() && c->Object().CompareTag("MainCamera")) {
      _mainCamera = Ref<Camera>(c);
      return c;
    }
  return nullptr;
}

// ---- lifecycle -----------------------------------------------------------------------------------------------

void World::RunCreatedAndEnabled(Component& c) {
  // Listed even when inactive or still being built, so StartAndFrame finds it once it has started.
  _components.push_back(Ref<Component>(c));
  if (IsBuilding()) {
    // The object may be older than the build, so it is noted here for FinishBuild to reach the new
    // component.
    _builtRoots.push_back(Ref<SceneObject>(c.Object()));
    return;
  }
  // On a hidden object even OnCreated waits, until ActivateTree reaches it.
  if (!c.Object().ActiveInHierarchy()) return;
  if (!c._created) {
    c._created = true;
    Guard([&] { c.OnCreated(); });
  }
  // Checked after OnCreated, which may have disabled the component.
  if (c.IsAlive() && c._enabled && !c._enabledCalled) {
    c._enabledCalled = true;
    Guard([&] { c.OnEnabled(); });
    QueueStart(c);
  }
}

void World::CreateTree(SceneObject& object) {
  if (!object.ActiveInHierarchy() || !object.IsAlive()) return;
  // Handlers may attach components and so reallocate the object's list; the copied pointers stay
  // usable because the components themselves do not move.
  std::vector<Component*> components;
  for (auto& c : object._components) components.push_back(c.get());
  for (Component* c : components) {
    if (!c->_created) {
      c->_created = true;
      Guard([&] { c->OnCreated(); });
    }
  }
  // Held as Refs, so a child that is gone by its turn is skipped.
  std::vector<Ref<SceneObject>> children;
  for (auto& ch : object._children) children.emplace_back(ch.get());
  for (auto& ch : children)
    if (auto* o = ch.Get(); o && o->_activeSelf) CreateTree(*o);
}

void World::ActivateTree(SceneObject& object) {
  if (!object.ActiveInHierarchy() || !object.IsAlive()) return;
  std::vector<Component*> components;
  for (auto& c : object._components) components.push_back(c.get());
  for (Component* c : components) {
    // Reached for objects first shown after they were made. For a finished build, CreateTree has
    // already set this flag.
    if (!c->_created) {
      c->_created = true;
      Guard([&] { c->OnCreated(); });
    }
    // An earlier handler may have hidden the object again, so its activation is asked anew for
    // each component.
    if (c->_enabled && !c->_enabledCalled && object.ActiveInHierarchy()) {
      c->_enabledCalled = true;
      Guard([&] { c->OnEnabled(); });
      QueueStart(*c);
    }
  }
  std::vector<Ref<SceneObject>> children;
  for (auto& ch : object._children) children.emplace_back(ch.get());
  for (auto& ch : children)
    if (auto* o = ch.Get(); o && o->_activeSelf) ActivateTree(*o);
}

// Calls OnDisabled only where OnEnabled has run, the object before its children. Children hidden
// by their own flag are passed over, since they were disabled when they were hidden.
void World::DeactivateTree(SceneObject& object) {
  for (auto& c : object._components) {
    if (c->_enabledCalled) {
      c->_enabledCalled = false;
      Guard([&] { c->OnDisabled(); });
    }
  }
  std::vector<Ref<SceneObject>> children;
  for (auto& ch : object._children) children.emplace_back(ch.get());
  for (auto& ch : children)
    if (auto* o = ch.Get(); o && o->_activeSelf) DeactivateTree(*o);
}

void World::SetComponentEnabled(Component& c, bool enabled) {
  c._enabled = enabled;
  // The new flag is already stored, so ActivateTree acts on it when the object is shown or the
  // build ends.
  if (!c._object->ActiveInHierarchy() || !c._created || IsBuilding()) return;
  if (enabled && !c._enabledCalled) {
    c._enabledCalled = true;
    Guard([&] { c.OnEnabled(); });
    QueueStart(c);
  } else if (!enabled && c._enabledCalled) {
    c._enabledCalled = false;
    Guard([&] { c.OnDisabled(); });
  }
}

void World::QueueStart(Component& c) {
  // OnStarted runs once in a component's life, and toggling it within a frame must not queue it
  // twice.
  if (c._started || c._queuedForStart) return;
  c._queuedForStart = true;
  _startQueue.push_back(Ref<Component>(c));
}

void World::StartAndFrame() {
  // Components enabled by an OnStarted go into the emptied queue and start in the next frame.
  auto starting = std::move(_startQueue);
  _startQueue.clear();
  for (auto& r : starting) {
    Component* c = r.Get();
    if (!c) continue;
    // Cleared before the check below, or a component disabled in the meantime could not be queued
    // again.
    c->_queuedForStart = false;
    if (c->_started || !c->IsActiveAndEnabled()) continue;  // queued again when it is next enabled
    c->_started = true;
    Guard([&] { c->OnStarted(); });
  }
  // Components that appear during this pass act from the next frame on: they are appended, past `count`.
  // Nothing leaves the list during the pass (destroys are deferred), so an index walks it safely even when an
  // appended one moves it.
  const std::size_t count = _components.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = _components[i].Get();
    // The started test holds back a component enabled during this pass until its OnStarted has
    // run.
    if (c && c->_started && c->IsActiveAndEnabled()) Guard([&] { c->OnFrame(); });
  }
  std::erase_if(_components, [](const Ref<Component>& r) { return !r; });
}

// ---- destroying ----------------------------------------------------------------------------------------------

void World::FlushDestroys() {
  // Destroy handlers may queue more objects, so this goes on until the queue stays empty.
  while (!_destroyQueue.empty()) {
    auto queue = std::move(_destroyQueue);
    _destroyQueue.clear();
    // If a parent and its child are both queued, destroying the parent empties the child's Ref,
    // which is then skipped.
    for (auto& r : queue)
      if (auto* o = r.Get()) DestroyNow(*o);
  }
}

// Stops a component's routines first, then runs OnDestroyed while Refs to it still work, and only
// then expires them. A component that was never created gets no OnDestroyed.
void World::ForgetTree(SceneObject& object) {
  for (auto& c : object._components) {
    StopRoutinesOf(*c);
    if (c->_created) {
      Component* comp = c.get();
      Guard([&] { comp->OnDestroyed(); });
    }
    c->Expire();
  }
  for (auto& ch : object._children) ForgetTree(*ch);
  object.Expire();
}

void World::WatchMoves(bool watch) {
  _watchingMoves = watch;
  if (watch) return;
  // Slots are reset so that a later write can note these objects again; entries may be null.
  for (SceneObject* o : _moved)
    if (o) o->_movedSlot = SceneObject::kNotMoved;
  _moved.clear();
}

void World::TakeMoves(std::vector<SceneObject*>& out) {
  out.clear();
  for (SceneObject* o : _moved) {
    if (!o) continue;
    // From here on the object's next transform write notes it anew.
    o->_movedSlot = SceneObject::kNotMoved;
    out.push_back(o);
  }
  _moved.clear();
}

void World::DestroyNow(SceneObject& object) {
  if (!object.IsAlive()) return;
  TreeChanged();
  // OnDisabled runs over the whole subtree before ForgetTree expires anything in it.
  if (object.ActiveInHierarchy()) DeactivateTree(object);
  ForgetTree(object);
  auto erase = [&](std::vector<std::unique_ptr<SceneObject>>& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &object; });
    if (it == list.end()) return false;
    auto doomed = std::move(*it);  // freed after it has left the list
    list.erase(it);
    return true;
  };
  if (object._parent)
    erase(object._parent->_children);
  else if (object._scene)
    erase(object._scene->_roots);
  TreeChanged();  // again: the destroy steps above may have searched the tree while the object was in it
}

// ---- scenes --------------------------------------------------------------------------------------------------

void World::RegisterScene(std::string name, int buildIndex, SceneBuilder builder) {
  _sceneList.push_back({std::move(name), buildIndex, std::move(builder)});
}

// Only records the request; FlushSceneLoad acts on it at the end of the step. A later request
// replaces an earlier one, while an unknown name is logged and leaves any earlier request
// standing.
void World::LoadScene(const std::string& name) {
  for (auto& s : _sceneList)
    if (s.name == name) {
      _pendingLoad = s;
      return;
    }
  _log.Error("Scene '" + name + "' couldn't be loaded: it is not in the scene list");
}

void World::LoadScene(int buildIndex) {
  for (auto& s : _sceneList)
    if (s.buildIndex == buildIndex) {
      _pendingLoad = s;
      return;
    }
  _log.Error("Scene with build index " + std::to_string(buildIndex) +
             " couldn't be loaded: it is not in the scene list");
}

void World::FlushSceneLoad() {
  // A builder or the loaded callback may ask for another scene. The request is cleared before
  // LoadNow so that a new one is not lost.
  while (_pendingLoad) {
    SceneEntry entry = std::move(*_pendingLoad);
    _pendingLoad.reset();
    LoadNow(entry);
    FlushDestroys();
  }
}

void World::LoadNow(const SceneEntry& entry) {
  // Unload every loaded scene but the persistent one.
  while (_scenes.size() > 1) {
    // Unloads from the back, so the persistent scene at the front is the one left.
    Scene& old = *_scenes.back();
    std::vector<SceneObject*> roots;
    for (auto& r : old._roots) roots.push_back(r.get());
    for (SceneObject* r : roots) DestroyNow(*r);
    _scenes.pop_back();
  }
  _scenes.push_back(std::make_unique<Scene>(entry.name, entry.buildIndex, false));
  TreeChanged();
  Scene* scene = _scenes.back().get();
  _activeScene = scene;
  _buildTarget = scene;
  try {
    BuildInto(entry.builder);
  } catch (const std::exception& e) {
    // A failed build is logged, not passed on: the partly built scene stays active and
    // onSceneLoaded still runs.
    _log.Error(e.what());
  }
  _buildTarget = nullptr;
  if (onSceneLoaded) onSceneLoaded(*scene);
}

// ---- routines ------------------------------------------------------------------------------------------------

RoutineHandle World::StartRoutine(Component& host, Routine routine) {
  if (!routine || !host.IsAlive()) return {};
  auto entry = std::make_unique<RoutineEntry>();
  entry->id = _nextRoutineId++;
  entry->host = Ref<Component>(host);
  entry->routine = std::move(routine);
  RoutineEntry* e = entry.get();
  // Listed before the first step runs, so StopRoutine can find it from inside that step.
  _routines.push_back(std::move(entry));
  RoutineHandle handle{e->id};

  e->running = true;
  // Stays true if the step ends without giving a result, so such a routine is ended and not
  // resumed.
  bool done = true;
  Guard([&] { done = StartRoutineStep(e->routine.handle(), *this); });
  e->running = false;
  if (done || e->stopRequested) {
    e->stopRequested = true;
    e->routine = Routine();
  }
  // Erasing during ResumeRoutines would shift the entries it walks by index; that pass cleans up
  // at its end.
  if (!_inRoutinePass) std::erase_if(_routines, [](auto& r) { return r->stopRequested; });
  return handle;
}

void World::StopRoutine(RoutineHandle handle) {
  if (!handle) return;
  for (auto& e : _routines) {
    if (e->id != handle.id || e->stopRequested) continue;
    e->stopRequested = true;
    // A running routine cannot have its frame destroyed beneath it, so it is only flagged; whoever
    // resumed it releases the frame after the step returns.
    if (!e->running) e->routine = Routine();  // destroys the frame: its awaiters cancel their tweens
  }
}

void World::StopRoutinesOf(const Component& host) {
  for (auto& e : _routines) {
    if (e->stopRequested || e->host.Get() != &host) continue;
    e->stopRequested = true;
    if (!e->running) e->routine = Routine();
  }
}

// Ended routines leave the list, so an id that is not found reads as not running.
bool World::IsRoutineRunning(RoutineHandle handle) const {
  for (auto& e : _routines)
    if (e->id == handle.id) return !e->stopRequested && e->routine && !e->routine.handle().done();
  return false;
}

std::size_t World::RoutineCount() const {
  std::size_t n = 0;
  for (auto& e : _routines) n += !e->stopRequested;
  return n;
}

void World::ResumeRoutines() {
  _inRoutinePass = true;
  // Appends may move the list, but each entry is allocated on its own, so `e` stays valid through
  // the step.
  std::size_t count = _routines.size();  // routines started during the pass wait for the next one
  for (std::size_t i = 0; i < count; ++i) {
    RoutineEntry* e = _routines[i].get();
    if (e->stopRequested) continue;
    // Covers a host that is gone by now: its routine is dropped without another step.
    if (!e->host) {
      e->stopRequested = true;
      e->routine = Routine();
      continue;
    }
    e->running = true;
    bool done = true;
    Guard([&] { done = TickRoutine(e->routine.handle(), *this); });
    e->running = false;
    if (done || e->stopRequested) {
      e->stopRequested = true;
      e->routine = Routine();
    }
  }
  _inRoutinePass = false;
  std::erase_if(_routines, [](auto& r) { return r->stopRequested; });
}

}  // namespace pw
