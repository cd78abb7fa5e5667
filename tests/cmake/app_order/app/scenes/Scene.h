#pragma once
// The lowest room, yet includes the session: the check must refuse the second include, and only that.
#include "content/Record.h"
#include "app/session/Options.h"
