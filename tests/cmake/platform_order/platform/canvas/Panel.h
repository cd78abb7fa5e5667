#pragma once
// Includes the folders before its own: allowed.
#include "platform/media/Texture.h"
#include "platform/tween/Tween.h"
