/*
 * Classifies coordinate entries by fragments of their imageURL and cuts file names down to
 * resource names. Each operation checks that the optional text is there before reading it, so an
 * entry without one gets a plain answer.
 */
#include "coordinates/CoordinateData.h"

namespace pw {

namespace {

// A player picture is whatever text holds none of these three fragments, so a further kind of
// image item needs its own fragment here and a test in IsPlayerData, or it counts as a player.
constexpr std::string_view kDistanceFragment = "marking-";
constexpr std::string_view kPlayerCircleFragment = "player-circle";
constexpr std::string_view kNametagFragment = "-nametag";

bool Contains(std::string_view text, std::string_view fragment) {
  return text.find(fragment) != std::string_view::npos;
}

}  // namespace

std::string_view ResourceName(std::string_view fileName) {
  return fileName.substr(0, fileName.find('.'));  // npos keeps the whole text
}

bool CoordinateData::IsSameCard(const CoordinateData& other) const {
  return imageURL.has_value() && other.imageURL.has_value() && *imageURL == *other.imageURL;
}

bool CoordinateData::IsPlayerData() const {
  if (hotspot || !imageURL.has_value()) return false;
  const std::string_view url = *imageURL;
  // The fragments in this order, stopping at the first one found.
  return !Contains(url, kPlayerCircleFragment) && !Contains(url, kDistanceFragment) &&
         !Contains(url, kNametagFragment);
}

bool CoordinateData::IsDistanceInfo() const {
  return imageURL.has_value() && !imageURL->empty() && Contains(*imageURL, kDistanceFragment);
}

std::string CoordinateData::GetPlayerImageAssetName() const {
  return imageURL.has_value() ? std::string(ResourceName(*imageURL)) : std::string();
}

std::string CoordinateData::GetAudioResName() const {
  return audio_url.has_value() ? std::string(ResourceName(*audio_url)) : std::string();
}

}  // namespace pw
