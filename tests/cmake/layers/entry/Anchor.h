#pragma once
// Includes downward only: allowed.
#include "platform/Clock.h"
#include "ui/Flow.h"
