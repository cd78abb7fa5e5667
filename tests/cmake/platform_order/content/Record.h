#pragma once
// Above the whole platform: may include any of its folders.
#include "platform/canvas/Panel.h"
#include "platform/media/Texture.h"
