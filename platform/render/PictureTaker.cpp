/*
 * Turns the state of a World into pictures. The scene reader fills a RenderFrame, the renderer
 * draws it offscreen, and the pixels are either handed back or written as a numbered PNG. Every
 * public drawing call passes through DrawNow: Draw adds a wait for the GPU, Render adds the
 * read-back, and Take adds the file on top of Render. The scene reader works on the renderer's
 * core, so it is made after the renderer and destroyed before it.
 */
#include "platform/render/PictureTaker.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"
#include "platform/scene/World.h"

namespace pw {

// Works byte by byte, so a multi-byte UTF-8 letter becomes several dashes. Number 3 with "a/b"
// gives "03-a-b.png", and an empty name, which also has no character other than a dot, gives
// "03-picture.png".
std::string PictureFileName(int number, const std::string& name) {
  std::string safe;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    safe.push_back(keep ? c : '-');
  }
  // A name of dots only would read as a directory step; it gets a letter.
  if (safe.find_first_not_of('.') == std::string::npos) safe = "picture" + safe;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02d-", number);
  return prefix + safe + ".png";
}

PictureTaker::PictureTaker() = default;
PictureTaker::~PictureTaker() {
  _scene.reset();  // its pictures go while the renderer's context lives
  _renderer.reset();
}

Result<std::unique_ptr<PictureTaker>> PictureTaker::Create(World& world, std::string directory,
                                                           const PictureOptions& options) {
  using R = Result<std::unique_ptr<PictureTaker>>;
  if (directory.empty()) return R::Fail("pictures: no directory given");
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // An existing directory is no error to create_directories, so success is judged by the error
  // code and by a directory really being there.
  if (error || !std::filesystem::is_directory(directory))
    return R::Fail("pictures: cannot make the directory \"" + directory + "\"" +
                   (error ? ": " + error.message() : std::string()));
  RendererOptions rendererOptions;
  rendererOptions.samples = options.samples;
  rendererOptions.bandRows = options.bandRows;
  if (!options.fontPath.empty()) rendererOptions.fontPath = options.fontPath;
  auto renderer = Renderer::Create(options.width, options.height, rendererOptions);
  if (!renderer) return R::Fail("pictures: " + renderer.error());
  std::unique_ptr<PictureTaker> taker(new PictureTaker());
  // Only the address is kept, so the world must outlive the taker.
  taker->_world = &world;
  taker->_directory = std::move(directory);
  taker->_width = options.width;
  taker->_height = options.height;
  taker->_renderer = std::move(*renderer);
  taker->_scene = std::make_unique<SceneRenderer>(taker->_renderer->Core());
  return taker;
}

Result<void> PictureTaker::DrawNow() {
  RenderFrame frame;
  _scene->Read(*_world, {_width, _height}, frame);
  // A refused item is skipped and reported while the rest draws: the picture is still worth having.
  auto drawn = _renderer->Draw(frame);
  // The frame's textures point at pixels that must stay valid throughout Draw, so this comes after
  // it.
  _scene->ReleaseUploaded();
  _lastProblem = drawn ? std::string() : drawn.error();
  // The renderer's size drops to 0x0 when its target cannot be built, which tells a lost target
  // from a merely refused item.
  if (_renderer->Width() != _width || _renderer->Height() != _height)
    return Result<void>::Fail("pictures: " + (drawn ? std::string("the target was lost") : drawn.error()));
  return {};
}

Result<void> PictureTaker::Draw() {
  auto drawn = DrawNow();
  _renderer->Finish();
  return drawn;
}

Result<Picture> PictureTaker::Render() {
  if (auto drawn = DrawNow(); !drawn) return Result<Picture>::Fail(drawn.error());
  Picture picture;
  picture.width = _renderer->Width();
  picture.height = _renderer->Height();
  // In banded mode this moves the pixels out, so they can be taken once per draw.
  picture.rgba = _renderer->TakePixels();
  if (picture.rgba.empty()) return Result<Picture>::Fail("pictures: reading the frame back failed");
  return picture;
}

Result<std::string> PictureTaker::Take(const std::string& name) {
  auto picture = Render();
  if (!picture) return Result<std::string>::Fail(picture.error());
  // The count goes up only after the file is written, so a failed write leaves its number to the
  // next picture.
  const std::string path = (std::filesystem::path(_directory) / PictureFileName(_count + 1, name)).string();
  if (auto written = WritePng(path, picture->width, picture->height, picture->rgba); !written)
    return Result<std::string>::Fail(written.error());
  ++_count;
  return path;
}

}  // namespace pw
