#pragma once
// Flies its object (a camera) freely: the right mouse button held turns it with the mouse, W A S D move it
// along its own axes, Left Shift accelerates the longer it is held, Space keeps the height, and the scroll
// wheel changes the normal speed.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace pw {

class FlyCam : public Component {
 public:
  float mainSpeed = 1.0f;                  // normal speed; changed by the scroll wheel
  float shiftAdd = 250.0f;                 // acceleration factor while Left Shift is held
  float maxShift = 1000.0f;                // limit of each velocity component while Left Shift is held
  float camSens = 0.25f;                   // mouse-look sensitivity
  bool invertY = true;                     // inverts the vertical mouse axis
  float scrollWheelSens = 1.0f;            // scroll wheel to speed factor
  Vec3 lastMouse{255.0f, 255.0f, 255.0f};  // not read
  float totalRun = 1.0f;                   // run-time accumulator for the Shift acceleration

  static constexpr int kRightButton = 1;

  void OnFrame() override;
};

}  // namespace pw
