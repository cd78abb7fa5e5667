#pragma once
// The world: every service a component reaches (clock, log, scenes, routines, tweens, shell, input, and the
// typed services the program installs: physics, tracking, assets, audio, resources). Tests build their own
// world; nothing here is a hidden global.
//
// One frame, Step(dt):
//   1. Device phase hooks: input events, deep links, the tracked camera pose, camera frames and light
//      estimates, plane updates.
//   2. Physics phase hooks: fixed 50 Hz steps from an accumulator; trigger enter, stay and exit delivered.
//   3. Completion phase hooks: completions from the asset workers (callbacks, per-record callbacks, ends).
//   4. Start steps of newly enabled components, then every active component's OnFrame (components that
//      appear during this pass start in the next frame).
//   5. Routines resume (only those present when the pass begins); then tweens advance in launch order, so a
//      later tween on the same target prevails.
//   6. End of frame: deferred destroys, then a pending scene load.
// Drawing is no part of the step: whoever shows the world (the window's loop, the page's frame, the headless
// pictures) draws it after Step returns, from what the frame left.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Template.h"
#include "platform/shell/Input.h"
#include "platform/shell/Shell.h"
#include "platform/tween/Tween.h"

namespace pw {

class Camera;
class World;

class Scene {
 public:
  Scene(std::string name, int buildIndex, bool persistent)
      : _name(std::move(name)), _buildIndex(buildIndex), _persistent(persistent) {}
  const std::string& Name() const { return _name; }
  int BuildIndex() const { return _buildIndex; }
  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return _roots; }

 private:
  friend class World;
  friend class SceneObject;
  std::string _name;
  int _buildIndex;
  bool _persistent;
  std::vector<std::unique_ptr<SceneObject>> _roots;
};

using SceneBuilder = std::function<void(Authoring&)>;

// The phases a frame hook joins, in the order Step runs them (steps 1 to 3 above).
enum class FramePhase { Device, Physics, Completions };
inline constexpr FramePhase kFramePhases[] = {FramePhase::Device, FramePhase::Physics,
                                              FramePhase::Completions};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Clock.
  double Time() const { return _time; }
  float DeltaTime() const { return _deltaTime; }
  std::uint64_t Frame() const { return _frame; }
  void Step(float deltaTime);

  // Services.
  Log& GetLog() { return _log; }
  Shell& GetShell() { return _shell; }
  Input& GetInput() { return _input; }
  TweenService& Tweens() { return _tweens; }
  template <typename T>
  void SetService(T* service) {
    _services[std::type_index(typeid(T))] = service;
  }
  template <typename T>
  T* GetService() const {
    auto it = _services.find(std::type_index(typeid(T)));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second);
  }
  int AddFrameHook(FramePhase phase, std::function<void(float)> hook);
  void RemoveFrameHook(int id);

  // Screen size in pixels (the simulated phone's display, or the window).
  Vec2 ScreenSize() const { return _screenSize; }
  void SetScreenSize(Vec2 size) { _screenSize = size; }
  // The screen's pixels to a point (a CSS pixel in a browser; 1 elsewhere), and the insets of its safe area in
  // pixels (left, top, right, bottom: what a phone's notch, rounded corners or home bar leave out).
  float ScreenPixelRatio() const { return _screenPixelRatio; }
  void SetScreenPixelRatio(float ratio) { _screenPixelRatio = ratio > 0.0f ? ratio : 1.0f; }
  Vec4 SafeAreaInsets() const { return _safeAreaInsets; }
  void SetSafeAreaInsets(Vec4 insets) { _safeAreaInsets = glm::max(insets, Vec4(0.0f)); }
  Camera* MainCamera();  // the active camera on an object tagged "MainCamera"

  // Objects.
  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  SceneObject& Instantiate(const Template& tmpl, SceneObject* parent = nullptr);
  template <typename T>
  T& Instantiate(const TemplateOf<T>& tmpl, SceneObject* parent = nullptr) {
    SceneObject& root = Instantiate(tmpl.build, parent);
    T* component = root.GetComponent<T>();
    if (!component) ThrowMissingComponent(root.Name());
    return *component;
  }
  // Deferred to the end of the frame; the object stays as it is until then.
  void Destroy(SceneObject& object);
  void DontDestroyOnLoad(SceneObject& object);
  SceneObject* FindWithTag(std::string_view tag) const;
  template <typename T>
  std::vector<T*> FindComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& scene : _scenes)
      for (auto& root : scene->_roots) root->GetComponentsInChildren(out, includeInactive);
    return out;
  }
  // The first of FindComponents, found without building the list.
  template <typename T>
  T* FindComponent(bool includeInactive = false) const {
    T* found = nullptr;
    VisitComponents<T>(
        [&found](T& t) {
          found = &t;
          return false;
        },
        includeInactive);
    return found;
  }
  // Calls `visit` with each component FindComponents would list, in its order, until `visit` returns false.
  // `visit` must leave the object tree as it is. The list is kept per type and made again only once the tree
  // has changed, so a search repeated every frame costs a walk over what it found.
  template <typename T, typename F>
  void VisitComponents(F&& visit, bool includeInactive = false) const {
    TypeSearch& search = _typeSearches[{std::type_index(typeid(T)), includeInactive}];
    if (search.version != _treeVersion) {
      search.found.clear();
      auto collect = [&search](T& t) {
        search.found.push_back(static_cast<void*>(&t));
        return true;
      };
      for (auto& scene : _scenes)
        for (auto& root : scene->_roots) VisitTree<T>(*root, collect, includeInactive);
      search.version = _treeVersion;
    }
    for (void* t : search.found)
      if (!visit(*static_cast<T*>(t))) return;
  }
  // Grows whenever the object tree changes in a way a search can see: an object made, destroyed, given another
  // parent or scene, shown or hidden, given a component or a tag.
  std::uint64_t TreeVersion() const { return _treeVersion; }

  // Moves. Once asked to (WatchMoves(true)), the world notes every object whose local transform is written or
  // that is given another parent, once until the next TakeMoves, which hands over the noted objects that are
  // still alive and starts again. The physics glue reads them every step, so that it looks at what moved and
  // not at every collider. One reader; WatchMoves(false) stops noting and forgets the notes. Neither the
  // notes nor the hand-over allocate once their lists have grown to a frame's moves.
  void WatchMoves(bool watch);
  void TakeMoves(std::vector<SceneObject*>& out);

  // Scenes. A load replaces every loaded scene (objects kept across loads survive) at the end of the frame.
  void RegisterScene(std::string name, int buildIndex, SceneBuilder builder);
  void LoadScene(const std::string& name);
  void LoadScene(int buildIndex);
  Scene* ActiveScene() const { return _activeScene; }
  const std::vector<std::unique_ptr<Scene>>& Scenes() const { return _scenes; }
  bool HasPendingSceneLoad() const { return _pendingLoad.has_value(); }
  // Runs a pending scene load now (the program's first scene is loaded before the first frame).
  void FlushSceneLoad();
  // Destroys every object of every scene now (persistent ones too), through the ordinary destroy path, so
  // that services can be taken down after their users. The destructor does the same.
  void DestroyAll();
  // Events of the program's own (the "[app] scene loaded" line).
  std::function<void(const Scene&)> onSceneLoaded;

  // Routines (hosted by components).
  RoutineHandle StartRoutine(Component& host, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutinesOf(const Component& host);
  bool IsRoutineRunning(RoutineHandle handle) const;
  std::size_t RoutineCount() const;

  // Runs a component callback, logging what escapes it as an error line: a failure ends the step in which it
  // happens, never the program.
  template <typename F>
  void Guard(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      _log.Error(e.what());
    } catch (...) {
      _log.Error("unknown failure");
    }
  }

 private:
  friend class Authoring;
  friend class Component;
  friend class SceneObject;

  // The lifecycle steps that SceneObject and Component call into.
  bool IsBuilding() const { return _buildDepth > 0; }
  void RunCreatedAndEnabled(Component& component);
  void CreateTree(SceneObject& object);
  void ActivateTree(SceneObject& object);
  void DeactivateTree(SceneObject& object);
  void QueueStart(Component& component);
  void SetComponentEnabled(Component& component, bool enabled);
  Scene& SceneForNewRoots();
  void TreeChanged() { ++_treeVersion; }
  void NoteMoved(SceneObject& object) {
    if (!_watchingMoves) return;
    object._movedSlot = static_cast<std::uint32_t>(_moved.size());
    _moved.push_back(&object);
  }
  void ForgetMoved(const SceneObject& object) { _moved[object._movedSlot] = nullptr; }

  struct RoutineEntry {
    std::uint64_t id;
    Ref<Component> host;
    Routine routine;
    bool running = false;  // being resumed right now
    bool stopRequested = false;
  };
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void(float)> fn;
  };
  struct SceneEntry {
    std::string name;
    int buildIndex;
    SceneBuilder builder;
  };
  // A search's answer and the tree version it was found in.
  struct TagSearch {
    std::uint64_t version = 0;
    SceneObject* found = nullptr;
  };
  struct TypeSearch {
    std::uint64_t version = 0;
    std::vector<void*> found;  // each a T* of the search's type
  };

  [[noreturn]] static void ThrowMissingComponent(const std::string& name);
  // Below an active parent (or at a root), active in the hierarchy means active itself.
  template <typename T, typename F>
  static bool VisitTree(const SceneObject& object, F& visit, bool includeInactive) {
    if (!includeInactive && !object.ActiveSelf()) return true;
    for (auto& c : object.Components())
      if (auto* t = dynamic_cast<T*>(c.get()))
        if (!visit(*t)) return false;
    for (auto& child : object.Children())
      if (!VisitTree<T>(*child, visit, includeInactive)) return false;
    return true;
  }
  static SceneObject* FindActiveWithTag(SceneObject& object, std::string_view tag);
  void RunHooks(FramePhase phase, float dt);
  void StartAndFrame();
  void ResumeRoutines();
  void FlushDestroys();
  void DestroyNow(SceneObject& object);
  void ForgetTree(SceneObject& object);
  void LoadNow(const SceneEntry& entry);
  void BuildInto(const std::function<void(Authoring&)>& build);
  void FinishBuild();

  Log _log;
  Shell _shell;
  Input _input;
  TweenService _tweens;
  std::map<std::type_index, void*> _services;
  std::vector<std::shared_ptr<const Hook>> _hooks;
  std::vector<std::shared_ptr<const Hook>> _hookPass;  // the buffer of RunHooks
  std::uint64_t _treeVersion = 1;
  mutable std::map<std::string, TagSearch, std::less<>> _tagSearches;
  mutable std::map<std::pair<std::type_index, bool>, TypeSearch> _typeSearches;
  int _nextHookId = 1;

  double _time = 0.0;
  float _deltaTime = 0.0f;
  std::uint64_t _frame = 0;
  Vec2 _screenSize{1280.0f, 720.0f};
  float _screenPixelRatio = 1.0f;
  Vec4 _safeAreaInsets{0.0f};
  Ref<Camera> _mainCamera;
  bool _watchingMoves = false;
  std::vector<SceneObject*>
      _moved;  // noted since the last TakeMoves (null: destroyed since); outlives _scenes

  std::vector<std::unique_ptr<Scene>> _scenes;  // [0] is the persistent scene
  Scene* _activeScene = nullptr;
  Scene* _buildTarget = nullptr;
  std::vector<SceneEntry> _sceneList;
  std::optional<SceneEntry> _pendingLoad;
  int _buildDepth = 0;
  std::vector<Ref<SceneObject>> _builtRoots;

  std::vector<Ref<Component>> _components;  // every live component, in creation order
  std::vector<Ref<Component>> _startQueue;
  std::vector<Ref<SceneObject>> _destroyQueue;

  std::vector<std::unique_ptr<RoutineEntry>> _routines;
  std::uint64_t _nextRoutineId = 1;
  bool _inRoutinePass = false;
};

}  // namespace pw
