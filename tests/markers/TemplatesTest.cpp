/*
 * Instantiates the arrow marker and hotspot trigger templates in a test world and checks what
 * comes out. One test hands both templates the same volume hook, which runs inside Instantiate and
 * records each root it is given, so the record can be compared as soon as the calls return. The
 * other instantiates one arrow template twice and compares the materials of the two drawn
 * children.
 */
#include <gtest/gtest.h>

#include <vector>

#include "markers/HotspotTriggerRenderer.h"
#include "markers/Templates.h"
#include "platform/media/Drawable.h"
#include "tests/markers/MarkersFixture.h"

namespace pw {
namespace {

using TemplatesTest = testing::MarkersFixture;

TEST_F(TemplatesTest, VolumeHookSeesTheRootsThatNeedAVolumeBeforeTheyAreCreated) {
  std::vector<std::string> seen;
  AddVolume hook = [&](SceneObject& o) {
    EXPECT_FALSE(o.Components().front()->IsCreated());  // still being built
    seen.push_back(o.Name() + "/" + o.Tag());
  };
  ArrowRenderer& arrow =
      world->Instantiate(ArrowMarkerTemplate(std::make_shared<Material>("T"), nullptr, hook));
  HotspotTriggerRenderer& trigger = world->Instantiate(HotspotTriggerTemplate(hook));
  // One entry per hook call, in order of instantiation: a repeated call for a root, or a call for
  // the arrow's drawn child, would break the equality.
  EXPECT_EQ(seen, (std::vector<std::string>{"ArrowMarker/Untagged", "HotspotTrigger/Hotspot"}));

  Drawable* drawn = arrow.Object().Child(0)->GetComponent<Drawable>();
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->mesh, MeshKind::Arrow);
  EXPECT_EQ(drawn->CurrentMaterial()->GetColor(), kArrowTemplateColor);
  EXPECT_TRUE(trigger.IsCreated());
}

TEST_F(TemplatesTest, ArrowMarkersOfOneTemplateShareItsMaterialUntilRecoloured) {
  auto tmpl = ArrowMarkerTemplate(std::make_shared<Material>("T"));
  ArrowRenderer& a = world->Instantiate(tmpl);
  ArrowRenderer& b = world->Instantiate(tmpl);
  EXPECT_EQ(a.Object().Child(0)->GetComponent<Drawable>()->SharedMaterial(),
            b.Object().Child(0)->GetComponent<Drawable>()->SharedMaterial());
}

}  // namespace
}  // namespace pw
