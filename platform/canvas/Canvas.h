#pragma once
// The canvas UI: screen-space panels laid out in canvas units, opacity groups, images, text, progress bars and
// buttons. A Canvas component marks the root of a screen canvas; its reference size (1136 x 640 canvas units)
// is scaled to fit the screen's safe area (by height on a landscape screen, by width on a portrait one), but a
// unit never gets smaller than minimumUnitPoints of the screen's points (CSS pixels) where that is set, so that
// text and buttons stay readable and tappable on a phone: there the reference area is larger than the screen,
// and panels lay out against its edges instead.
//
// A panel's rectangle is laid out in its parent's: the nearest panel above it, or for a top panel the screen's
// safe area (the screen less the insets a notch or a home bar leave out). Its anchored position is the offset of
// its centre from its anchor, a point of the parent's rectangle ((0.5, 0.5) its centre, (0, 0) its lower left,
// (1, 1) its upper right), in canvas units. Along an axis whose fill margin is 0 or more, the panel takes the
// parent's extent less that margin (both sides together), at most its own size (or all of it for a size of 0).
//
// Text and Image also serve outside a canvas, as displays in the world (a label over an object, a picture on a wall):
// the renderer draws those on the object itself.
#include <memory>
#include <optional>
#include <string>

#include "platform/canvas/TextAlign.h"
#include "platform/core/Math.h"
#include "platform/events/Event.h"
#include "platform/media/Color.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"
#include "platform/scene/Component.h"
#include "platform/tween/Tween.h"

namespace pw {

class World;

// The unit size, in the screen's points, that keeps a canvas readable and tappable on a phone: a text of 20 units
// is 16 points, a button of 60 units 48 points (over the 44 a finger needs).
inline constexpr float kReadableUnitPoints = 0.8f;

class Canvas : public Component {
 public:
  Vec2 referenceSize{1136.0f, 640.0f};
  int sortOrder = 0;  // canvases draw in this order, the highest on top
  // While a modal canvas shows (its object active and its opacity above nothing), no canvas drawn beneath it (a
  // lower sort order) takes a tap: what it says must be dealt with first. Canvases above it still do.
  bool modal = false;
  // The least size of a canvas unit, in the screen's points (0: none; at 0.8 a text of 20 units is 16 points or
  // more and a button of 60 units 48 points).
  float minimumUnitPoints = 0.0f;
  // Canvas units to screen pixels.
  float ScaleFactor() const;
};

// The screen's safe area in pixels (origin bottom-left): the screen less its safe-area insets.
Rect SafeArea(const World& world);

class RectPanel : public Component {
 public:
  Vec2 anchoredPosition{0.0f};
  Vec2 size{100.0f, 100.0f};
  Vec2 anchor{0.5f, 0.5f};
  Vec2 fillMargin{-1.0f, -1.0f};    // per axis; below 0: the panel keeps its size
  std::optional<Color> background;  // a filled panel when set
  // Where the panel stands instead while the safe area is taller than wide (a phone held upright): its anchor,
  // anchored position and fill margins there. For a panel that does not slide: a slide moves anchoredPosition
  // only.
  struct Place {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 anchoredPosition{0.0f};
    Vec2 fillMargin{-1.0f, -1.0f};
  };
  std::optional<Place> whenTall;

  // The panel's rectangle on the screen in pixels (origin bottom-left): x, y of the lower-left corner, w, h.
  Rect ScreenRect() const;
};

// Opacity of a whole panel tree: the product of every group above an element.
class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
};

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
  std::string label;  // what the button says, for those who cannot see it (a page's screen reader)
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
// Whether a button of a screen canvas shows now (active, not faded out), and whether it would take a tap
// (interactable, its opacity groups too, and no modal canvas shows above it).
bool ButtonShows(const Button& button);
bool ButtonTakesTaps(World& world, const Button& button);

// Tweens of the UI flow, with the tween service's default easing.
TweenHandle FadeTo(CanvasGroup& group, float alpha, float duration);
TweenHandle SlideTo(RectPanel& panel, Vec2 anchoredPosition, float duration);

}  // namespace pw
