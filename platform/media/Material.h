#pragma once
// A drawing material: a shader by name, a main colour, a main texture and whether it blends (transparent).
// A material is a value: copying it gives an independent material that shares only the texture object, which
// is how a drawn object gets its own copy before its texture or colour is changed. Shared instances (the
// built-in resources) are handed out as std::shared_ptr and are not to be changed by their users.
#include <memory>
#include <string>
#include <utility>

#include "platform/media/Color.h"
#include "platform/media/Texture.h"

namespace pw {

class Material {
 public:
  Material() = default;
  explicit Material(std::string name, std::string shader = "unlit-texture")
      : _name(std::move(name)), _shader(std::move(shader)) {}

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  const std::string& Shader() const { return _shader; }
  void SetShader(std::string shader) { _shader = std::move(shader); }

  const Color& GetColor() const { return _color; }
  void SetColor(const Color& color) { _color = color; }

  const std::shared_ptr<Texture>& MainTexture() const { return _mainTexture; }
  void SetMainTexture(std::shared_ptr<Texture> texture) { _mainTexture = std::move(texture); }

  bool Transparent() const { return _transparent; }
  void SetTransparent(bool transparent) { _transparent = transparent; }

 private:
  std::string _name;
  std::string _shader = "unlit-texture";
  Color _color = Color::White();
  std::shared_ptr<Texture> _mainTexture;
  bool _transparent = false;
};

}  // namespace pw
