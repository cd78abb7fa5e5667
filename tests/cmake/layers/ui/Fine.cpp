// Includes only its own layer and the one below.
#include "platform/Clock.h"
#include "ui/Flow.h"
