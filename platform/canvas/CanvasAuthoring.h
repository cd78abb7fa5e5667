#pragma once
// Canvas elements as templates and scenes author them: a panel, a text or a button, placed by anchored
// position and size in canvas units. Each adds its components in the order the canvas draws them (the panel
// first), and sets the fields before the build ends, so the elements' created steps see them.
#include <optional>
#include <string>

#include "platform/canvas/Canvas.h"
#include "platform/core/Math.h"
#include "platform/media/Color.h"

namespace pw {

class Authoring;
class SceneObject;

// A panel on an object that already exists.
RectPanel& AddPanel(SceneObject& object, Vec2 at, Vec2 size, std::optional<Color> background = std::nullopt);
// A child of parent named name, holding a panel.
RectPanel& AddPanel(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size,
                    std::optional<Color> background = std::nullopt);
// A child of parent holding a panel and a text on it.
Text& AddText(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string text,
              float fontSize, Color color = {1, 1, 1, 1});
// A child of parent holding a panel, a button, its image in color and a label child across it (its text, and
// the button's label where the page lists the buttons).
Button& AddButton(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string label,
                  Color color);

// Laying out against the parent's edges (on the panel of an element's object): the parent's whole rectangle;
// a point of it to measure the anchored position from; the parent's width less a margin, up to the panel's.
RectPanel& FillParent(Component& element);
RectPanel& Pin(Component& element, Vec2 anchor);
RectPanel& FitWidth(Component& element, float margin);

}  // namespace pw
