#pragma once
// The tags the experience gives its objects and looks them up by (exact, case-sensitive texts).
namespace pw::tags {

// The placement indicator's collider, which the visitor taps.
inline constexpr const char* kTapHere = "taphere";
// The guide arrow's volume.
inline constexpr const char* kGuide = "guide";
// A hotspot's trigger volume.
inline constexpr const char* kHotspot = "Hotspot";
// The final mark's trigger volume.
inline constexpr const char* kFinal = "final";
// The starting point's trigger volume.
inline constexpr const char* kStartingTrigger = "startingTrigger";
// The phone's camera and the user's volume that walks with it.
inline constexpr const char* kMainCamera = "MainCamera";

}  // namespace pw::tags
