#pragma once
// Watches the onboarding video and tints the image that shows it, once, when the video is ready, with the
// ready tint: full red and blue, no green, unless the authoring gives another (a video whose pictures are to
// show as drawn asks for white).
#include <string>

#include "platform/canvas/Canvas.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "ui/widgets/VideoPlayer.h"

namespace pw {

class OnboardManager : public Component {
 public:
  std::string _onboardClip;                  // authoring data; not read
  Ref<VideoPlayer> _videoPlayer;             // authoring data
  Ref<RawImage> _rawImage;                   // authoring data
  bool test = true;                          // false once the tint has been applied
  Color _readyTint{1.0f, 0.0f, 1.0f, 1.0f};  // authoring data

  void OnFrame() override;
};

}  // namespace pw
