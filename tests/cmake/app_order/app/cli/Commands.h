#pragma once
// The top room includes every room before it: allowed.
#include "app/scenes/Scene.h"
#include "app/session/Options.h"
#include "content/Record.h"
