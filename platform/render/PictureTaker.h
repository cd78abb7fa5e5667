#pragma once
// Headless pictures of a run: `--pictures DIR` installs one, and the program asks it for a picture of the
// world at the moments worth seeing (Take("placed") writes DIR/03-placed.png).
//
// A picture is drawn at 1280 x 720 by default with the world's main camera (at the picture's aspect) and its
// canvas scaled from the world's screen size; set the world's screen size to the picture size for the framing
// the components compute with. PNGs are written at zlib's fastest level. Multisampled pictures are drawn in
// bands (PictureOptions::bandRows), so the multisampled buffers hold a band rather than the whole picture.
// Main thread only. The includes stay clear of the drawing core's headers, so the program may include this
// next to any component header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/render/Picture.h"
#include "platform/render/SceneRenderer.h"

namespace pw {

class World;
class Renderer;

struct PictureOptions {
  int width = 1280;
  int height = 720;
  int samples = 4;       // multisampling, for smooth edges (clamped to what GL offers)
  int bandRows = 180;    // multisampled pictures are drawn in bands of this many rows (0: in one piece)
  std::string fontPath;  // empty: the default font
};

class PictureTaker {
 public:
  // Makes the directory when it is missing; fails when it cannot, or when no GL context can be had.
  static Result<std::unique_ptr<PictureTaker>> Create(World& world, std::string directory,
                                                      const PictureOptions& options = {});
  ~PictureTaker();
  PictureTaker(const PictureTaker&) = delete;
  PictureTaker& operator=(const PictureTaker&) = delete;

  // Draws the world as it stands and writes DIR/NN-name.png, NN counting the pictures taken from 01. The name
  // keeps letters, digits, '-', '_' and '.'; anything else becomes '-' (no name leaves the directory).
  // Returns the path written.
  Result<std::string> Take(const std::string& name);
  // Draws the world as it stands and returns the picture, writing nothing.
  Result<Picture> Render();
  // Only draws, waiting for the GPU to finish (for timing).
  Result<void> Draw();

  void SetRoom(const RoomDescription& room) { _scene->SetRoom(room); }
  SceneRenderer& GetSceneRenderer() { return *_scene; }
  const std::string& Directory() const { return _directory; }
  int Count() const { return _count; }
  // What the core refused in the last picture (an item it skipped), or empty.
  const std::string& LastProblem() const { return _lastProblem; }

 private:
  PictureTaker();
  Result<void> DrawNow();

  World* _world = nullptr;
  std::string _directory;
  int _count = 0;
  std::string _lastProblem;
  int _width = 0;
  int _height = 0;
  std::unique_ptr<Renderer> _renderer;
  std::unique_ptr<SceneRenderer> _scene;
};

// The file name a picture gets: "NN-name.png" with the name made safe as Take describes.
std::string PictureFileName(int number, const std::string& name);

}  // namespace pw
