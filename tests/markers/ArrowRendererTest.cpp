/*
 * Checks where arrow markers stand, which of them are drawn and how they change colour, then the
 * text and pose of the distance label. A marker is built from ArrowMarkerTemplate with a
 * transparent and a drawn material, gets its record and index through Init, and reacts when the
 * guide leaves its volume. Several tests call OnVolumeExited directly, while the last arrow test
 * lets the physics system deliver the exit. Colours are read from the drawable on the marker's
 * first child.
 */
#include <gtest/gtest.h>

#include <memory>

#include "markers/ArrowRenderer.h"
#include "markers/DistanceRenderer.h"
#include "markers/Templates.h"
#include "platform/media/Drawable.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "tests/markers/MarkersFixture.h"

namespace pw {
namespace {

class ArrowRendererTest : public testing::MarkersFixture {
 protected:
  // guide and user are references and must be bound in the initializer list, so the base fixture's
  // constructor has to provide the world already; creating it in SetUp would be too late.
  ArrowRendererTest()
      : transparent(std::make_shared<Material>("TransparentMat")),
        arrowMaterial(std::make_shared<Material>("ArrowMat")),
        guide(world->CreateObject("GuideArrow")),
        user(world->CreateObject("User")) {
    transparent->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    transparent->SetTransparent(true);
    arrowMaterial->SetColor(kTemplateColor);
    guide.SetTag("guide");
    user.SetTag("Player");
  }

  // The marker keeps a pointer to its record. Each record therefore gets its own heap allocation,
  // whose address stays the same when the vector grows.
  ArrowRenderer& MakeMarker(int index, ArrowData point = {1.0f, 0.1f, 2.0f}) {
    ArrowRenderer& marker = world->Instantiate(ArrowMarkerTemplate(transparent, arrowMaterial));
    points.push_back(std::make_unique<ArrowData>(point));
    marker.Init(*points.back(), index);
    return marker;
  }
  // Relies on the template's layout, with the drawable on child 0, and checks nothing for null, so
  // it suits only markers made from the template.
  static Drawable& Arrow(ArrowRenderer& marker) {
    return *marker.Object().Child(0)->GetComponent<Drawable>();
  }
  // CurrentMaterial gives the marker's own copy once it has been recoloured and the template
  // material before that, so this is the colour now showing.
  static Color ColorOf(ArrowRenderer& marker) { return Arrow(marker).CurrentMaterial()->GetColor(); }

  static constexpr Color kTemplateColor{0.9f, 0.9f, 0.1f, 1.0f};
  std::shared_ptr<Material> transparent;
  std::shared_ptr<Material> arrowMaterial;
  std::vector<std::unique_ptr<ArrowData>> points;
  SceneObject& guide;
  SceneObject& user;
};

// Comparing bytes avoids depending on how the float channels were rounded: 141 stands for about
// 0.553.
TEST_F(ArrowRendererTest, ColoursAreTheTablesBytes) {
  EXPECT_EQ(kArrowMarkedColor.ToBytes(), (std::array<std::uint8_t, 4>{141, 26, 88, 255}));
  EXPECT_EQ(kArrowUnmarkedColor.ToBytes(), (std::array<std::uint8_t, 4>{227, 204, 21, 255}));
}

// An index divisible by five is drawn: 0, 5 and 10 are, 1 to 4 are not. The others still exist as
// active objects at their points, only with the transparent material.
TEST_F(ArrowRendererTest, EveryFifthMarkerIsDrawnAndStandsAtItsOwnHeight) {
  struct Case {
    int index;
    bool drawn;
  };
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false}, Case{5, true},
                 Case{10, true}}) {
    SCOPED_TRACE(c.index);
    ArrowRenderer& marker = MakeMarker(c.index, {4.0f, 1.5f, 3.0f});
    EXPECT_EQ(marker.isVisibleArrow, c.drawn);
    EXPECT_EQ(marker._arrowIndex, c.index);
    // Pointer equality shows that the record is referenced and not copied, so it must outlive the
    // marker's use of it.
    EXPECT_EQ(marker._arrowData, points.back().get());
    EXPECT_EQ(Arrow(marker).SharedMaterial(), c.drawn ? arrowMaterial : transparent);
    EXPECT_FALSE(Arrow(marker).HasOwnMaterial());  // the template colour shows until first (un)marked
    EXPECT_EQ(marker.Object().LocalPosition(), Vec3(4.0f, 1.5f, -3.0f));  // the record's y, not GetY
    EXPECT_TRUE(marker.Object().ActiveSelf());
  }
}

TEST_F(ArrowRendererTest, OnlyTheGuideMarksAndOnlyDrawnMarkers) {
  ArrowRenderer& drawn = MakeMarker(0);
  ArrowRenderer& other = MakeMarker(5);
  ArrowRenderer& hidden = MakeMarker(3);

  // The user object carries the tag "Player", not "guide", so its leaving must change nothing.
  drawn.OnVolumeExited(user);
  EXPECT_EQ(ColorOf(drawn), kTemplateColor);
  hidden.OnVolumeExited(guide);
  // One check covers both calls above: the wrong object leaving a drawn marker, and the right one
  // leaving a marker that is not drawn.
  EXPECT_EQ(log->Count("SetMarked"), 0);

  drawn.OnVolumeExited(guide);
  EXPECT_EQ(ColorOf(drawn), kArrowMarkedColor);
  EXPECT_EQ(log->Count("SetMarked"), 1);
  // Each drawn arrow recolours its own copy: the template material and the other marker keep their colour.
  EXPECT_EQ(arrowMaterial->GetColor(), kTemplateColor);
  EXPECT_EQ(ColorOf(other), kTemplateColor);
}

TEST_F(ArrowRendererTest, MarkTwiceThenUnmarkThenMarkAgain) {
  ArrowRenderer& marker = MakeMarker(5);
  marker.OnVolumeExited(guide);
  marker.OnVolumeExited(guide);
  // A repeated exit is not filtered out. It logs again and sets the same colour, so the count
  // follows exits and not colour changes.
  EXPECT_EQ(log->Count("SetMarked"), 2);
  EXPECT_EQ(ColorOf(marker), kArrowMarkedColor);

  // Unmarking applies kArrowUnmarkedColor, not the template colour the marker began with, and
  // leaves the marker free to be marked again.
  marker.SetUnmarked();
  EXPECT_EQ(ColorOf(marker), kArrowUnmarkedColor);
  marker.OnVolumeExited(guide);
  EXPECT_EQ(ColorOf(marker), kArrowMarkedColor);
  EXPECT_EQ(log->Count("SetMarked"), 3);
}

TEST_F(ArrowRendererTest, TransparentMarkerNeverRecolours) {
  ArrowRenderer& marker = MakeMarker(4);
  marker.OnVolumeExited(guide);
  marker.SetUnmarked();
  // The transparent material is shared between markers, so a recolouring that reached it would
  // make them all visible. Neither a change to it nor an own copy may result.
  EXPECT_EQ(Arrow(marker).SharedMaterial(), transparent);
  EXPECT_FALSE(Arrow(marker).HasOwnMaterial());
  EXPECT_EQ(transparent->GetColor(), Color(1.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(log->Count("SetMarked"), 0);
}

TEST_F(ArrowRendererTest, MarkerWithoutItsDrawnArrowLogsInsteadOfFailing) {
  SceneObject& bare = world->CreateObject("Bare");
  ArrowRenderer& marker = bare.AddComponent<ArrowRenderer>();
  marker._transparentMaterial = transparent;
  ArrowData point{1.0f, 0.0f, 1.0f};
  marker.Init(point, 1);
  // Index 1 makes Init treat the marker as not drawn. Setting the flag by hand sends the exit down
  // the drawn path, where the bare object has no child 0.
  marker.isVisibleArrow = true;
  marker.OnVolumeExited(guide);
  EXPECT_TRUE(log->ContainsPrefix("ArrowRenderer Bare: child 0"));
}

// The same reaction through the physics system: the guide's volume passing through a drawn marker's volume
// marks it once it has left, not while it is inside.
TEST_F(ArrowRendererTest, GuideVolumePassingThroughMarksTheMarkerAsItLeaves) {
  auto physics = std::make_unique<PhysicsSystem>(*world);
  // Passed to the template as its third argument, this gives the marker the trigger volume that
  // the tests above do without.
  auto addVolume = [](SceneObject& o) {
    BoxCollider& box = o.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = Vec3(0.5f);
  };
  ArrowRenderer& marker = world->Instantiate(ArrowMarkerTemplate(transparent, arrowMaterial, addVolume));
  ArrowData point{0.0f, 0.0f, 0.0f};
  marker.Init(point, 0);
  SphereCollider& volume = guide.AddComponent<SphereCollider>();
  volume.isTrigger = true;
  volume.radius = 0.1f;
  guide.AddComponent<KinematicBody>();

  // At z = 0.1 the sphere of radius 0.1 spans 0 to 0.2 and overlaps the box around the origin. At
  // z = 3 it spans 2.9 to 3.1 and is clear, and only that second step may mark.
  guide.SetPosition({0.0f, 0.0f, 0.1f});
  Step(1, 0.02f);
  EXPECT_EQ(ColorOf(marker), kTemplateColor);  // inside: not yet
  guide.SetPosition({0.0f, 0.0f, 3.0f});
  Step(1, 0.02f);
  EXPECT_EQ(ColorOf(marker), kArrowMarkedColor);
  EXPECT_EQ(log->Count("SetMarked"), 1);
  // The physics system was built on the world, so it is ended while the world still exists.
  physics.reset();
}

using DistanceRendererTest = testing::MarkersFixture;

TEST_F(DistanceRendererTest, LabelStatesTheDistanceAndStandsTurnedOnTheField) {
  DistanceRenderer& label = world->Instantiate(DistanceLabelTemplate());
  // The label stands at x 10 and z -20, and the 2.0 does not show in its pose. As z is mirrored,
  // the turn changes sign too: 30 degrees becomes -30, read back as 330.
  DistanceData record(16.5f, 10.0f, 2.0f, 20.0f, 30.0f);
  label.Init(record);
  EXPECT_EQ(label._distanceText->text, "16.5m");
  EXPECT_EQ(label.Object().LocalPosition(), Vec3(10.0f, 0.0f, -20.0f));
  EXPECT_NEAR(label.Object().LocalEulerAngles().y, 330.0f, 1e-3f);
  Vec3 forward = label.Object().Forward();  // a turn of 330 degrees takes +z toward -x
  EXPECT_NEAR(forward.x, -0.5f, 1e-5f);
  EXPECT_NEAR(forward.z, 0.8660254f, 1e-5f);
}

}  // namespace
}  // namespace pw
