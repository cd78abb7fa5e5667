#pragma once
// The authoring of the match experience: the scene "Kelo" with every template, reference and connection its
// components expect, made in code. The scene reads its services from the world (the device, physics, asset
// delivery, built-in resources), which the program installs first. Its own component is in FieldModel.h, its
// pictures in Icons.h, and what the program asks of a running experience in ExperienceProbes.h.
#include "platform/scene/World.h"

namespace pw::app {

// Builds the experience scene into the scene being loaded.
void BuildExperienceScene(Authoring& a);

}  // namespace pw::app
