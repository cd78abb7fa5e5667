// The page's program includes the rooms before its own, then the command line's, which comes after it.
#include "app/scenes/Scene.h"
#include "app/session/Options.h"
#include "app/cli/Commands.h"
