/*
 * Checks the scene tree and its world: the order of component callbacks, templates, parenting,
 * transforms and their change stamps, move notes, scene loading, searches, the camera and failures
 * in a handler. Most lifecycle tests attach a probe component that writes each callback into a
 * list owned by the fixture, then compare the whole list, so order and missing calls both count.
 * Destroying and scene loading are deferred to the end of a frame, so these tests call Step before
 * they look at the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Camera.h"
#include "platform/scene/World.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

using testing::WorldFixture;

// Where probes write. It is null outside a running test, and Note then drops the entry.
std::vector<std::string>* gLifecycle = nullptr;

// Logs every lifecycle callback as "name.what", so that several probes in one test can be told
// apart. The frame count serves tests that care only whether frames reach it.
struct Probe : Component {
  std::string name;
  int frames = 0;
  explicit Probe(std::string n = "p") : name(std::move(n)) {}
  void Note(const char* what) {
    if (gLifecycle) gLifecycle->push_back(name + "." + what);
  }
  void OnCreated() override { Note("created"); }
  void OnEnabled() override { Note("enabled"); }
  void OnStarted() override { Note("started"); }
  void OnFrame() override {
    ++frames;
    Note("frame");
  }
  void OnDisabled() override { Note("disabled"); }
  void OnDestroyed() override { Note("destroyed"); }
};

class SceneTest : public WorldFixture {
 protected:
  void SetUp() override { gLifecycle = &calls; }
  // Runs before the fixture's members and the world go, so a probe called back during that
  // teardown cannot write into the destroyed list.
  void TearDown() override { gLifecycle = nullptr; }
  std::vector<std::string> calls;
};

// Every phase a frame hook may join runs in the listed order, and all of them before the components' frame:
// no hook runs after it (drawing follows the step, by whoever shows the world).
TEST_F(SceneTest, FrameHooksRunInTheirPhasesOrderBeforeTheComponentsFrame) {
  world->CreateObject("o").AddComponent<Probe>();
  std::vector<int> ids;
  // Added last phase first, so that the order seen is the phases', not the hooks'.
  for (auto phase = std::rbegin(kFramePhases); phase != std::rend(kFramePhases); ++phase) {
    const std::string name = "hook " + std::to_string(static_cast<int>(*phase));
    // The name is captured by value because it ends with each turn of the loop. The hook writes
    // into the same list as the probe, which makes their relative order visible.
    ids.push_back(world->AddFrameHook(*phase, [this, name](float) { calls.push_back(name); }));
  }
  // Drops the created and enabled entries, leaving only what the step itself causes.
  calls.clear();
  Step();
  std::vector<std::string> expected;
  for (const FramePhase phase : kFramePhases)
    expected.push_back("hook " + std::to_string(static_cast<int>(phase)));
  // OnStarted comes right before the first OnFrame, after all the hooks.
  expected.insert(expected.end(), {"p.started", "p.frame"});
  EXPECT_EQ(calls, expected);
  for (const int id : ids) world->RemoveFrameHook(id);
}

TEST_F(SceneTest, LifecycleOrder) {
  SceneObject& o = world->CreateObject("o");
  Probe& p = o.AddComponent<Probe>();
  EXPECT_EQ(calls, (std::vector<std::string>{"p.created", "p.enabled"}));
  Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"p.created", "p.enabled", "p.started", "p.frame"}));
  // Disabling takes effect at once, and the step that follows must not reach the probe, so its
  // count stays at 1.
  o.SetActive(false);
  Step();
  EXPECT_EQ(p.frames, 1);
  // Enabling again logs "p.enabled" but no second "p.started": a component starts once in its
  // life.
  o.SetActive(true);
  Step();
  EXPECT_EQ(p.frames, 2);
  world->Destroy(o);
  EXPECT_TRUE(o.IsAlive());  // deferred to the end of the frame
  // Taken while the object still lives, so that the check after the step shows the reference
  // emptying by itself.
  Ref<Probe> ref(p);
  // The doomed object still gets this frame, which is the second of the two neighbouring "p.frame"
  // entries. Only then come disabled and destroyed.
  Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"p.created", "p.enabled", "p.started", "p.frame", "p.disabled",
                                      "p.enabled", "p.frame", "p.frame", "p.disabled", "p.destroyed"}));
}

TEST_F(SceneTest, InactiveObjectDefersCreation) {
  SceneObject& o = world->CreateObject("o");
  // Hidden before the component is added, so even OnCreated has to wait.
  o.SetActive(false);
  o.AddComponent<Probe>();
  Step();
  EXPECT_TRUE(calls.empty());
  // Showing the object runs the held-back creation and the enabling at once, without a step.
  o.SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"p.created", "p.enabled"}));
}

TEST_F(SceneTest, TemplateRunsCreatedAfterTheWholeTreeIsBuilt) {
  // Looks for its child's probe from OnCreated. The template adds this component before the child
  // exists, so the search succeeds only if OnCreated waits for the whole tree.
  struct Finder : Component {
    Probe* found = nullptr;
    void OnCreated() override {
      found = Object().Child(0) ? Object().Child(0)->GetComponent<Probe>() : nullptr;
    }
  };
  // A template is a callable that builds objects through the Authoring it is given and returns the
  // root, which Instantiate hands back.
  Template tmpl = [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("root");
    root.AddComponent<Finder>();
    SceneObject& child = a.Create("child", &root);
    child.AddComponent<Probe>("child");
    return root;
  };
  SceneObject& made = world->Instantiate(tmpl);
  // Created and enabled ran before Instantiate returned, with the whole tree in place.
  EXPECT_NE(made.GetComponent<Finder>()->found, nullptr);
  // Finder writes nothing to the list, so only the child's probe shows up.
  EXPECT_EQ(calls, (std::vector<std::string>{"child.created", "child.enabled"}));
}

TEST_F(SceneTest, ABuildCreatesEveryComponentBeforeItEnablesAny) {
  // A channel that registers when created, in a child, is in place for its parent's subscriber when enabled.
  Template tmpl = [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("root");
    root.AddComponent<Probe>("listener");
    SceneObject& child = a.Create("child", &root);
    child.AddComponent<Probe>("channel");
    child.AddComponent<Probe>("other");
    SceneObject& hidden = a.Create("hidden", &root);
    // Hidden while the tree is being built, so its probe appears nowhere in the expected list,
    // neither created nor enabled.
    hidden.SetActive(false);
    hidden.AddComponent<Probe>("hidden");
    return root;
  };
  world->Instantiate(tmpl);
  EXPECT_EQ(calls, (std::vector<std::string>{"listener.created", "channel.created", "other.created",
                                             "listener.enabled", "channel.enabled", "other.enabled"}));
  // Outside a build the two steps still run together, one component at a time.
  calls.clear();
  // No template is involved here, so "a" is enabled before "b" is even created.
  SceneObject& o = world->CreateObject("o");
  o.AddComponent<Probe>("a");
  o.AddComponent<Probe>("b");
  EXPECT_EQ(calls, (std::vector<std::string>{"a.created", "a.enabled", "b.created", "b.enabled"}));
}

TEST_F(SceneTest, ComponentsAddedDuringAFrameStartNextFrame) {
  struct Spawner : Component {
    void OnFrame() override {
      // Spawns once only, otherwise every frame would add another probe and more entries.
      if (!spawned) {
        spawned = true;
        GetWorld().CreateObject("late").AddComponent<Probe>("late");
      }
    }
    bool spawned = false;
  };
  world->CreateObject("s").AddComponent<Spawner>();
  Step();
  // The new component is created and enabled within the frame that spawned it, but start and first
  // frame wait for the next step.
  EXPECT_EQ(calls, (std::vector<std::string>{"late.created", "late.enabled"}));
  Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"late.created", "late.enabled", "late.started", "late.frame"}));
}

TEST_F(SceneTest, ReparentKeepsWorldPose) {
  SceneObject& parent = world->CreateObject("parent");
  // A moved, turned and doubled parent, so that keeping the child's pose needs all three to be
  // undone.
  parent.SetLocalPosition({1, 2, 3});
  parent.SetLocalRotation(AngleAxis(90, {0, 1, 0}));
  parent.SetLocalScale({2, 2, 2});
  SceneObject& child = world->CreateObject("child");
  child.SetPosition({4, 0, 0});
  // The child's offset from the parent is (3, -2, -3). Undoing the quarter turn gives (3, -2, 3),
  // and halving for the scale gives a local position of (1.5, -1, 1.5).
  child.SetParent(&parent);
  EXPECT_EQ(parent.ChildCount(), 1);
  EXPECT_EQ(parent.Child(0), &child);
  // An index past the last child gives null rather than failing.
  EXPECT_EQ(parent.Child(1), nullptr);
  Vec3 p = child.Position();
  EXPECT_NEAR(p.x, 4, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // The parent doubles sizes, so a local scale of 0.5 keeps the child's world scale at 1.
  EXPECT_NEAR(child.LocalScale().x, 0.5f, 1e-6);
  Vec3 local = parent.InverseTransformPoint({4, 0, 0});
  EXPECT_NEAR(local.x, child.LocalPosition().x, 1e-5);
  EXPECT_NEAR(local.z, child.LocalPosition().z, 1e-5);

  // Detaching keeps the world pose as well: x stays 4 and the local scale returns from 0.5 to 1.
  parent.DetachChildren();
  EXPECT_EQ(parent.ChildCount(), 0);
  EXPECT_EQ(child.Parent(), nullptr);
  EXPECT_NEAR(child.Position().x, 4, 1e-5);
  EXPECT_NEAR(child.LocalScale().x, 1.0f, 1e-6);
}

// The world stamp of an object changes whenever its world transform may have: every transform write and
// every re-parent, on the object itself or on any ancestor.
TEST_F(SceneTest, WorldStampChangesWithEveryTransformWriteOnTheObjectOrAnAncestor) {
  // One way of changing a transform. The operation gets the object to change and a second one
  // outside its chain, used as a new parent or as something to look at.
  struct Case {
    const char* name;
    std::function<void(SceneObject& target, SceneObject& elsewhere)> op;
    bool needsParent = false;  // a no-op on a top-level object
  };
  const Case cases[] = {
      {"SetLocalPosition",
       [](SceneObject& o, SceneObject&) {
         o.SetLocalPosition({1, 2, 3});
       }},
      {"SetLocalRotation",
       [](SceneObject& o, SceneObject&) {
         o.SetLocalRotation(QuatFromEuler({0, 30, 0}));
       }},
      {"SetLocalScale", [](SceneObject& o, SceneObject&) { o.SetLocalScale(Vec3(2)); }},
      {"SetLocalEulerAngles",
       [](SceneObject& o, SceneObject&) {
         o.SetLocalEulerAngles({10, 0, 0});
       }},
      {"SetPosition",
       [](SceneObject& o, SceneObject&) {
         o.SetPosition({4, 0, 0});
       }},
      {"SetRotation",
       [](SceneObject& o, SceneObject&) {
         o.SetRotation(QuatFromEuler({0, 0, 45}));
       }},
      {"SetPositionAndRotation",
       [](SceneObject& o, SceneObject&) {
         o.SetPositionAndRotation({1, 0, 0}, IdentityQuat());
       }},
      {"SetEulerAngles",
       [](SceneObject& o, SceneObject&) {
         o.SetEulerAngles({0, 90, 0});
       }},
      {"Rotate self",
       [](SceneObject& o, SceneObject&) {
         o.Rotate({0, 15, 0});
       }},
      {"Rotate world",
       [](SceneObject& o, SceneObject&) {
         o.Rotate({0, 15, 0}, Space::World);
       }},
      {"Translate self",
       [](SceneObject& o, SceneObject&) {
         o.Translate({0, 0, 1});
       }},
      {"Translate world",
       [](SceneObject& o, SceneObject&) {
         o.Translate({0, 0, 1}, Space::World);
       }},
      {"LookAt point",
       [](SceneObject& o, SceneObject&) {
         o.LookAt(Vec3{10, 0, 10});
       }},
      {"LookAt object", [](SceneObject& o, SceneObject& e) { o.LookAt(e); }},
      {"SetParent keeping the pose", [](SceneObject& o, SceneObject& e) { o.SetParent(&e); }},
      {"SetParent keeping the local values", [](SceneObject& o, SceneObject& e) { o.SetParent(&e, false); }},
      {"SetParent to the top", [](SceneObject& o, SceneObject&) { o.SetParent(nullptr); }, true},
      {"DetachChildren of its parent", [](SceneObject& o, SceneObject&) { o.Parent()->DetachChildren(); },
       true},
  };
  for (const Case& c : cases)
    for (int level = 0; level < 3; ++level) {  // the leaf itself, its parent, its grandparent
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      // Fresh objects for every run, so no operation starts from a pose that an earlier one left
      // and thereby changes nothing.
      SceneObject& elsewhere = world->CreateObject("elsewhere");
      elsewhere.SetPosition({-3, 1, 7});
      SceneObject& top = world->CreateObject("top");
      SceneObject& middle = world->CreateObject("middle", &top);
      SceneObject& leaf = world->CreateObject("leaf", &middle);
      SceneObject* targets[] = {&leaf, &middle, &top};
      // Level 0 picks the leaf, 1 the middle and 2 the top, while the stamp read is the leaf's in
      // every run.
      SceneObject& target = *targets[level];
      // The top has no parent, so the last two cases run at levels 0 and 1 only.
      if (c.needsParent && !target.Parent()) continue;
      const std::uint64_t before = leaf.WorldTransformStamp();
      c.op(target, elsewhere);
      EXPECT_GT(leaf.WorldTransformStamp(), before);
      // The leaf's stamp is at least as new as the changed object's own version, so a version on
      // an ancestor cannot run ahead of it.
      EXPECT_GE(leaf.WorldTransformStamp(), target.TransformVersion());
    }
}

// The counterpart of the test above: reads, refused changes and changes elsewhere in the tree must
// leave the stamp alone, or whoever compares stamps would redo work for nothing.
TEST_F(SceneTest, WorldStampStaysWhenNothingMovesTheObject) {
  SceneObject& top = world->CreateObject("top");
  SceneObject& middle = world->CreateObject("middle", &top);
  SceneObject& leaf = world->CreateObject("leaf", &middle);
  SceneObject& sibling = world->CreateObject("sibling", &middle);
  SceneObject& child = world->CreateObject("child", &leaf);
  SceneObject& other = world->CreateObject("other");
  // One real write first, so the stamp compared at the end comes from a known move.
  leaf.SetPosition({1, 2, 3});
  const std::uint64_t before = leaf.WorldTransformStamp();
  // Reading.
  (void)leaf.Position();
  (void)leaf.Rotation();
  (void)leaf.LocalToWorld();
  (void)leaf.WorldToLocal();
  (void)leaf.LossyScale();
  (void)leaf.EulerAngles();
  (void)leaf.TransformPoint({1, 1, 1});
  (void)leaf.InverseTransformPoint({1, 1, 1});
  (void)leaf.Forward();
  // Refused or empty changes.
  leaf.SetParent(&middle);       // already its parent
  leaf.SetParent(&child);        // would make a cycle
  leaf.SetParent(&leaf);         // itself
  leaf.LookAt(leaf.Position());  // its own position keeps the rotation
  leaf.DetachChildren();         // moves its child, not itself
  // Everything that is not its transform or an ancestor's.
  leaf.SetActive(false);
  leaf.SetActive(true);
  leaf.SetName("renamed");
  leaf.SetTag("Hotspot");
  leaf.AddComponent<Probe>();
  // A sibling, a child and an unrelated object: none of them is above the leaf, so their moves
  // cannot change its world transform.
  sibling.SetPosition({5, 5, 5});
  child.SetLocalScale(Vec3(3));
  other.Rotate({0, 45, 0});
  EXPECT_EQ(leaf.WorldTransformStamp(), before);
}

// Once watched, every object moved is noted once until the notes are taken; an object destroyed before then is
// left out, and stopping the watch forgets the notes.
TEST_F(SceneTest, MovedObjectsAreNotedOnceUntilTakenAndTheDestroyedLeftOut) {
  SceneObject& a = world->CreateObject("a");
  SceneObject& b = world->CreateObject("b");
  SceneObject& doomed = world->CreateObject("doomed");
  std::vector<SceneObject*> moved;
  a.SetPosition({1, 0, 0});  // before the watch: not noted
  world->WatchMoves(true);
  // Turning the watch on does not bring back earlier moves, so the first take is empty.
  world->TakeMoves(moved);
  EXPECT_TRUE(moved.empty());
  // Moved here and again two lines down, yet listed once, in the place of its first move. A new
  // parent counts as a move too, which is why b follows.
  a.SetPosition({2, 0, 0});
  b.SetParent(&a);
  a.Rotate({0, 10, 0});
  doomed.SetLocalScale(Vec3(2));
  world->Destroy(doomed);
  world->Step(0.02f);  // the destroy is flushed at the end of the frame
  world->TakeMoves(moved);
  EXPECT_EQ(moved, (std::vector<SceneObject*>{&a, &b}));
  // The vector still holds a and b from the last take. It ends up empty, so a take replaces the
  // contents rather than adding to them.
  world->TakeMoves(moved);
  EXPECT_TRUE(moved.empty());
  b.SetLocalPosition({0, 1, 0});
  // Forgets the note b just got, and the move of a below goes unseen while the watch is off.
  world->WatchMoves(false);
  a.SetPosition({3, 0, 0});
  world->WatchMoves(true);
  world->TakeMoves(moved);
  EXPECT_TRUE(moved.empty());
  b.SetLocalPosition({0, 2, 0});  // noted afresh: its note was forgotten with the watch
  world->TakeMoves(moved);
  EXPECT_EQ(moved, (std::vector<SceneObject*>{&b}));
}

TEST_F(SceneTest, PositiveTurnAboutUpTakesForwardToRight) {
  SceneObject& o = world->CreateObject("o");
  o.SetLocalEulerAngles({0, 90, 0});
  EXPECT_NEAR(o.Forward().x, 1, 1e-6);
  EXPECT_NEAR(o.Forward().z, 0, 1e-6);
  // Read back as 270, not as the equal turn of -90.
  o.SetLocalEulerAngles({0, 270, 0});
  EXPECT_NEAR(o.LocalEulerAngles().y, 270, 1e-3);
}

TEST_F(SceneTest, LookAtFacesThePointWithWorldUp) {
  SceneObject& o = world->CreateObject("o");
  o.SetPosition({1, 0, 1});
  // From (1, 0, 1) this point lies straight along +z, and the next one straight along -x.
  o.LookAt(Vec3{1, 0, 5});
  EXPECT_NEAR(o.Forward().z, 1, 1e-6);
  o.LookAt(Vec3{-3, 0, 1});
  EXPECT_NEAR(o.Forward().x, -1, 1e-6);
  EXPECT_NEAR(o.Up().y, 1, 1e-6);
}

TEST_F(SceneTest, ScenesReplaceLoadedOnesAndKeepPersistentObjects) {
  // The builders capture these by reference and count their runs, which tells a load that was only
  // asked for from one carried out.
  int builtA = 0, builtB = 0;
  // A scene is registered under a name and a number, and can be loaded by either: "A" below by
  // name, B by its number 1.
  world->RegisterScene("A", 0, [&](Authoring& a) {
    ++builtA;
    a.Create("a-object");
  });
  world->RegisterScene("B", 1, [&](Authoring& a) {
    ++builtB;
    a.Create("b-object");
  });
  world->LoadScene("A");
  EXPECT_EQ(builtA, 0);  // at the end of the frame
  Step();
  ASSERT_EQ(builtA, 1);
  SceneObject& keeper = world->CreateObject("keeper");
  // Moves the object out of reach of the next load, while the root made by scene A goes with its
  // scene.
  world->DontDestroyOnLoad(keeper);
  Ref<SceneObject> keeperRef(keeper);
  // Points at the object A's builder made. References are used here because plain pointers could
  // not tell whether the object still exists after the load.
  Ref<SceneObject> aRef(world->ActiveScene()->Roots().front().get());
  world->LoadScene(1);
  Step();
  EXPECT_EQ(builtB, 1);
  EXPECT_EQ(world->ActiveScene()->Name(), "B");
  EXPECT_FALSE(aRef);
  EXPECT_TRUE(keeperRef);
  // An unknown name is reported at the call itself, with no step in between.
  world->LoadScene("nope");
  EXPECT_TRUE(log->ContainsPrefix("Scene 'nope' couldn't be loaded"));
}

TEST_F(SceneTest, HiddenParentDisablesChildren) {
  SceneObject& parent = world->CreateObject("parent");
  SceneObject& child = world->CreateObject("child", &parent);
  child.AddComponent<Probe>("c");
  calls.clear();
  // The child's own flag is not touched. It goes inactive through its parent, and its component
  // hears of it at once.
  parent.SetActive(false);
  EXPECT_FALSE(child.ActiveInHierarchy());
  EXPECT_EQ(calls, (std::vector<std::string>{"c.disabled"}));
  EXPECT_EQ(world->FindWithTag("Untagged"), nullptr);
}

// Searches repeated every frame keep their answer while the tree stands; each kind of change to the tree is
// seen by the next search, tag and component searches alike.
TEST_F(SceneTest, SearchesSeeEveryChangeOfTheTree) {
  SceneObject& holder = world->CreateObject("holder");
  SceneObject& other = world->CreateObject("other");
  // One change to the tree and what the two kinds of search should give afterwards. The two flags
  // differ where only the tag changes.
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool tagged;  // FindWithTag("t") finds the probe's object afterwards
    bool found;   // FindComponent<Probe>() finds the probe afterwards
  };
  // Null until the second change makes the object. The lambdas capture the variable by reference,
  // so later ones see the object made then.
  SceneObject* probeObject = nullptr;
  // The changes build on one another, each starting from the tree the one before left, so their
  // order matters.
  const std::vector<Change> changes = {
      {"nothing yet", [] {}, false, false},
      {"an object made, tagged, given the component",
       [&] {
         probeObject = &world->CreateObject("probe", &holder);
         probeObject->SetTag("t");
         probeObject->AddComponent<Probe>("p");
       },
       true, true},
      {"its parent hidden", [&] { holder.SetActive(false); }, false, false},
      {"moved under a shown parent", [&] { probeObject->SetParent(&other); }, true, true},
      {"its tag changed", [&] { probeObject->SetTag("u"); }, false, true},
      {"tagged again, made a root",
       [&] {
         probeObject->SetTag("t");
         probeObject->SetParent(nullptr);
       },
       true, true},
      {"kept across loads", [&] { world->DontDestroyOnLoad(*probeObject); }, true, true},
      {"hidden itself", [&] { probeObject->SetActive(false); }, false, false},
      {"shown", [&] { probeObject->SetActive(true); }, true, true},
      {"destroyed",
       [&] {
         // The destroy is flushed at the end of a frame, so the step belongs to the change.
         world->Destroy(*probeObject);
         Step();
       },
       false, false},
  };
  for (const Change& c : changes) {
    c.apply();
    // The second round searches an unchanged tree, so an answer that was kept is checked as well
    // as a fresh one.
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(world->FindWithTag("t") != nullptr, c.tagged) << c.what;
      EXPECT_EQ(world->FindComponent<Probe>() != nullptr, c.found) << c.what;
      // The single search and the list search must agree on whether there is anything to find.
      EXPECT_EQ(world->FindComponent<Probe>() != nullptr, !world->FindComponents<Probe>().empty()) << c.what;
      // While the probe's object lives, it is active in the hierarchy exactly when its component is found.
      if (world->FindComponents<Probe>(true).size() == 1) {
        EXPECT_EQ(probeObject->ActiveInHierarchy(), c.found) << c.what;
      }
    }
  }
}

TEST_F(SceneTest, DestroyedCameraReadsEmpty) {
  SceneObject& camObject = world->CreateObject("cam");
  camObject.SetTag("MainCamera");
  auto& cam = camObject.AddComponent<Camera>();
  EXPECT_EQ(world->MainCamera(), &cam);
  // The middle of the viewport is (640, 360), half of a screen of 1280 by 720.
  Vec3 centre = cam.ViewportToScreenPoint({0.5f, 0.5f, 0});
  EXPECT_FLOAT_EQ(centre.x, 640);
  EXPECT_FLOAT_EQ(centre.y, 360);
  // The camera has not been turned, so the ray through the centre runs along +z. A point 5 units
  // ahead projects back to the same x.
  Ray r = cam.ScreenPointToRay(centre);
  EXPECT_NEAR(r.direction.z, 1, 1e-6);
  Vec3 back = cam.WorldToScreenPoint({0, 0, 5});
  EXPECT_NEAR(back.x, 640, 1e-3);
  world->Destroy(camObject);
  Step();
  EXPECT_EQ(world->MainCamera(), nullptr);
}

TEST_F(SceneTest, FailureInAHandlerIsLoggedAndTheFrameGoesOn) {
  struct Thrower : Component {
    void OnFrame() override { throw std::runtime_error("boom"); }
  };
  world->CreateObject("t").AddComponent<Thrower>();
  Probe& p = world->CreateObject("o").AddComponent<Probe>();
  // Two entries for two frames: a component that throws is neither removed nor silenced, and the
  // probe beside it gets both of its frames.
  Step(2);
  EXPECT_EQ(p.frames, 2);
  EXPECT_EQ(log->Count("boom"), 2);
}

}  // namespace
}  // namespace pw
