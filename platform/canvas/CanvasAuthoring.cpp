/*
 * Builds canvas elements on scene objects, putting the panel on first and returning the component
 * a caller is likely to adjust further. The layout helpers accept any component of an element,
 * reach the panel through its object and change only part of its layout. They can therefore wrap
 * an add call, as the button's label does.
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
  button.label = label;
  panel.Object().AddComponent<Image>().color = color;
  // The label text is moved only here, after the button took its copy. FillParent then replaces
  // the size passed in.
  FillParent(AddText(a, "Label", panel.Object(), {0, 0}, size, std::move(label), 22.0f));
  return button;
}

namespace {

// Finds the panel an element is laid out by, adding a default one if its object has none.
RectPanel& PanelOf(Component& element) {
  if (auto* panel = dynamic_cast<RectPanel*>(&element)) return *panel;
  if (auto* panel = element.Object().GetComponent<RectPanel>()) return *panel;
  return element.Object().AddComponent<RectPanel>();
}

}  // namespace

RectPanel& FillParent(Component& element) {
  RectPanel& panel = PanelOf(element);
  // A size left in place would cap the fill.
  panel.size = Vec2(0.0f);
  panel.fillMargin = Vec2(0.0f);
  return panel;
}

RectPanel& Pin(Component& element, Vec2 anchor) {
  RectPanel& panel = PanelOf(element);
  panel.anchor = anchor;
  return panel;
}

// With a margin of 40, a panel 600 wide takes 460 in a parent of 500 but stays 600 in one of 1136.
RectPanel& FitWidth(Component& element, float margin) {
  RectPanel& panel = PanelOf(element);
  panel.fillMargin.x = margin;
  return panel;
}

}  // namespace pw
