#pragma once
// One entry of the coordinate file: a path point, an image item (player frame, distance label) or a hotspot.
// A plain record; the lists of the file's Root own their entries, and the placers only read them.
//
// Field names are the file's JSON keys, letter for letter, because the object mapper fills each field from
// the key of the same name. Numbers are kept at 64-bit precision and reduced to 32-bit floats when read.
//
// Entries without a text. Every image and hotspot entry is meant to carry an imageURL, and every hotspot an
// audio_url, but a file may leave them out. The text operations never fail on such an entry; they treat an
// absent text as naming nothing:
//   - IsPlayerData is false (there is no picture to frame, so nobody places it), even with the hotspot flag
//     clear; an empty imageURL still makes a player frame, as for any other text.
//   - IsDistanceInfo is false.
//   - IsSameCard is false when either entry lacks its imageURL: an absent picture names no card, not even
//     the absent picture of another entry.
//   - GetPlayerImageAssetName and GetAudioResName give the empty text, the same as for an empty file name,
//     so a resource look-up finds nothing and the placer goes on without a picture or a clip.
// GetImageUrl and the other accessors return the text as stored, absent included, for callers that need to
// tell the two apart (diagnostics).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pw {

// The resource name of a file name: the part before the first full stop, or the whole text without one.
// "goal.png" gives "goal", "a.b.png" gives "a", ".png" gives "", "goal" gives "goal".
std::string_view ResourceName(std::string_view fileName);

struct CoordinateData {
  double x = 0;
  double y = 0;
  double z = 0;
  bool dotted = false;
  double rotatex = 0;
  double rotatey = 0;
  double rotatez = 0;
  double height = 0;
  double width = 0;
  bool hotspot = false;
  std::optional<std::string> imageURL;
  std::optional<std::string> audio_url;
  std::optional<std::string> playerName;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  double distance = 0;
  std::optional<std::string> message;
  bool isMark = false;
  std::int32_t marking = 0;

  // Field space: the entry stands at (GetX(), h, GetZ()) and turns GetRotateY() degrees about the vertical.
  float GetX() const { return static_cast<float>(x); }
  float GetY() const { return static_cast<float>(y); }
  float GetZ() const { return -static_cast<float>(z); }
  float GetRotateX() const { return static_cast<float>(rotatex); }
  float GetRotateY() const { return 360.0f - static_cast<float>(rotatey); }
  float GetRotateZ() const { return static_cast<float>(rotatez); }
  float GetWidth() const { return static_cast<float>(width); }
  float GetHeight() const { return static_cast<float>(height); }
  float GetDistance() const { return static_cast<float>(distance); }
  bool GetHotspot() const { return hotspot; }

  const std::optional<std::string>& GetImageUrl() const { return imageURL; }
  const std::optional<std::string>& GetAudioUrl() const { return audio_url; }
  const std::optional<std::string>& GetMessage() const { return message; }
  const std::optional<std::string>& GetPlayerName() const { return playerName; }

  // Classification by imageURL; every search is byte for byte and case-sensitive.
  bool IsSameCard(const CoordinateData& other) const;
  bool IsPlayerData() const;
  bool IsDistanceInfo() const;

  std::string GetPlayerImageAssetName() const;
  std::string GetAudioResName() const;
};

}  // namespace pw
