/*
 * Lays out panels in screen pixels and decides which button a touch presses. A panel's rectangle
 * is worked out on demand from its parents, the safe area and its canvas's scale, with nothing
 * cached, so changes to the tree or the screen show at the next call. Each frame, CanvasInput
 * passes a new touch to ButtonAt, which filters buttons by visibility, group state and modal
 * canvas before testing their rectangles. The tween helpers animate the same alpha and position
 * fields that these queries read.
 */
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <optional>

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

Rect SafeArea(const World& world) {
  const Vec2 screen = world.ScreenSize();
  const Vec4 in = world.SafeAreaInsets();  // left, top, right, bottom
  // y starts at the bottom inset, so y grows upwards from the bottom of the screen. Insets larger
  // than the screen give a zero size, not a negative one.
  return Rect{in.x, in.w, std::max(0.0f, screen.x - in.x - in.z), std::max(0.0f, screen.y - in.y - in.w)};
}

float Canvas::ScaleFactor() const {
  const Rect area = SafeArea(GetWorld());
  // The whole reference area fits the safe area: by height on a landscape screen, by width on a tall one (a
  // phone held upright), so no button is cut off at the sides; but no smaller than the least readable unit.
  const float least = minimumUnitPoints * GetWorld().ScreenPixelRatio();
  if (referenceSize.x <= 0.0f || referenceSize.y <= 0.0f) return least > 0.0f ? least : 1.0f;
  // With a 1920 x 1080 reference and a 1080 x 2160 area the ratios are 2 by height and 0.5625 by
  // width, so 0.5625 is used unless least is larger.
  return std::max(std::min(area.height / referenceSize.y, area.width / referenceSize.x), least);
}

// The search starts at the object itself, so the nearest canvas wins when they are nested; null
// when there is none.
Canvas* CanvasOf(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

Rect RectPanel::ScreenRect() const {
  // The parent's rectangle: the nearest panel above this one under the same canvas, else the safe area.
  const RectPanel* parentPanel = nullptr;
  for (const SceneObject* o = Object().Parent(); o && !o->GetComponent<Canvas>(); o = o->Parent())
    if ((parentPanel = o->GetComponent<RectPanel>())) break;
  // A panel on the canvas object itself is laid out against the safe area, even if the loop found
  // a panel further up.
  if (Object().GetComponent<Canvas>()) parentPanel = nullptr;
  const Rect parent = parentPanel ? parentPanel->ScreenRect() : SafeArea(GetWorld());
  const Canvas* canvas = CanvasOf(Object());
  const float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  Place place{anchor, anchoredPosition, fillMargin};
  // whenTall replaces anchor, position and margins together; size stays the same in both layouts.
  if (whenTall) {
    const Rect area = SafeArea(GetWorld());
    if (area.height > area.width) place = *whenTall;
  }
  Vec2 units = size;
  const Vec2 parentUnits = Vec2(parent.width, parent.height) / scale;
  for (int axis = 0; axis < 2; ++axis) {
    // A negative margin leaves that axis at its plain size.
    if (place.fillMargin[axis] < 0.0f) continue;
    // The margin is the total for both sides, in canvas units. A parent 1000 px wide at scale 2 is
    // 500 units; a margin of 40 leaves 460. A size of 600 is cut to 460, 300 stays, and 0 fills
    // all 460.
    const float room = std::max(0.0f, parentUnits[axis] - place.fillMargin[axis]);
    units[axis] = size[axis] > 0.0f ? std::min(size[axis], room) : room;
  }
  // The anchor is a fraction of the parent, and the panel's centre, not its corner, lands there.
  // The offset is in units and must be scaled to pixels.
  const Vec2 centre = Vec2(parent.x, parent.y) + place.anchor * Vec2(parent.width, parent.height) +
                      place.anchoredPosition * scale;
  const Vec2 px = units * scale;
  return Rect{centre.x - px.x * 0.5f, centre.y - px.y * 0.5f, px.x, px.y};
}

float Slider::Fraction() const {
  float range = maxValue - minValue;
  // An empty or reversed range gives 0, which also avoids dividing by zero.
  return range > 0.0f ? std::clamp((value - minValue) / range, 0.0f, 1.0f) : 0.0f;
}

void Button::Press() {
  if (!interactable || !IsActiveAndEnabled()) return;
  onClick.Raise();
}

// Groups multiply up the tree: 0.5 inside 0.5 gives 0.25, and a single zero hides everything below
// it.
float EffectiveAlpha(const SceneObject& object) {
  float alpha = 1.0f;
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (auto* g = o->GetComponent<CanvasGroup>()) alpha *= g->alpha;
  return alpha;
}

namespace {

// One group switched off anywhere above is enough; a group nearer the object cannot switch it back
// on.
bool Interactable(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
  return true;
}

// The highest modal canvas that shows: buttons beneath it take no taps.
std::optional<int> ModalOrder(World& world) {
  std::optional<int> modalOrder;
  world.VisitComponents<Canvas>([&modalOrder](Canvas& c) {
    if (c.modal && c.IsActiveAndEnabled() && EffectiveAlpha(c.Object()) > 0.01f &&
        (!modalOrder || c.sortOrder > *modalOrder))
      modalOrder = c.sortOrder;
    return true;
  });
  return modalOrder;
}

bool TakesTaps(const Button& b, std::optional<int> modalOrder) {
  // ButtonShows has to come first: it establishes that the button has a canvas, which the next
  // line dereferences.
  if (!ButtonShows(b) || !b.interactable || !Interactable(b.Object())) return false;
  // Canvases level with the modal one still take taps, the modal canvas's own buttons among them.
  return !modalOrder || CanvasOf(b.Object())->sortOrder >= *modalOrder;
}

}  // namespace

bool ButtonShows(const Button& b) {
  return b.IsActiveAndEnabled() && CanvasOf(b.Object()) && EffectiveAlpha(b.Object()) > 0.01f;
}

bool ButtonTakesTaps(World& world, const Button& button) {
  return TakesTaps(button, ModalOrder(world));
}

Button* ButtonAt(World& world, Vec2 point) {
  const std::optional<int> modalOrder = ModalOrder(world);
  Button* best = nullptr;
  int bestOrder = 0;
  int index = 0;
  for (Button* b : world.FindComponents<Button>()) {
    // Counted before the filters, so a button's index does not depend on which others can be
    // tapped.
    ++index;  // later in the tree draws on top
    if (!TakesTaps(*b, modalOrder)) continue;
    auto* panel = b->Object().GetComponent<RectPanel>();
    if (!panel) continue;
    Rect r = panel->ScreenRect();
    if (point.x < r.x || point.y < r.y || point.x > r.x + r.width || point.y > r.y + r.height) continue;
    // The canvas's sort order outweighs tree position: button 3 on order 1 scores 100003 and beats
    // button 250 on order 0. This holds for fewer than 100000 buttons.
    int order = CanvasOf(b->Object())->sortOrder * 100000 + index;
    if (!best || order > bestOrder) {
      best = b;
      bestOrder = order;
    }
  }
  return best;
}

void CanvasInput::OnFrame() {
  Input& input = GetWorld().GetInput();
  if (input.TouchCount() == 0) return;
  Touch touch = input.GetTouch(0);
  // Only the frame in which the touch begins counts, so a held finger presses once.
  if (touch.phase != TouchPhase::Began) return;
  if (Button* button = ButtonAt(GetWorld(), touch.position)) button->Press();
}

TweenHandle FadeTo(CanvasGroup& group, float alpha, float duration) {
  CanvasGroup* g = &group;
  // Starts from the current alpha, so a fade begun halfway through another does not jump.
  return group.GetWorld().Tweens().Float(Ref<RefTarget>(g), g->alpha, alpha, duration,
                                         [g](float v) { g->alpha = v; });
}

TweenHandle SlideTo(RectPanel& panel, Vec2 anchoredPosition, float duration) {
  RectPanel* p = &panel;
  return panel.GetWorld().Tweens().Vector2(Ref<RefTarget>(p), p->anchoredPosition, anchoredPosition, duration,
                                           [p](Vec2 v) { p->anchoredPosition = v; });
}

}  // namespace pw
