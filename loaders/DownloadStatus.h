#pragma once
// Downloads, ahead of the per-kind loads, every file that the match's content depends on (all assets carrying
// the match id) and shows the download's progress on a bar. It announces nothing: once the download has
// ended, successfully or not, the bar stands full. The operation is released as soon as it has ended: it
// holds no records, and the files stay verified (or cached) for the loads that follow.
#include <string>

#include "platform/assets/AssetOperation.h"
#include "platform/canvas/Canvas.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class DownloadStatus : public Component {
 public:
  // Authoring data.
  Ref<Slider> _downloadSlider;  // expected to run from 0 to 1
  std::string matchId;          // the match the scene was opened for: the label of every file downloaded

  // The download of the current run; invalid once released.
  const AssetOperation& Download() const { return _download; }

  void OnStarted() override;
  void OnDestroyed() override;

 private:
  Routine LoadAssets(std::string label);
  void SetBar(float value);

  AssetOperation _download;
};

}  // namespace pw
