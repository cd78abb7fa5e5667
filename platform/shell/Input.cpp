/*
 * Gathers the input events fed between frames and turns them into the state components read for
 * one frame. Most feeding methods only queue; BeginFrame clears last frame's down and up sets,
 * applies the queues and empties them, so it has to run once per frame before the readers. A key
 * press or touch that starts and ends between two frames is spread over two, its release held back
 * in the queue. The mouse position is the exception: it changes at once.
 */
#include "platform/shell/Input.h"

#include <algorithm>

namespace pw {

float Input::GetAxis(std::string_view name) const {
  if (name == "Mouse X") return _mouseDelta.x;
  if (name == "Mouse Y") return _mouseDelta.y;
  if (name == "Mouse ScrollWheel") return _scroll;
  return 0.0f;
}

void Input::PressKey(Key key) {
  _pendingDown.insert(key);
}
void Input::ReleaseKey(Key key) {
  _pendingUp.insert(key);
}
void Input::TouchDown(int fingerId, Vec2 position) {
  _pendingTouches.push_back({PendingTouch::Down, fingerId, position});
}
void Input::TouchMove(int fingerId, Vec2 position) {
  _pendingTouches.push_back({PendingTouch::Move, fingerId, position});
}
void Input::TouchUp(int fingerId) {
  _pendingTouches.push_back({PendingTouch::Up, fingerId, {}});
}
// One entry per button, so the last call before a frame wins: a click fed whole between two frames
// leaves only false and reports neither down nor up.
void Input::SetMouseButton(int button, bool held) {
  _pendingMouse[button] = held;
}
void Input::MoveMouse(Vec2 position, Vec2 delta) {
  _mousePosition = position;
  _pendingMouseDelta += delta;
}
void Input::Scroll(float delta) {
  _pendingScroll += delta;
}

void Input::BeginFrame() {
  _down.clear();
  _up.clear();
  // Presses go first whatever order they were fed in, so a held key fed a release and then a press
  // ends the frame released.
  for (Key k : _pendingDown)
    if (!_held.count(k)) {
      _held.insert(k);
      _down.insert(k);
    }
  for (Key k : _pendingUp)
    if (_held.count(k) && !_down.count(k)) {
      _held.erase(k);
      _up.insert(k);
    }
  // A key pressed and released between two frames still went down in this one; it is released next frame.
  std::set<Key> carry;
  for (Key k : _pendingUp)
    if (_down.count(k)) carry.insert(k);
  _pendingDown.clear();
  _pendingUp = carry;

  // Touches that ended last frame go away; the others become stationary until they move.
  std::erase_if(_touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  for (auto& t : _touches) t.phase = TouchPhase::Stationary;
  std::vector<PendingTouch> later;
  for (auto& p : _pendingTouches) {
    auto it = std::find_if(_touches.begin(), _touches.end(),
                           [&](const Touch& t) { return t.fingerId == p.fingerId; });
    switch (p.kind) {
      case PendingTouch::Down:
        if (it == _touches.end()) _touches.push_back({p.fingerId, p.position, TouchPhase::Began});
        break;
      case PendingTouch::Move:
        if (it != _touches.end()) {
          it->position = p.position;
          // A touch that moves in its first frame stays Began, so readers do not miss its start.
          if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        }
        break;
      case PendingTouch::Up:
        if (it != _touches.end()) {
          if (it->phase == TouchPhase::Began)
            later.push_back(p);  // a tap shorter than a frame still begins in one frame and ends in the next
          else
            it->phase = TouchPhase::Ended;
        }
        break;
    }
  }
  // Held-back releases lead the next queue: a tap fed whole is Began in frame 1, Ended in frame 2
  // and gone in frame 3.
  _pendingTouches = std::move(later);

  _mouseDown.clear();
  _mouseUp.clear();
  for (auto [button, held] : _pendingMouse) {
    if (held && !_mouseHeld.count(button)) {
      _mouseHeld.insert(button);
      _mouseDown.insert(button);
    } else if (!held && _mouseHeld.count(button)) {
      _mouseHeld.erase(button);
      _mouseUp.insert(button);
    }
  }
  _pendingMouse.clear();
  _mouseDelta = _pendingMouseDelta;
  _pendingMouseDelta = Vec2(0.0f);
  _scroll = _pendingScroll;
  _pendingScroll = 0.0f;
}

}  // namespace pw
