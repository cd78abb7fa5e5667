#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <optional>

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

float Canvas::ScaleFactor() const {
  Vec2 screen = GetWorld().ScreenSize();
  // The whole reference area fits the screen: by height on a landscape screen, by width on a tall one (a
  // phone held upright), so no button is cut off at the sides.
  if (referenceSize.x <= 0.0f || referenceSize.y <= 0.0f) return 1.0f;
  return std::min(screen.y / referenceSize.y, screen.x / referenceSize.x);
}

Canvas* CanvasOf(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

Rect RectPanel::ScreenRect() const {
  // Sum the anchored positions up to the canvas; the canvas centre is the screen centre.
  Vec2 offset{0.0f};
  Canvas* canvas = nullptr;
  for (const SceneObject* o = &Object(); o; o = o->Parent()) {
    if (auto* c = o->GetComponent<Canvas>()) {
      canvas = c;
      break;
    }
    if (auto* p = o->GetComponent<RectPanel>()) offset += p->anchoredPosition;
  }
  Vec2 screen = GetWorld().ScreenSize();
  float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  Vec2 centre = screen * 0.5f + offset * scale;
  Vec2 px = size * scale;
  return Rect{centre.x - px.x * 0.5f, centre.y - px.y * 0.5f, px.x, px.y};
}

float Slider::Fraction() const {
  float range = maxValue - minValue;
  return range > 0.0f ? std::clamp((value - minValue) / range, 0.0f, 1.0f) : 0.0f;
}

void Button::Press() {
  if (!interactable || !IsActiveAndEnabled()) return;
  onClick.Raise();
}

float EffectiveAlpha(const SceneObject& object) {
  float alpha = 1.0f;
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (auto* g = o->GetComponent<CanvasGroup>()) alpha *= g->alpha;
  return alpha;
}

namespace {

bool Interactable(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
  return true;
}

}  // namespace

Button* ButtonAt(World& world, Vec2 point) {
  // The highest modal canvas that shows: buttons beneath it take no taps.
  std::optional<int> modalOrder;
  for (Canvas* c : world.FindComponents<Canvas>())
    if (c->modal && c->IsActiveAndEnabled() && EffectiveAlpha(c->Object()) > 0.01f &&
        (!modalOrder || c->sortOrder > *modalOrder))
      modalOrder = c->sortOrder;
  Button* best = nullptr;
  int bestOrder = 0;
  int index = 0;
  for (Button* b : world.FindComponents<Button>()) {
    ++index;  // later in the tree draws on top
    if (!b->interactable || !b->IsActiveAndEnabled() || !CanvasOf(b->Object())) continue;
    if (EffectiveAlpha(b->Object()) <= 0.01f || !Interactable(b->Object())) continue;
    if (modalOrder && CanvasOf(b->Object())->sortOrder < *modalOrder) continue;
    auto* panel = b->Object().GetComponent<RectPanel>();
    if (!panel) continue;
    Rect r = panel->ScreenRect();
    if (point.x < r.x || point.y < r.y || point.x > r.x + r.width || point.y > r.y + r.height) continue;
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
  if (touch.phase != TouchPhase::Began) return;
  if (Button* button = ButtonAt(GetWorld(), touch.position)) button->Press();
}

TweenHandle FadeTo(CanvasGroup& group, float alpha, float duration) {
  CanvasGroup* g = &group;
  return group.GetWorld().Tweens().Float(Ref<RefTarget>(g), g->alpha, alpha, duration, [g](float v) { g->alpha = v; });
}

TweenHandle SlideTo(RectPanel& panel, Vec2 anchoredPosition, float duration) {
  RectPanel* p = &panel;
  return panel.GetWorld().Tweens().Vector2(Ref<RefTarget>(p), p->anchoredPosition, anchoredPosition, duration,
                                           [p](Vec2 v) { p->anchoredPosition = v; });
}

TweenHandle MoveLocalTo(SceneObject& object, Vec3 localPosition, float duration) {
  SceneObject* o = &object;
  return object.GetWorld().Tweens().Vector3(Ref<RefTarget>(o), o->LocalPosition(), localPosition, duration,
                                            [o](Vec3 v) { o->SetLocalPosition(v); });
}

}  // namespace pw
