#pragma once
// The authoring of the match experience: the scene "Kelo" with every template, reference and connection its
// components expect, made in code. The scene reads its services from the world (the device, physics, asset
// delivery, built-in resources), which the program installs first.
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/World.h"

namespace pw::app {

// Builds the experience scene into the scene being loaded.
void BuildExperienceScene(Authoring& a);

// What the program and the visitor ask of a running experience (empty answers before it exists).
bool NarrationPlaying(World& world);
bool FinalCardShown(World& world);
bool FieldPlaced(World& world);
// The screen point of a named button of the experience's screen: reset, close, half, full, play.
std::optional<Vec2> ButtonPoint(World& world, const std::string& name);

}  // namespace pw::app
