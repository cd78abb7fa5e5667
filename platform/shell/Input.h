#pragma once
// Input as the frame sees it: touches, keys, mouse buttons and axes, the cursor. Events fed between frames
// (by the scripted visitor, a test, or the window) take effect at the start of the next frame, so "went down
// this frame" is true for exactly one frame.
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace pw {

enum class Key { Escape, W, A, S, D, LeftShift, Space, Return, Q, E, R, P, H, F, Up, Down, Left, Right };

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  Vec2 position{0.0f};  // screen pixels, origin bottom-left
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Reading, for components.
  bool GetKey(Key key) const { return _held.count(key) > 0; }
  bool GetKeyDown(Key key) const { return _down.count(key) > 0; }
  bool GetKeyUp(Key key) const { return _up.count(key) > 0; }

  int TouchCount() const { return static_cast<int>(_touches.size()); }
  Touch GetTouch(int index) const { return _touches.at(static_cast<std::size_t>(index)); }

  bool GetMouseButton(int button) const { return _mouseHeld.count(button) > 0; }
  bool GetMouseButtonDown(int button) const { return _mouseDown.count(button) > 0; }
  bool GetMouseButtonUp(int button) const { return _mouseUp.count(button) > 0; }
  Vec2 MousePosition() const { return _mousePosition; }
  // "Mouse X", "Mouse Y" (movement this frame), "Mouse ScrollWheel"; 0 for any other name.
  float GetAxis(std::string_view name) const;

  bool CursorVisible() const { return _cursorVisible; }
  void SetCursorVisible(bool visible) { _cursorVisible = visible; }
  bool CursorLocked() const { return _cursorLocked; }
  void SetCursorLocked(bool locked) { _cursorLocked = locked; }

  // Feeding, between frames.
  void PressKey(Key key);
  void ReleaseKey(Key key);
  void TouchDown(int fingerId, Vec2 position);
  void TouchMove(int fingerId, Vec2 position);
  void TouchUp(int fingerId);
  void SetMouseButton(int button, bool held);
  void MoveMouse(Vec2 position, Vec2 delta);
  void Scroll(float delta);

  // Start of the frame: applies what was fed since the last frame.
  void BeginFrame();

 private:
  struct PendingTouch {
    enum Kind { Down, Move, Up } kind;
    int fingerId;
    Vec2 position;
  };
  std::set<Key> _held, _down, _up, _pendingDown, _pendingUp;
  std::vector<Touch> _touches;
  std::vector<PendingTouch> _pendingTouches;
  std::set<int> _mouseHeld, _mouseDown, _mouseUp;
  std::map<int, bool> _pendingMouse;
  Vec2 _mousePosition{0.0f};
  Vec2 _mouseDelta{0.0f}, _pendingMouseDelta{0.0f};
  float _scroll = 0.0f, _pendingScroll = 0.0f;
  bool _cursorVisible = true;
  bool _cursorLocked = false;
};

}  // namespace pw
