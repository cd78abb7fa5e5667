#pragma once
// A hotspot of the coordinate pipeline: made by HotspotManager for one entry of the file's hotspot list, it
// stands on the field at the entry's point and heading, shows the entry's picture on its second child's
// surface and holds the entry's narration clip. Pictures and clips are looked up by resource name in the
// world's ResourceStore; one that is not there (or a name the store refuses, such as one with a slash or
// "..") is no failure: the surface shows no texture and the clip stays none.
#include <memory>
#include <optional>
#include <string>

#include "coordinates/CoordinateData.h"
#include "platform/media/AudioClip.h"
#include "platform/scene/Component.h"

namespace pw {

class Hotspot : public Component {
 public:
  const CoordinateData* _cd = nullptr;    // the entry, owned by the provider's document
  std::shared_ptr<AudioClip> _audioClip;  // the narration, or none

  // Keeps the entry, then SetLocationAndRotation, RenderImage, SetupAudioClip.
  void Init(const CoordinateData& coordinateData);
  // Local position (GetX, 0, GetZ), a turn of GetRotateY degrees about the vertical; nothing without an
  // entry.
  void SetLocationAndRotation();
  // The picture goes to the own material of child 1's Drawable; fails when that child or Drawable is missing.
  void RenderImage();
  void SetupAudioClip();

  // The entry's title and subtitle as stored (possibly absent); the empty text without an entry.
  std::optional<std::string> GetTitle() const;
  std::optional<std::string> GetContent() const;
  const std::shared_ptr<AudioClip>& GetAudioClip() const { return _audioClip; }
};

}  // namespace pw
