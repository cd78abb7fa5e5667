#pragma once
// The bottom of the platform.
