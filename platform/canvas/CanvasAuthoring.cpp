/*
 * Builds canvas elements by layering helpers. The named AddPanel creates the child object and
 * hands it to the object overload, which sets the fields. AddText and AddButton start from that
 * panel and reach the new child through panel.Object().
 */
#include "platform/canvas/CanvasAuthoring.h"

#include <utility>

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

RectPanel& AddPanel(SceneObject& object, Vec2 at, Vec2 size, std::optional<Color> background) {
  RectPanel& panel = object.AddComponent<RectPanel>();
  panel.anchoredPosition = at;
  panel.size = size;
  panel.background = background;
  return panel;
}

RectPanel& AddPanel(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size,
                    std::optional<Color> background) {
  return AddPanel(a.Create(name, &parent), at, size, background);
}

Text& AddText(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string text,
              float fontSize, Color color) {
  // No background is passed, so the text's panel has none.
  RectPanel& panel = AddPanel(a, name, parent, at, size);
  Text& t = panel.Object().AddComponent<Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = color;
  return t;
}

Button& AddButton(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string label,
                  Color color) {
  RectPanel& panel = AddPanel(a, name, parent, at, size, color);
  Button& button = panel.Object().AddComponent<Button>();
  panel.Object().AddComponent<Image>().color = color;
  // The label is a child at {0, 0} with the button's own size, and it takes AddText's default
  // white, not the button's color.
  AddText(a, "Label", panel.Object(), {0, 0}, size, std::move(label), 22.0f);
  return button;
}

}  // namespace pw
