#pragma once
// The authoring of the experience: the scenes the program knows and what they hold, made in code.
//   build index 0  "first"  the entry scene with the DeepLinkManager
//   build index 1  "Kelo"   the match experience
//   build index 2  "Coordinates"  the field built from a coordinate file
#include "platform/scene/World.h"

namespace pw::app {

void RegisterScenes(World& world);

}  // namespace pw::app
