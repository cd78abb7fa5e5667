#pragma once
// The room drawn behind everything virtual (the stand-in for a phone's camera feed), as the program describes
// it to the renderer: its floor, how high it is, and the boxes standing in it (tables). World metres, y up.
#include <vector>

#include <glm/glm.hpp>

namespace pw {

struct RoomDescription {
  struct Box {
    glm::vec3 minCorner{0.0f};
    glm::vec3 maxCorner{0.0f};
  };
  glm::vec3 minCorner{-4.0f, 0.0f, -4.0f};  // the floor at minCorner.y, the ceiling at maxCorner.y
  glm::vec3 maxCorner{4.0f, 2.7f, 4.0f};
  std::vector<Box> boxes;
};

}  // namespace pw
