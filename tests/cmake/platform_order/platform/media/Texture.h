#pragma once
// Beneath the canvas, yet includes it: the check must refuse the third include, and only that.
#include "platform/core/Clock.h"
#include "platform/scene/Object.h"
#include "platform/canvas/Panel.h"
