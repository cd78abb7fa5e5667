#pragma once
// The canvas UI: screen-space panels laid out in canvas units, opacity groups, images, text, progress bars and
// buttons. A Canvas component marks the root of a screen canvas; its reference size (1136 x 640 canvas units)
// is scaled to fit the screen (by height on a landscape screen, by width on a portrait one). A panel's anchored position is the offset of its centre from its parent
// panel's centre (the canvas centre for a top panel), in canvas units.
//
// Text and Image also serve outside a canvas, as displays in the world (a label over an object, a picture on a wall):
// the renderer draws those on the object itself.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/events/Event.h"
#include "platform/media/Color.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"
#include "platform/scene/Component.h"
#include "platform/tween/Tween.h"

namespace pw {

class World;

class Canvas : public Component {
 public:
  Vec2 referenceSize{1136.0f, 640.0f};
  int sortOrder = 0;  // canvases draw in this order, the highest on top
  // While a modal canvas shows (its object active and its opacity above nothing), no canvas drawn beneath it (a
  // lower sort order) takes a tap: what it says must be dealt with first. Canvases above it still do.
  bool modal = false;
  // Canvas units to screen pixels.
  float ScaleFactor() const;
};

class RectPanel : public Component {
 public:
  Vec2 anchoredPosition{0.0f};
  Vec2 size{100.0f, 100.0f};
  std::optional<Color> background;  // a filled panel when set

  // The panel's rectangle on the screen in pixels (origin bottom-left): x, y of the lower-left corner, w, h.
  Rect ScreenRect() const;
};

// Opacity of a whole panel tree: the product of every group above an element.
class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
};

enum class TextAlign { Left, Center, Right };

class Text : public Component {
 public:
  std::string text;
  float fontSize = 24.0f;  // canvas units (world units x 100 for a world display)
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  TextAlign align = TextAlign::Center;
};

class Image : public Component {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
};

// An image that shows a whole texture (the onboarding video's frame); its tint can be set.
class RawImage : public Component {
 public:
  std::shared_ptr<Texture> texture;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
};

// A progress bar: a value between a minimum and a maximum.
class Slider : public Component {
 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  float value = 0.0f;
  float Fraction() const;
  Color fill{1.0f, 1.0f, 1.0f, 1.0f};
};

class Button : public Component {
 public:
  Event<> onClick;  // the press notification
  bool interactable = true;
  // Presses the button as a touch would (does nothing when it is not interactable or hidden).
  void Press();
};

// Routes touches to the screen's buttons: a touch that begins on a visible, interactable button presses it.
// Taps are not filtered otherwise: the same touch still reaches everything else that looks at the screen.
class CanvasInput : public Component {
 public:
  void OnFrame() override;
};

// The effective opacity of an element: the product of the CanvasGroups on it and above it.
float EffectiveAlpha(const SceneObject& object);
// Whether an element lies under a screen canvas.
Canvas* CanvasOf(const SceneObject& object);

// The topmost visible, interactable button under a screen point (pixels), or nullptr; none beneath a modal
// canvas that shows.
Button* ButtonAt(World& world, Vec2 screenPoint);

// Tweens of the UI flow, with the tween service's default easing.
TweenHandle FadeTo(CanvasGroup& group, float alpha, float duration);
TweenHandle SlideTo(RectPanel& panel, Vec2 anchoredPosition, float duration);
TweenHandle MoveLocalTo(SceneObject& object, Vec3 localPosition, float duration);

}  // namespace pw
