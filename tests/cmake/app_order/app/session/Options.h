#pragma once
// Includes the room before its own: allowed (the loop it closes with Scene.h is the fault of Scene.h).
#include "app/scenes/Scene.h"
