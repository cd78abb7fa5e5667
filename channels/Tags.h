#pragma once
// The tags the experience gives its objects and looks them up by (exact, case-sensitive texts).
namespace pw::tags {

inline constexpr const char* kTapHere = "taphere";                 // the placement indicator's collider
inline constexpr const char* kGuide = "guide";                     // the guide arrow's volume
inline constexpr const char* kHotspot = "Hotspot";                 // a hotspot's trigger volume
inline constexpr const char* kFinal = "final";                     // the final mark's trigger volume
inline constexpr const char* kStartingTrigger = "startingTrigger"; // the starting point's trigger volume
inline constexpr const char* kMainCamera = "MainCamera";           // the phone's camera and the user's volume

}  // namespace pw::tags
