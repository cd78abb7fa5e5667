#pragma once
// A service at the bottom.
