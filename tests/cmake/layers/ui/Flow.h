#pragma once
// Below entry, yet includes it: the check must refuse this file.
#include "platform/Clock.h"
  #  include "entry/Anchor.h"
