#pragma once
// How a match's content is asked for, in one place for the loaders, the content validator and the content
// tools: the keys glued to the match id ("A12arrow"), the kind labels that select the many-record kinds
// together with the match id ([hotspot, A12]), the pitch picture's key, and the field the content stands on
// with the volumes that meet on it.
#include <string>
#include <string_view>

namespace pw {

inline constexpr std::string_view kArrowKeySuffix = "arrow";          // the arrow path: M + "arrow"
inline constexpr std::string_view kDistanceKeySuffix = "distance";    // the distance labels
inline constexpr std::string_view kFinalCardKeySuffix = "finalcard";  // the final card
inline constexpr std::string_view kHotspotLabel = "hotspot";          // every hotspot: [hotspot, M]
inline constexpr std::string_view kPlayerLabel = "player";            // every player: [player, M]
inline constexpr std::string_view kKindLabels[] = {kHotspotLabel, kPlayerLabel};
inline constexpr std::string_view kFieldKey = "field";  // the pitch picture, a Texture shared by every match

// The field model, 1:10 of a 105 x 68 m pitch centred on its middle point: x from -3.4 to 3.4, z (as
// authored) from -5.25 to 5.25.
inline constexpr float kFieldWidth = 6.8f;
inline constexpr float kFieldLength = 10.5f;
// The sides of a hotspot's trigger volume and of the visitor's own volume, square on the floor: the visitor
// enters a hotspot when the two meet.
inline constexpr float kHotspotTriggerSide = 0.6f;
inline constexpr float kVisitorVolumeSide = 0.45f;

// Why id cannot be a match id, or empty when it can: a kind label as the match id would make [player, player]
// the players' keys, which every player of every match carries.
std::string MatchIdRefusal(std::string_view id);

}  // namespace pw
