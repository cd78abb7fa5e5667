#pragma once
// The runtime's folders are one rank: each may include the others.
#include "platform/scene/Object.h"
